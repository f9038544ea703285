// The dashboard's tiles two to a row, the node sheet with its message bar, and the subscription block while it
// loads, after a failed load and with its actions, over stand-in state.

#include "gallery.h"

#include "async/completion.h"
#include "enum/config_enum.h"
#include "l10n/app_localizations.h"
#include "models/app_state.h"
#include "pages/dashboard/campus_mode.h"
#include "pages/dashboard/campus_tile.h"
#include "pages/dashboard/dashboard_tiles.h"
#include "pages/dashboard/node_sheet.h"
#include "pages/dashboard/node_sheet_controller.h"
#include "pages/dashboard/status_tiles.h"
#include "pages/dashboard/subscription_card.h"
#include "pages/dashboard/subscription_card_loader.h"
#include "pages/home/home_screens.h"
#include "pages/screen/screen_context.h"
#include "providers/core_derived_state.h"
#include "providers/network_detection.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "storage/preferences.h"
#include "storage/secure_preferences.h"
#include "storage/prefs_cipher.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QBoxLayout>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QTemporaryDir>

namespace korvel::gallery {
namespace {

void english()
{
    if (!l10n::AppLocalizations::current()) {
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    }
}

// A page that owns its container.
struct Holder : QObject {
    std::unique_ptr<state::Container> container;
};

QWidget* framed(QWidget* content, Holder* holder)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ui::Theme::app().surface());
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(content);
    column->addStretch(1);
    holder->setParent(page);
    return page;
}

// The subscription block at the width the dashboard's bottom card gives it: the whole width of a narrow window, at
// most the wide layout's card (480 less its padding of 16 a side) on a wide one, centred.
QWidget* framedCard(QWidget* content, Holder* holder)
{
    auto* row = new QWidget;
    auto* centring = new QHBoxLayout(row);
    centring->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(480 - 2 * 16);
    centring->addStretch(0);
    centring->addWidget(content, 1);
    centring->addStretch(0);
    return framed(row, holder);
}

QWidget* tilesPage(PageContext&)
{
    english();
    auto* holder = new Holder;
    holder->container = std::make_unique<state::Container>(QList<state::Override>{
        providers::localIpProvider.overrideWithValue(std::optional<QString>(QStringLiteral("192.168.31.24"))),
    });
    state::Container& container = *holder->container;
    container.notifier(providers::networkDetectionProvider)
        .setState(NetworkDetectionState{false, IpInfo{QStringLiteral("203.0.113.47"), QStringLiteral("jp")}});
    auto patch = container.read(providers::patchClashConfigProvider);
    patch.tun.enable = true;
    container.notifier(providers::patchClashConfigProvider).setState(patch);
    screen::ScreenContext context;
    context.container = &container;
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QList<DashboardWidget> shown = {DashboardWidget::tunButton,          DashboardWidget::systemProxyButton,
                                          DashboardWidget::intranetIp,         DashboardWidget::campusNetwork,
                                          DashboardWidget::landingProxyButton, DashboardWidget::networkDetection,
                                          DashboardWidget::addedRulesButton,   DashboardWidget::overrideScriptsButton};
    // Campus mode needs the preference store; a scratch one here, on the second line.
    static storage::Preferences preferences(QDir::temp().filePath(QStringLiteral("korvel-gallery-campus.json")));
    container.notifier(dashboard::campusOperatorProvider).setState(dashboard::CampusOperator::telecom);
    int i = 0;
    for (const DashboardWidget widget : shown) {
        QWidget* tile = nullptr;
        if (widget == DashboardWidget::networkDetection) {
            // No public-address check here: the stand-in state is shown as it is.
            tile = new dashboard::NetworkDetectionTile(container, {}, {}, grid);
        } else if (widget == DashboardWidget::campusNetwork) {
            auto* network = new dashboard::CampusNetwork(container, preferences, {}, holder);
            tile = new dashboard::CampusNetworkTile(network, grid);
        } else {
            tile = dashboard::buildDashboardTile(widget, context, grid);
        }
        if (tile) {
            layout->addWidget(tile, i / 2, i % 2);
            ++i;
        }
    }
    return framed(grid, holder);
}

QWidget* nodeSheetPage(PageContext&, bool busy)
{
    english();
    auto* holder = new Holder;
    holder->container = proxiesScene();
    dashboard::NodeSheetHooks hooks;
    if (busy) {
        // The update runs and never answers: the sheet as it stands meanwhile, its two actions held off.
        hooks.updateNodes = []() -> QCoro::Task<dashboard::NodeSheetHooks::UpdateOutcome> {
            Completer<> never;
            co_await never.future();
            co_return dashboard::NodeSheetHooks::UpdateOutcome{};
        };
    }
    auto* controller = new dashboard::NodeSheetController(*holder->container, hooks);
    // The proxies tab view from the home screens' views, as the running client builds it.
    auto tabView = [container = holder->container.get()](QWidget* parent) -> QWidget* {
        screen::ScreenContext context;
        context.container = container;
        const screen::ScreenView* view = screen::findView({home::screens()}, screen::ViewName::proxiesTab);
        return view ? view->build(context, parent) : nullptr;
    };
    auto* sheet = new dashboard::NodeSheet(controller, tabView, {});
    controller->setParent(sheet);
    if (busy) {
        detached(controller->updateNodes(), controller);
    } else {
        controller->messages().set(dashboard::MessageData{l10n::currentAppLocalizations().nodeTestCompleted(),
                                                          dashboard::MessageKind::success});
    }
    holder->setParent(sheet);
    return sheet;
}

// The card's page with a scratch preference store for the panel's caches.
struct CardHolder : Holder {
    QTemporaryDir dir;
    storage::Preferences preferences{dir.filePath(QStringLiteral("shared_preferences.json"))};
    storage::PrefsCipher cipher;
    storage::SecurePreferences secure{preferences, cipher};
};

QWidget* cardPage(PageContext&, bool failing)
{
    english();
    auto* holder = new CardHolder;
    // Signed in, with nothing cached: the card has to load.
    providers::PanelCalls calls;
    calls.token = [] { return std::optional<QString>(QStringLiteral("gallery")); };
    holder->container = std::make_unique<state::Container>(
        QList<state::Override>{providers::panelCallsProvider.overrideWithValue(calls),
                               providers::panelPreferencesProvider.overrideWithValue(&holder->preferences),
                               providers::panelSecurePreferencesProvider.overrideWithValue(&holder->secure)});
    dashboard::CardRefreshHooks hooks;
    hooks.signedIn = [] { return true; };
    hooks.refresh = [failing](bool, bool, bool) -> QCoro::Task<> {
        if (failing) {
            throw std::runtime_error("network down");
        }
        // Never answers: the card stays loading.
        Completer<> never;
        co_await never.future();
    };
    auto* card = new dashboard::SubscriptionCard(*holder->container, {}, {});
    auto* loader = new dashboard::SubscriptionCardLoader(*holder->container, hooks, card);
    card->setLoader(loader);
    detached(loader->start(), loader);
    return framedCard(card, holder);
}

// The account's subscription without a panel.
class FixedSubscription : public providers::SubscribeInfoState {
public:
    explicit FixedSubscription(SubscribeInfo info) : _info(std::move(info)) {}
    std::optional<SubscribeInfo> build(state::Ref&) override { return _info; }

private:
    SubscribeInfo _info;
};

// Three blocks: all three actions (stacked), reset and next period side by side (stacked below 360), and the
// urgent renewal alone.
QWidget* cardActionsPage(PageContext&)
{
    english();
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto add = [&](qint64 expiresIn, qint64 usedGb, bool nextPeriod) {
        SubscribeInfo info;
        info.plan.id = 3;
        info.expiredAt = now + expiresIn;
        info.d = usedGb * 1073741824LL;
        info.transferEnable = 100LL * 1073741824LL;
        info.resetDay = 9;
        info.allowNewPeriod = nextPeriod;
        auto* holder = new Holder;
        holder->container = std::make_unique<state::Container>(QList<state::Override>{
            providers::subscribeInfoStateProvider.overrideWith(
                [info] { return std::make_unique<FixedSubscription>(info); }),
            providers::remoteConfigProvider.overrideWith([](state::Ref&) { return std::optional<RemoteConfig>(); }),
        });
        auto* card = new dashboard::SubscriptionCard(*holder->container, {}, {}, column);
        // Goes after the card's own subscriptions.
        holder->setParent(card);
        layout->addWidget(card);
    };
    add(5 * 86400 + 3600, 96, true);
    add(30 * 86400, 93, true);
    add(-3 * 86400, 40, false);
    return framedCard(column, new Holder);
}

} // namespace

KORVEL_GALLERY_PAGE("dashboard-card-actions", "Dashboard: subscription block with its actions", cardActionsPage);
KORVEL_GALLERY_PAGE("dashboard-tiles", "Dashboard: feature tiles", tilesPage);
KORVEL_GALLERY_PAGE("dashboard-node-sheet", "Dashboard: node sheet",
                    [](PageContext& ctx) { return nodeSheetPage(ctx, false); });
KORVEL_GALLERY_PAGE("dashboard-node-sheet-busy", "Dashboard: node sheet updating",
                    [](PageContext& ctx) { return nodeSheetPage(ctx, true); });
KORVEL_GALLERY_PAGE("dashboard-card-loading", "Dashboard: subscription loading",
                    [](PageContext& ctx) { return cardPage(ctx, false); });
KORVEL_GALLERY_PAGE("dashboard-card-error", "Dashboard: subscription failed to load",
                    [](PageContext& ctx) { return cardPage(ctx, true); });

} // namespace korvel::gallery
