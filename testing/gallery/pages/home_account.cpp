// The account tab over stand-in records (loaded with a near expiry and the gift-card entry, loading, the error
// view, pulled halfway down to refresh), a subscription without a plan, the tab with the tools view open in its sheet, the tools view, and the
// home screen's loading overlay.

#include "gallery.h"

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "async/completion.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "pages/commerce/gift_card_view.h"
#include "pages/home/home_loading_overlay.h"
#include "pages/home/profile_links.h"
#include "pages/home/profile_controller.h"
#include "pages/home/profile_fragment.h"
#include "pages/home/tools_view.h"
#include "pages/support/ticket_unread_state.h"
#include "providers/core_derived_state.h"
#include "providers/panel_notifiers.h"
#include "providers/screen_state.h"
#include "state/container.h"
#include "util/detached.h"
#include "widgets/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

// The texts of the English catalogue, also when this page is rendered alone.
void english() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

// Selects both the records and the way the load ends. loaded and noPlan supply a user and a
// subscription, and their refresh finishes at once; loading and error leave both records empty,
// and their refresh stays open or throws.
enum class Scene { loaded, noPlan, loading, error };

// Replaces the provider's state with one whose build() returns the record given at construction
// and does not look at the Ref. An empty optional means there is no user to show.
class StandInUser : public providers::UserInfoState {
public:
    explicit StandInUser(std::optional<UserInfo> user) : _user(std::move(user)) {}
    std::optional<UserInfo> build(state::Ref&) override { return _user; }

private:
    std::optional<UserInfo> _user;
};

// The same pattern for the subscription, so a scene can set it independently of the user.
class StandInSubscription : public providers::SubscribeInfoState {
public:
    explicit StandInSubscription(std::optional<SubscribeInfo> info) : _info(std::move(info)) {}
    std::optional<SubscribeInfo> build(state::Ref&) override { return _info; }

private:
    std::optional<SubscribeInfo> _info;
};

class StandInSymbol : public providers::CurrencySymbolState {
public:
    QString build(state::Ref&) override { return QStringLiteral("$"); }
};

// Keeps together the objects that the page is given by pointer or reference. It lives on the heap
// because they are needed after accountPage returns, and it is made a child of the page so that it
// goes when the page does.
struct AccountScene : QObject {
    std::unique_ptr<state::Container> container;
    // Starts at a fixed time, so dates worked out from it are the same on each run.
    ManualClock clock{1'000'000};
    support::TicketUnreadState badges;
    // Held open: the loading scene's refresh never ends.
    Completer<> never;
};

// The future is taken by value so that it lives in the coroutine's frame while the task is
// suspended; a reference could dangle by then.
QCoro::Task<> waitFor(Future<> gate) { co_await gate; }
QCoro::Task<> failWith(QString text)
{
    throw Error(text);
    // Cannot be reached, but its presence makes this function a coroutine. Without it the
    // exception would leave at the call instead of being delivered to whoever awaits the task.
    co_return;
}
// The lone co_return makes this a coroutine that completes without doing any work.
QCoro::Task<> nothing() { co_return; }

// Builds the account tab for a scene: first the records, then a container whose providers are
// overridden with them, then the controller and the fragment, and last the start of the load. The
// order matters, because the controller and the environment both refer to the container.
QWidget* accountPage(Scene scene)
{
    english();
    auto* holder = new AccountScene;
    // Read once and used both for the expiry date and for the page's idea of now, so the distance
    // between them stays at five days.
    const QDateTime now = holder->clock.now();
    std::optional<UserInfo> user;
    std::optional<SubscribeInfo> info;
    if (scene == Scene::loaded || scene == Scene::noPlan) {
        user = UserInfo{QStringLiteral("alice.wong@example.com"), QStringLiteral("u-1"), 1250, 4380};
        SubscribeInfo sub;
        // 1073741824 is 2^30, so the three amounts are 38, 41 and 100 GiB. The LL suffix makes the
        // multiplication 64-bit; 38 times 2^30 does not fit a 32-bit int.
        sub.u = 38LL * 1073741824;
        sub.d = 41LL * 1073741824;
        sub.transferEnable = 100LL * 1073741824;
        sub.deviceLimit = 3;
        sub.aliveIp = 2;
        sub.resetDay = 12;
        // Without a plan, the plan fields and the expiry keep their defaults while the traffic and
        // device figures stay, so the two scenes differ in nothing else.
        if (scene == Scene::loaded) {
            sub.plan.id = 7;
            sub.plan.name = QStringLiteral("Premium Annual");
            sub.expiredAt = now.addDays(5).toSecsSinceEpoch();
        }
        info = sub;
    }
    RemoteConfig config;
    config.trafficDetailSwitch = 1;
    config.ticketSwitch = 1;
    config.customerServiceEndpoint = QStringLiteral("site-id");
    config.websiteUrl = QStringLiteral("https://example.com");
    config.groupUrl = QStringLiteral("https://t.example.com/group");
    config.giftCardSwitch = 1;
    holder->badges.setPendingOrderCount(2);
    holder->badges.updateFromStat({2, 150});
    support::TicketUnreadState* badges = &holder->badges;
    // The factories capture the records by value, as they may run after this function has returned
    // and its locals are gone.
    holder->container = std::make_unique<state::Container>(QList<state::Override>{
        providers::userInfoStateProvider.overrideWith([user] { return std::make_unique<StandInUser>(user); }),
        providers::subscribeInfoStateProvider.overrideWith(
            [info] { return std::make_unique<StandInSubscription>(info); }),
        providers::currencySymbolStateProvider.overrideWith([] { return std::make_unique<StandInSymbol>(); }),
        providers::remoteConfigProvider.overrideWith([config](state::Ref&) { return std::optional(config); }),
        support::ticketUnreadStateProvider.overrideWithValue(badges),
    });

    home::ProfileHooks hooks;
    const Future<> never = holder->never.future();
    // Stands in for the panel request and ignores its three flags. Each branch returns the same
    // task type, which the lambda needs because its return type is deduced from them.
    hooks.refreshPanel = [scene, never](bool, bool, bool) {
        if (scene == Scene::loading) {
            return waitFor(never);
        }
        if (scene == Scene::error) {
            return failWith(QStringLiteral("SocketException: Connection refused"));
        }
        return nothing();
    };
    auto* controller = new home::ProfileController(*holder->container, holder->clock, std::move(hooks));
    home::ProfileEnv env;
    env.container = holder->container.get();
    env.now = [now] { return now; };
    env.giftCard = [](QWidget* parent) -> QWidget* {
        commerce::GiftCardController::Services services;
        // Answers the exchange on the spot with a fixed value, so the view can be opened without a
        // server.
        services.exchange = [] { return std::optional<qint64>(1); };
        return new commerce::GiftCardView(std::move(services), parent);
    };
    auto* page = new home::ProfileFragment(controller, std::move(env));
    // Has to wait until the page exists. From here on, deleting the page also deletes the
    // container, the clock and the badges.
    holder->setParent(page);
    (void)startFuture(controller->loadDataIfNeeded());
    return page;
}

// A mouse dragging the cards down from the top, held before the release: the ring on its way to the threshold.
void pullHalfway(QWidget* page)
{
    auto* fragment = qobject_cast<home::ProfileFragment*>(page);
    // If the page is not a ProfileFragment or its content area is not a scroll area, the function
    // returns without sending anything.
    auto* area = fragment ? qobject_cast<QAbstractScrollArea*>(fragment->contentArea()) : nullptr;
    if (!area) {
        return;
    }
    QWidget* viewport = area->viewport();
    const QPoint spot(8, 4);
    // sendEvent() delivers straight to the widget it is given, without Qt's own search for the one
    // under the pointer. The child at the spot is therefore looked up here, with the viewport
    // itself as the fallback.
    QWidget* target = viewport->childAt(spot) ? viewport->childAt(spot) : viewport;
    const QPointF start = target->mapFrom(viewport, spot);
    // A hand on the screen: the content coming down with the pull does not move the pointer along with it.
    const QPointF origin = target->mapToGlobal(start);
    const auto send = [target, start, origin](QEvent::Type type, QPointF at, Qt::MouseButtons buttons, quint64 time) {
        // The global position is worked out from the origin saved before the drag plus the
        // distance moved. Mapping it from the target on each step would add the target's own
        // movement to the pointer's.
        QMouseEvent event(type, at, origin + (at - start), Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, 1);
    // Ten moves of 12 pixels bring the pointer 120 pixels down, with timestamps 2 to 11 after the
    // press at 1. No release is sent, so the drag stays held for the picture.
    for (int i = 1; i <= 10; ++i) {
        send(QEvent::MouseMove, start + QPointF(0, 12 * i), Qt::LeftButton, 1 + i);
    }
}

struct ToolsScene : QObject {
    std::unique_ptr<state::Container> container;
};

// Builds the tools view over a container that holds a fixed list of extra tools. The context is
// read during this call and not kept, so a caller may pass a short-lived one.
QWidget* toolsPage(PageContext& context)
{
    english();
    auto* holder = new ToolsScene;
    const auto item = [](PageLabel label, const QString& icon, const QString& description) {
        NavigationItem out;
        out.label = label;
        out.icon = icon;
        out.description = description;
        out.builder = [](QWidget* parent) { return new QWidget(parent); };
        return out;
    };
    QList<NavigationItem> more{
        item(PageLabel::connections, QStringLiteral("ballot"), QStringLiteral("connectionsDesc")),
        item(PageLabel::resources, QStringLiteral("folder"), QStringLiteral("resourcesDesc"))};
    // The logs entry joins the list in the mobile layout alone, giving three entries there and two
    // on desktop.
    if (context.isMobile()) {
        more.append(item(PageLabel::logs, QStringLiteral("adb"), QStringLiteral("logsDesc")));
    }
    holder->container = std::make_unique<state::Container>(QList<state::Override>{
        providers::moreToolsSelectorStateProvider.overrideWith(
            [more](state::Ref&) { return MoreToolsSelectorState{more}; }),
    });
    home::ToolsPages pages;
    // The view needs a builder for each page it can open; an empty widget is enough, as the
    // picture shows the list and not the pages behind it.
    const auto blank = [](QWidget* parent) { return new QWidget(parent); };
    pages.theme = blank;
    pages.basicConfig = blank;
    pages.advancedConfig = blank;
    pages.application = blank;
    pages.about = blank;
    pages.loopback = [] {};
    auto* view = new home::ToolsView(*holder->container, nullptr, std::move(pages));
    // The view was given a reference to the container, so the holder is tied to the view's
    // lifetime.
    holder->setParent(view);
    return view;
}

// The account tab on a navigator with the tools view opened from it as the tab opens it: a side sheet 350 wide
// beside wide windows, a page of its own in the mobile layout.
QWidget* accountWithSheet(PageContext& context)
{
    auto* navigator = new navigation::Navigator;
    navigator->push(new navigation::PageRoute(
        [](QWidget* parent) {
            QWidget* page = accountPage(Scene::loaded);
            // accountPage returns a page without a parent, while a route's builder is handed the
            // parent to use, so the two are joined here.
            page->setParent(parent);
            return page;
        },
        context.isMobile()));
    // Copied out so that the callback, which runs after the page is shown, needs no reference to
    // the context.
    const bool mobile = context.isMobile();
    context.afterShow([navigator, mobile] {
        const home::PageBuilder tools = [mobile](QWidget* parent) {
            // A temporary context for the tools view, sized to the layout of the outer page. It
            // can be a local because toolsPage does not keep it.
            PageContext inner(false, QSize(mobile ? 400 : 1280, 800));
            QWidget* view = toolsPage(inner);
            view->setParent(parent);
            return view;
        };
        detached(home::openExtended(navigator, tools, home::kToolsSheetWidth), navigator);
    });
    return navigator;
}

QWidget* overlayPage()
{
    english();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new home::HomeLoadingOverlay(page));
    return page;
}

KORVEL_GALLERY_PAGE("home-account", "Account tab", [](PageContext&) { return accountPage(Scene::loaded); });
KORVEL_GALLERY_PAGE("home-account-no-plan", "Account tab, no plan",
                    [](PageContext&) { return accountPage(Scene::noPlan); });
KORVEL_GALLERY_PAGE("home-account-loading", "Account tab, loading",
                    [](PageContext&) { return accountPage(Scene::loading); });
KORVEL_GALLERY_PAGE("home-account-error", "Account tab, error", [](PageContext&) { return accountPage(Scene::error); });
KORVEL_GALLERY_PAGE("home-account-pulled", "Account tab, pulled down to refresh", [](PageContext& context) {
    QWidget* page = accountPage(Scene::loaded);
    // The cards show once the stand-in load is over; the drag starts then.
    context.waitFor([page] {
        // The condition may run many times before it holds. It returns false while the pull widget
        // is missing or its area hidden, starts the drag when the phase is idle, and returns true
        // once the phase is pulling. The idle check keeps a later call from pressing again in the
        // middle of a drag.
        const auto pulls = page->findChildren<widgets::PullToRefresh*>();
        widgets::PullToRefresh* pull = pulls.isEmpty() ? nullptr : pulls.first();
        if (!pull || !pull->area()->isVisible()) {
            return false;
        }
        if (pull->phase() == widgets::PullToRefresh::Phase::idle) {
            pullHalfway(page);
        }
        return pull->phase() == widgets::PullToRefresh::Phase::pulling;
    });
    return page;
});
KORVEL_GALLERY_PAGE("home-account-sheet", "Account tab with a side sheet open",
                    [](PageContext& context) { return accountWithSheet(context); });
KORVEL_GALLERY_PAGE("home-tools", "Tools view", [](PageContext& context) { return toolsPage(context); });
KORVEL_GALLERY_PAGE("home-loading-overlay", "Home screen loading overlay", [](PageContext&) { return overlayPage(); });

} // namespace
} // namespace korvel::gallery
