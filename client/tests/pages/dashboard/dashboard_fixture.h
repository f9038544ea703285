/*
 * Feeds the dashboard from value providers that the test owns: the container's overrides watch
 * those providers, so writing one with set() reaches whatever watches the overridden provider,
 * with no core, panel or database behind it. In the other direction, hooks() gives the dashboard
 * callbacks that write into one shared record, and a few of them also change the container's
 * state, so that the view under test reacts to its own request. Delayed calls wait on the
 * fixture's manual clock and come due when a test advances it. The hooks point back into the
 * fixture, so the fixture must outlive each view or controller that was given them.
 */
#pragma once

// A state container whose dashboard inputs the test sets directly, a debouncer on the manual clock, and hooks
// that record what the dashboard asked for.

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/dashboard_hooks.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "util/debouncer.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvel::dashboard::testing {

// Calls are kept in the order they came, so a test can compare whole lists and catch an extra call
// as well as a missing one. The exception is alertAction, which holds the latest alert's action
// and is never run here; a test that wants its effect calls it.
struct Recorded {
    QList<bool> updateStatus;
    int systemProxyFlips = 0;
    QList<QString> notifiers;
    QList<QString> questions;
    QList<QString> alerts;
    QList<QString> alertActions;
    std::function<void()> alertAction;
    int restarts = 0;
    QList<Mode> modes;
    QList<PageLabel> pages;
};

// Starts with nothing to connect, an active interface and empty lists; a test that needs a working
// button calls makeReady() first. Views and controllers built on it should be declared after it,
// so that they are destroyed before the container and the clock.
class DashboardFixture {
public:
    DashboardFixture()
        : canConnect(state::valueProvider(QStringLiteral("test.canConnect"), false)),
          uiActive(state::valueProvider(QStringLiteral("test.uiActive"), true)),
          currentGroups(state::valueProvider(QStringLiteral("test.currentGroups"), GroupsState{})),
          selected(state::valueProvider(QStringLiteral("test.selected"), Map<QString, QString>{})),
          profiles(state::valueProvider(QStringLiteral("test.profiles"), QList<Profile>{})),
          delays(state::valueProvider(QStringLiteral("test.delays"), QHash<QString, qint64>{})),
          subscribeInfo(state::valueProvider(QStringLiteral("test.subscribeInfo"), std::optional<SubscribeInfo>{})),
          debouncer(clock)
    {
        // The tests compare texts with English strings, so the language is fixed here and doesn't
        // depend on the machine.
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        // The override lambdas below capture these local copies by value and therefore hold no
        // pointer to the fixture.
        auto canConnectEntry = canConnect;
        auto uiActiveEntry = uiActive;
        auto groupsEntry = currentGroups;
        auto selectedEntry = selected;
        auto profilesEntry = profiles;
        auto delaysEntry = delays;
        auto subscribeEntry = subscribeInfo;
        container = std::make_unique<state::Container>(QList<state::Override>{
            providers::dashboardCanConnectProvider.overrideWith(
                [canConnectEntry](state::Ref& ref) { return ref.watch(canConnectEntry); }),
            providers::dashboardUiActiveProvider.overrideWith(
                [uiActiveEntry](state::Ref& ref) { return ref.watch(uiActiveEntry); }),
            providers::currentGroupsStateProvider.overrideWith(
                [groupsEntry](state::Ref& ref) { return ref.watch(groupsEntry); }),
            providers::selectedMapProvider.overrideWith(
                [selectedEntry](state::Ref& ref) { return ref.watch(selectedEntry); }),
            providers::profilesProvider.overrideWith(
                [profilesEntry] { return std::make_unique<ProfilesStandIn>(profilesEntry); }),
            // Keyed "<proxy>@<test URL>"; the proxy's own delay lookup belongs to the providers' tests.
            providers::getDelayProvider.overrideWith(
                [delaysEntry](state::Ref& ref, const providers::DelayQuery& query) -> std::optional<qint64> {
                    // Watching the whole map means that a change to one delay reruns the lookup
                    // for the others too. A missing key gives no value, which stays distinct from
                    // a stored 0. For a proxy "A" without a test URL the key is "A@", so the
                    // separator is needed even then.
                    const auto& all = ref.watch(delaysEntry);
                    const QString key = query.proxyName + QLatin1Char('@') + query.testUrl.value_or(QString());
                    return all.contains(key) ? std::optional<qint64>(all.value(key)) : std::nullopt;
                }),
            providers::subscribeInfoStateProvider.overrideWith(
                [subscribeEntry] { return std::make_unique<SubscribeInfoStandIn>(subscribeEntry); }),
            providers::remoteConfigProvider.overrideWith([](state::Ref&) { return std::optional<RemoteConfig>(); }),
        });
    }

    // Takes the fixture's own entries and the app's real providers alike, since both are written
    // through their notifier. The write passes by the hooks, so nothing is recorded for it.
    template <class E, class T>
    void set(const E& entry, T value)
    {
        container->notifier(entry).setState(std::move(value));
    }

    // Ready: the core initialised and connected, something to connect.
    void makeReady()
    {
        set(providers::initProvider, true);
        set(canConnect, true);
        set(providers::coreStatusProvider, CoreStatus::connected);
    }

    void setSystemProxy(bool on)
    {
        // Reads a copy, changes one field and writes the whole value back, so the other network
        // settings keep what they had.
        auto network = container->read(providers::networkSettingProvider);
        network.systemProxy = on;
        set(providers::networkSettingProvider, network);
    }

    // Sets the mode as a test's starting point, without a record; the changeMode hook records
    // first and then comes here.
    void setMode(Mode mode)
    {
        auto patch = container->read(providers::patchClashConfigProvider);
        patch.mode = mode;
        set(providers::patchClashConfigProvider, patch);
    }

    // Each call returns a new set of hooks over the same record, so two views on one fixture add
    // to the same lists.
    DashboardHooks hooks()
    {
        DashboardHooks h;
        Recorded* r = &recorded;
        h.updateStatus = [r](bool start) -> QCoro::Task<> {
            r->updateStatus.append(start);
            co_return;
        };
        // The setting is flipped as well as counted, so a second call sees the new value and turns
        // it back.
        h.updateSystemProxy = [this] {
            ++recorded.systemProxyFlips;
            setSystemProxy(!container->read(providers::networkSettingProvider).systemProxy);
        };
        h.showNotifier = [r](const QString& text) { r->notifiers.append(text); };
        h.showAlert = [r](const QString& text, const QString& actionText, std::function<void()> action) {
            r->alerts.append(text);
            r->alertActions.append(actionText);
            r->alertAction = std::move(action);
        };
        // The answer is read when the question is asked: a test may set it to false or to no value
        // after the view was built.
        h.confirm = [this](QString text) -> QCoro::Task<std::optional<bool>> {
            recorded.questions.append(text);
            co_return answer;
        };
        h.restartCore = [r] { ++r->restarts; };
        h.changeMode = [this](Mode mode) {
            recorded.modes.append(mode);
            setMode(mode);
        };
        h.toPage = [r](PageLabel label) { r->pages.append(label); };
        // Read through the fixture on each call, not copied into the hooks, so a test can switch
        // the store off between two presses.
        h.storeSwitch = [this] { return store; };
        h.version = QStringLiteral("1.4.2");
        return h;
    }

    // The profile list without a database.
    class ProfilesStandIn : public providers::Profiles {
    public:
        explicit ProfilesStandIn(state::ValueProvider<QList<Profile>> source) : _source(std::move(source)) {}
        // Watching the source, not reading it once, is what makes a later set(profiles, ...)
        // rebuild the list.
        QList<Profile> build(state::Ref& ref) override { return ref.watch(_source); }

    private:
        state::ValueProvider<QList<Profile>> _source;
    };

    // The account's subscription without a panel.
    class SubscribeInfoStandIn : public providers::SubscribeInfoState {
    public:
        explicit SubscribeInfoStandIn(state::ValueProvider<std::optional<SubscribeInfo>> source)
            : _source(std::move(source))
        {
        }
        std::optional<SubscribeInfo> build(state::Ref& ref) override { return ref.watch(_source); }

    private:
        state::ValueProvider<std::optional<SubscribeInfo>> _source;
    };

    state::ValueProvider<bool> canConnect;
    state::ValueProvider<bool> uiActive;
    state::ValueProvider<GroupsState> currentGroups;
    state::ValueProvider<Map<QString, QString>> selected;
    state::ValueProvider<QList<Profile>> profiles;
    state::ValueProvider<QHash<QString, qint64>> delays;
    state::ValueProvider<std::optional<SubscribeInfo>> subscribeInfo;
    // Must stay above the debouncer, which is constructed from it: members are initialised in the
    // order of declaration.
    ManualClock clock;
    Debouncer debouncer;
    // Built in the constructor's body, after the value providers that its overrides forward to
    // have been initialised.
    std::unique_ptr<state::Container> container;
    Recorded recorded;
    std::optional<bool> answer = true;
    qint64 store = 1;
};

} // namespace korvel::dashboard::testing
