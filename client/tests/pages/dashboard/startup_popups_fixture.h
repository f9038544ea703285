/*
 * Builds a container in which the panel's data comes from the test. Entries that would otherwise
 * be filled by the panel start as loading or unset, and each setter pushes a new state through the
 * entry's notifier, so code watching it reacts as it would to a real change. The dashboard's
 * activity is tied to a plain value by a watch, which lets a test switch it while other code is
 * running.
 */
#pragma once

// A state container whose panel inputs the notice and pop-up tests set directly: the client notices, the
// account, the subscription and the dashboard's activity; the core's readiness and the check counter are the
// real entries.

#include "l10n/app_localizations.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "state/container.h"

#include <QList>

#include <memory>
#include <optional>

namespace korvel::dashboard::testing {

class PanelInputsFixture {
public:
    // Loading until a test gives a list or a failure.
    class NoticesStandIn : public providers::ClientNotices {
    public:
        // Loading, not an empty list: an empty list is an answer that there are no notices,
        // whereas loading keeps the code under test waiting.
        Value build(state::Ref&) override { return Value::loading(); }
    };
    class UserStandIn : public providers::UserInfoState {
    public:
        std::optional<UserInfo> build(state::Ref&) override { return std::nullopt; }
    };
    class SubscriptionStandIn : public providers::SubscribeInfoState {
    public:
        std::optional<SubscribeInfo> build(state::Ref&) override { return std::nullopt; }
    };

    // The value entry is created before the container, because the override for the dashboard's
    // activity has to refer to it.
    PanelInputsFixture() : uiActive(state::valueProvider(QStringLiteral("test.noticeUiActive"), true))
    {
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        // A local copy for the lambda, so the override captures the entry itself and not the
        // fixture.
        auto active = uiActive;
        container = std::make_unique<state::Container>(QList<state::Override>{
            providers::clientNoticesProvider.overrideWith([] { return std::make_unique<NoticesStandIn>(); }),
            providers::userInfoStateProvider.overrideWith([] { return std::make_unique<UserStandIn>(); }),
            providers::subscribeInfoStateProvider.overrideWith([] { return std::make_unique<SubscriptionStandIn>(); }),
            providers::dashboardUiActiveProvider.overrideWith([active](state::Ref& ref) { return ref.watch(active); }),
        });
    }

    // A null string leaves its key out, while an empty one is written as an empty text;
    // notice(QString(), "x") therefore has content but no title key.
    static Json notice(const QString& title, const QString& content)
    {
        Json n = Json::object();
        if (!title.isNull()) {
            n["title"] = title.toStdString();
        }
        if (!content.isNull()) {
            n["content"] = content.toStdString();
        }
        return n;
    }

    void setNotices(QList<Json> notices)
    {
        container->notifier(providers::clientNoticesProvider)
            .setState(providers::ClientNotices::Value::data(std::move(notices)));
    }
    // The exception is only stored in the state, never thrown here; watchers see a failed entry.
    void failNotices()
    {
        container->notifier(providers::clientNoticesProvider)
            .setState(providers::ClientNotices::Value::failed(
                std::make_exception_ptr(std::runtime_error("notices unavailable"))));
    }
    // Replaces the whole user, so a second call stands for another account on the same machine.
    void setEmail(const QString& email)
    {
        UserInfo user;
        user.email = email;
        container->notifier(providers::userInfoProvider).setState(user);
    }
    // Without a value this is a subscription that has no expiry, which differs from having no
    // subscription at all.
    void setSubscription(std::optional<qint64> expiredAt)
    {
        SubscribeInfo info;
        info.expiredAt = expiredAt;
        container->notifier(providers::subscribeInfoProvider).setState(info);
    }
    void setActive(bool active) { container->notifier(uiActive).setState(active); }

    state::ValueProvider<bool> uiActive;
    std::unique_ptr<state::Container> container;
};

} // namespace korvel::dashboard::testing
