// The dashboard over stand-in state: ready to connect, connected with traffic, and without a subscription.

#include "gallery.h"

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/dashboard_view.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "util/debouncer.h"

namespace korvel::gallery {
namespace {

// Shows the dashboard in three fixed situations by feeding a real DashboardView from provider
// overrides instead of live sources. The gallery pages all go through dashboardPage, which picks
// values by Scene, builds a state container from them, adds traffic for the running scene and
// passes container, debouncer and hooks to the view. Container and debouncer sit in a SceneState
// that has to outlive the view, since the view is given both by reference. dashboardScene opens
// the same path to callers that pass a number, so reordering the enumerators here would change
// which scene they get.
enum class Scene { ready, running, noPlan };

// Gives each member the same type and no third value. In both calls below, now repeats a name that
// is also in members; keep it so, or the group points at a proxy it does not list.
Group group(const QString& name, GroupType type, const QList<QString>& members, const QString& now)
{
    Group g;
    g.name = name;
    g.type = type;
    for (const QString& m : members) {
        g.all.append(Proxy{m, QStringLiteral("ss"), std::nullopt});
    }
    g.now = now;
    return g;
}

// No database here: the profile list is empty.
class NoProfiles : public providers::Profiles {
public:
    QList<Profile> build(state::Ref&) override { return {}; }
};

// A subscription without a panel: 38 of 200 GB used, 40 days left, reset in 12 days.
class StandInSubscription : public providers::SubscribeInfoState {
public:
    explicit StandInSubscription(bool present) : _present(present) {}
    // Without a subscription the answer is nullopt rather than a zeroed SubscribeInfo.
    std::optional<SubscribeInfo> build(state::Ref&) override
    {
        if (!_present) {
            return std::nullopt;
        }
        SubscribeInfo info;
        // Counted from the current time, so the page shows the same remaining days whenever it is
        // opened: 40 * 86400 is 3,456,000 seconds.
        info.expiredAt = QDateTime::currentSecsSinceEpoch() + 40 * 86400;
        // The LL suffix makes the product 64-bit; 3 * 1073741824 is 3,221,225,472, too large for a
        // 32-bit int. Upload and download add up to 38 of 200 units, or 19 %.
        info.u = 3LL * 1073741824;
        info.d = 35LL * 1073741824;
        info.transferEnable = 200LL * 1073741824;
        info.plan.id = 3;
        info.resetDay = 12;
        return info;
    }

private:
    bool _present;
};

// The container and debouncer live as long as the page.
struct SceneState : QObject {
    // Members are destroyed in reverse order, so the debouncer goes before the container.
    std::unique_ptr<state::Container> container;
    std::unique_ptr<Debouncer> debouncer;
};

} // namespace

// The scenes, for the per-language pages too: 0 ready, 1 connected, 2 no subscription.
QWidget* dashboardScene(PageContext& ctx, int scene);

namespace {

QWidget* dashboardPage(PageContext&, Scene scene)
{
    // Loads English only if no language is set. The per-language pages load theirs before calling
    // dashboardScene, and an unconditional load here would replace it.
    if (!l10n::AppLocalizations::current()) {
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    }
    const bool canConnect = scene != Scene::noPlan;
    // The groups chain: GLOBAL has Auto selected, Auto is itself the second group, and its
    // selection is the Hong Kong node where the chain ends.
    const QList<Group> groups =
        canConnect
            ? QList<Group>{group(QStringLiteral("GLOBAL"), GroupType::Selector,
                                 {QStringLiteral("Auto"), QStringLiteral("🇯🇵 Tokyo 01")}, QStringLiteral("Auto")),
                           group(QStringLiteral("Auto"), GroupType::URLTest,
                                 {QStringLiteral("🇭🇰 Hong Kong 03"), QStringLiteral("🇯🇵 Tokyo 01")},
                                 QStringLiteral("🇭🇰 Hong Kong 03"))}
            : QList<Group>{};
    const qint64 delay = scene == Scene::running ? 86 : 142;
    auto* holder = new SceneState;
    // The lambdas copy canConnect, groups and delay, because the container outlives this
    // function's locals. The core counts as connected in all three scenes; ready and running
    // differ in run time, delay and traffic.
    holder->container = std::make_unique<state::Container>(QList<state::Override>{
        providers::initProvider.overrideWithValue(true),
        providers::coreStatusProvider.overrideWithValue(CoreStatus::connected),
        providers::dashboardCanConnectProvider.overrideWith([canConnect](state::Ref&) { return canConnect; }),
        providers::dashboardUiActiveProvider.overrideWith([](state::Ref&) { return true; }),
        providers::groupsProvider.overrideWithValue(groups),
        providers::currentGroupsStateProvider.overrideWith([groups](state::Ref&) { return GroupsState{groups}; }),
        providers::selectedMapProvider.overrideWith([](state::Ref&) { return Map<QString, QString>{}; }),
        providers::subscribeInfoStateProvider.overrideWith(
            [canConnect] { return std::make_unique<StandInSubscription>(canConnect); }),
        providers::profilesProvider.overrideWith([] { return std::make_unique<NoProfiles>(); }),
        providers::getDelayProvider.overrideWith(
            [delay](state::Ref&, const providers::DelayQuery&) { return std::optional<qint64>(delay); }),
        providers::runTimeProvider.overrideWithValue(scene == Scene::running ? std::optional<qint64>(4217000)
                                                                             : std::optional<qint64>()),
        providers::subscriptionStatusProvider.overrideWithValue(
            scene == Scene::noPlan
                ? providers::SubscriptionStatus{false, QStringLiteral("You currently do not have a valid subscription "
                                                                      "package, please purchase after use")}
                : providers::SubscriptionStatus{true, std::nullopt}),
    });
    if (scene == Scene::running) {
        auto& traffics = holder->container->notifier(providers::trafficsProvider);
        traffics.addTraffic({10'000, 2'000'000});
        // Written as the first sample plus an increment: 58,300 and 3,572,864 in all, the second
        // value being 1.5 MiB higher than before.
        traffics.addTraffic({10'000 + 48'300, 2'000'000 + 1'572'864});
    }
    holder->debouncer = std::make_unique<Debouncer>(Clock::system());
    dashboard::DashboardHooks hooks;
    hooks.version = QStringLiteral("1.4.2");
    // The holder has no parent, so the connection below is what frees it. deleteLater waits for
    // the event loop, by which time the view's destructor has finished.
    auto* view = new dashboard::DashboardView(*holder->container, *holder->debouncer, hooks);
    // After the view's controllers and their subscriptions are gone.
    QObject::connect(view, &QObject::destroyed, holder, &QObject::deleteLater);
    return view;
}

} // namespace

// The cast checks nothing, so scene has to be 0, 1 or 2. Defined outside the unnamed namespaces so
// that other source files can link to it.
QWidget* dashboardScene(PageContext& ctx, int scene) { return dashboardPage(ctx, static_cast<Scene>(scene)); }

namespace {

KORVEL_GALLERY_PAGE("dashboard-ready", "Dashboard: ready to connect",
                    [](PageContext& ctx) { return dashboardPage(ctx, Scene::ready); });
KORVEL_GALLERY_PAGE("dashboard-running", "Dashboard: connected",
                    [](PageContext& ctx) { return dashboardPage(ctx, Scene::running); });
KORVEL_GALLERY_PAGE("dashboard-no-plan", "Dashboard: no subscription",
                    [](PageContext& ctx) { return dashboardPage(ctx, Scene::noPlan); });

} // namespace
} // namespace korvel::gallery
