/*
 * Builds the dashboard's tiles on request and connects campus-network mode to the running client.
 * campusHooks packs the client's services into callbacks, and createCampusNetwork hands these to a
 * CampusNetwork, which serves two callers: buildDashboardTile, where it lives under the tile's
 * holder, and refreshCampusHostsIfEnabled, where it lives for one coroutine and has no widget for
 * dialogs. The dialog helpers hold their parent through a QPointer, as it may be absent or go away
 * before they run.
 */
#include "pages/dashboard/dashboard_tiles.h"

#include "app/application.h"
#include "app/global_state.h"
#include "assets/assets.h"
#include "core/core_controller.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/campus_mode.h"
#include "pages/dashboard/campus_tile.h"
#include "pages/dashboard/quick_tiles.h"
#include "pages/dashboard/status_tiles.h"
#include "panel/config_service.h"
#include "providers/actions/actions.h"
#include "providers/actions/core_action.h"
#include "providers/actions/profiles_action.h"
#include "providers/network_detection.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "ui/theme.h"
#include "util/app_path.h"
#include "util/detached.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

namespace korvel::dashboard {

namespace {

constexpr int kMessageCloseMs = 2000;

// A dialog with a check mark beside the text that a tap outside does not close; it closes itself after 2 s.
void showCampusMessage(app::Application* app, QPointer<QWidget> context, const QString& text)
{
    // Null when the mode runs without a widget, as in refreshCampusHostsIfEnabled, or when the
    // tile's holder is already destroyed; the text is then dropped.
    if (!context) {
        return;
    }
    auto* dialog = new QDialog(context->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* row = new QHBoxLayout(dialog);
    row->setContentsMargins(24, 20, 24, 20);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(assets::iconPixmap(QStringLiteral("check_circle"), ui::Theme::of(context).primary(), 24,
                                       context->devicePixelRatioF()));
    row->addWidget(icon);
    auto* label = new QLabel(dialog);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    // The dialog is the timer's context object, so if it is deleted before the 2 s are up the call
    // is dropped.
    QTimer::singleShot(kMessageCloseMs, dialog, &QDialog::accept);
    detached(app->globalState().showCommonDialog(dialog, context, false), context.data());
}

// The line picker: one radio row per line, the current one marked; none when dismissed.
QCoro::Task<std::optional<CampusOperator>> pickCampusOperator(app::Application* app, QPointer<QWidget> context,
                                                              CampusOperator current)
{
    // With no widget to open over, the answer is the same as for a dismissed picker.
    if (!context) {
        co_return std::nullopt;
    }
    auto* dialog = new QDialog(context->window());
    dialog->setWindowTitle(QStringLiteral("选择运营商"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(QStringLiteral("选择运营商"), dialog);
    title->setFont(ui::Theme::of(context).font(ui::TextRole::titleLarge));
    column->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("若当前节点无法连接，可尝试切换线路后重试。"), dialog);
    hint->setWordWrap(true);
    hint->setFont(ui::Theme::of(context).font(ui::TextRole::bodySmall));
    column->addWidget(hint);
    for (const CampusOperator op : kCampusOperators) {
        auto* option = new QRadioButton(campusOperatorLabel(op), dialog);
        option->setChecked(op == current);
        // The click itself answers; there is no OK button. The code is the line's value plus one
        // because QDialog reports a rejected dialog as 0: a line with value 0 closes with 1 and is
        // turned back into 0 below.
        QObject::connect(option, &QRadioButton::clicked, dialog,
                         [dialog, op] { dialog->done(static_cast<int>(op) + 1); });
        column->addWidget(option);
    }
    const QPointer<QDialog> guard(dialog);
    const std::optional<int> code = co_await app->globalState().showCommonDialog(dialog, context, true);
    // No code, or the 0 of a rejected dialog, means nothing was picked. This must be tested before
    // one is subtracted, or a dismissal would become the value -1.
    if (!code || *code <= 0) {
        co_return std::nullopt;
    }
    co_return static_cast<CampusOperator>(*code - 1);
}

// Without the application or the actions the hooks come back empty, so a caller must expect unset
// functions. The callbacks keep plain pointers to both objects, which therefore have to outlive
// the CampusNetwork that holds the hooks; only the dialog parent is guarded.
CampusHooks campusHooks(const screen::ScreenContext& context, QPointer<QWidget> dialogParent)
{
    CampusHooks hooks;
    app::Application* app = context.application;
    actions::Actions* actions = context.actions;
    if (!app || !actions) {
        return hooks;
    }
    hooks.currentRemoteConfig = [app] { return app->configService().currentConfig(); };
    hooks.fetchRemoteConfig = [app] { return app->configService().fetchConfig(); };
    hooks.profileDomains = [app, actions](Profile profile) {
        const qint64 id = profile.id;
        // Handed over as a function, so the core is asked for the configuration only if
        // extractServerDomains calls it. It captures the id alone, not the whole profile.
        auto fromCore = [actions, id] { return actions->services().core.getConfig(id); };
        return extractServerDomains(app->paths().getProfilePath(id), fromCore);
    };
    hooks.resolve = [](QStringList domains, std::optional<QString> subnet) {
        return CampusResolver::shared().buildHostsFromDomains(std::move(domains), std::move(subnet));
    };
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame. They
    // are used here only before the first suspension; code added after the co_await must not rely
    // on them unless the hooks are sure to be alive still.
    hooks.restartCore = [actions]() -> QCoro::Task<> {
        const Future<> restart = actions->core().restartCore();
        co_await restart;
    };
    hooks.updateProfile = [actions](Profile profile) { return actions->profiles().updateProfile(std::move(profile)); };
    hooks.confirmEnable = [app]() -> QCoro::Task<bool> {
        const auto& texts = l10n::currentAppLocalizations();
        const std::optional<bool> answer =
            co_await app->globalState().showMessage(texts.campusNetworkNote(), texts.campusNetworkMode());
        // A note closed without an answer counts as a refusal, so the mode is turned on only by an
        // explicit yes.
        co_return answer.value_or(false);
    };
    hooks.showMessage = [app, dialogParent](const QString& text) { showCampusMessage(app, dialogParent, text); };
    hooks.showError = [app](const QString& text) { app->globalState().showNotifier(text); };
    hooks.pickOperator = [app, dialogParent](CampusOperator current) {
        return pickCampusOperator(app, dialogParent, current);
    };
    return hooks;
}

} // namespace

// A null parent leaves the result to the caller to delete. Missing actions do not give null: the
// object is then made with empty hooks.
CampusNetwork* createCampusNetwork(const screen::ScreenContext& context, QWidget* dialogParent, QObject* parent)
{
    if (!context.container || !context.application) {
        return nullptr;
    }
    return new CampusNetwork(*context.container, context.application->preferences(), campusHooks(context, dialogParent),
                             parent);
}

// The context is taken by value because the coroutine can go on after the caller's own context is
// gone.
QCoro::Task<bool> refreshCampusHostsIfEnabled(screen::ScreenContext context)
{
    CampusNetwork* network = createCampusNetwork(context, nullptr, nullptr);
    if (!network) {
        co_return false;
    }
    // Nothing else owns the network, as it was made without a parent. The pointer sits in the
    // coroutine's frame and so keeps the network alive across the co_await.
    const std::unique_ptr<CampusNetwork> owned(network);
    const bool changed = co_await owned->refreshHostsIfEnabled();
    co_return changed;
}

QWidget* buildDashboardTile(DashboardWidget widget, const screen::ScreenContext& context, QWidget* parent)
{
    switch (widget) {
    case DashboardWidget::tunButton:
        return tunButton(context, parent);
    case DashboardWidget::systemProxyButton:
        return systemProxyButton(context, parent);
    case DashboardWidget::landingProxyButton:
        return landingProxyButton(context, parent);
    case DashboardWidget::addedRulesButton:
        return addedRulesButton(context, parent);
    case DashboardWidget::overrideScriptsButton:
        return overrideScriptsButton(context, parent);
    case DashboardWidget::intranetIp:
        return context.container ? new IntranetIpTile(*context.container, parent) : nullptr;
    case DashboardWidget::networkDetection: {
        if (!context.container) {
            return nullptr;
        }
        // The callbacks below run long after this call, so they capture these pointers rather than
        // the context reference.
        state::Container* container = context.container;
        app::Application* app = context.application;
        auto start = [container] { container->notifier(providers::networkDetectionProvider).startCheck(); };
        auto tip = [app] {
            if (app) {
                const auto& texts = l10n::currentAppLocalizations();
                detached(app->globalState().showMessage(texts.detectionTip(), texts.tip(), false),
                         QCoreApplication::instance());
            }
        };
        return new NetworkDetectionTile(*container, start, tip, parent);
    }
    case DashboardWidget::campusNetwork: {
        // The holder is made first because it is both the owner of the network and the parent of
        // its dialogs: deleting it ends the network and clears the guarded dialog parent. Without
        // the services the empty holder is returned, not null as for the other tiles.
        auto* holder = new QWidget(parent);
        CampusNetwork* network = createCampusNetwork(context, holder, holder);
        if (!network) {
            return holder;
        }
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        auto* tile = new CampusNetworkTile(network, holder);
        column->addWidget(tile);
        holder->setFixedHeight(tile->height());
        return holder;
    }
    // Named one by one instead of under a default, so a compiler that checks switches over enums
    // can point out a new catalogue value.
    case DashboardWidget::outboundMode:
    case DashboardWidget::trafficUsage:
    case DashboardWidget::vpnButton:
        return nullptr;
    }
    return nullptr;
}

} // namespace korvel::dashboard
