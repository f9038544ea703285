/*
 * Holds the runtime state as container entries, together with the write operations of the
 * notifiers among them. The list and map operations change a copy of the current value, or for
 * delays the value taken out of the state, and publish it with setState. A repeated traffic sample
 * or delay returns before that and so tells no watcher. From the window size a short chain derives
 * the width, then the view mode, then the mobile flag. At start-up buildAppStateOverrides turns a
 * snapshot into overrides that replace the initial values given here.
 */
#include "providers/runtime_providers.h"

#include "util/masking.h"

namespace korvel::providers {

// ---- notifiers with operations ------------------------------------------------------------------------------

qint64 Counter::add()
{
    // Read before setState, since state() gives the new value afterwards: with 4 held, the entry
    // moves to 5 and the caller gets 4.
    const qint64 previous = state();
    setState(previous + 1);
    return previous;
}

void Logs::addLog(const Log& log)
{
    // The caller's record stays as it was; this copy takes the masked payload, so the unmasked
    // text never enters the held list.
    Log masked = log;
    masked.payload = utils::filterSensitiveDomains(log.payload);
    FixedList<Log> next = state().copyWith();
    next.add(masked);
    setState(std::move(next));
}

void Traffics::addTraffic(const Traffic& traffic)
{
    const FixedList<Traffic>& ring = state();
    // The empty check must come first, as the index would be -1 without samples. Only the newest
    // sample is compared: A, A keeps one, while A, B, A keeps all three.
    if (!ring.isEmpty() && ring[ring.size() - 1] == traffic) {
        return;
    }
    // ring refers to the held state, so the sample goes into a copy that setState then puts in its
    // place.
    FixedList<Traffic> next = ring.copyWith();
    next.add(traffic);
    setState(std::move(next));
}

void Traffics::clear()
{
    // Nothing returns early here, so clearing an empty ring still goes through setState.
    FixedList<Traffic> next = state().copyWith();
    next.clear();
    setState(std::move(next));
}

void DelayDataSource::setDelay(const Delay& delay)
{
    const DelayMap& current = state();
    // Only an equal value under the same URL and name ends here. A name not yet held goes on to be
    // stored, even when its value is none.
    if (const auto* byProxy = current.find(delay.url)) {
        if (const auto* held = byProxy->find(delay.name); held && *held == delay.value) {
            return;
        }
    }
    // A test brings results by the hundred a frame: the maps are taken out of the old state rather than copied,
    // so each result changes them in place unless a watcher kept a copy.
    DelayMap next = takeState();
    // From here to setState the value is out of the entry, so neither current nor state() may be
    // relied on. A URL not seen before starts from an empty map.
    Map<QString, std::optional<qint64>> byProxy = next.value(delay.url);
    // The empty map drops the outer map's share of the inner one; otherwise the insert below would
    // have to copy every delay held for that URL. With a at 120 held and b at 80 arriving, the URL
    // is briefly empty and then holds both.
    next.insert(delay.url, {});
    byProxy.insert(delay.name, delay.value);
    next.insert(delay.url, byProxy);
    setState(std::move(next));
}

void Providers::setProvider(const std::optional<ExternalProvider>& provider)
{
    if (!provider) {
        return;
    }
    const QList<ExternalProvider>& current = state();
    // Stops at the first match and keeps its position, so the order of the list does not change.
    // The list is copied only once a match is found; a provider equal to the held one is still
    // published.
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (current[i].name == provider->name) {
            QList<ExternalProvider> next = current;
            next[i] = *provider;
            setState(std::move(next));
            return;
        }
    }
}

// ---- entries ------------------------------------------------------------------------------------------------

const ValueProvider<bool> initProvider = state::valueProvider("initProvider", false);
const ValueProvider<bool> backBlockProvider = state::valueProvider("backBlockProvider", false);
const ValueProvider<PageLabel> currentPageLabelProvider =
    state::valueProvider("currentPageLabelProvider", PageLabel::dashboard);
const ValueProvider<bool> dashboardCoveredProvider = state::valueProvider("dashboardCoveredProvider", false);
const ValueProvider<QList<Package>> packagesProvider = state::valueProvider("packagesProvider", QList<Package>());
const state::NotifierProvider<Counter> sortNumProvider{"sortNumProvider"};
const ValueProvider<Size> viewSizeProvider = state::valueProvider("viewSizeProvider", Size{});
const ValueProvider<double> sideWidthProvider = state::valueProvider("sideWidthProvider", 0.0);
const state::NotifierProvider<DelayDataSource> delayDataSourceProvider{"delayDataSourceProvider"};
const ValueProvider<QList<Group>> groupsProvider = state::valueProvider("groupsProvider", QList<Group>());
const ValueProvider<Brightness> systemBrightnessProvider =
    state::valueProvider("systemBrightnessProvider", Brightness::dark);
const ValueProvider<std::optional<qint64>> runTimeProvider =
    state::valueProvider("runTimeProvider", std::optional<qint64>());
const state::NotifierProvider<Providers> providersProvider{"providersProvider"};
const ValueProvider<std::optional<QString>> localIpProvider =
    state::valueProvider("localIpProvider", std::optional<QString>());
// This list gets its limit at creation, as the logs and traffic samples get theirs in build.
const ValueProvider<FixedList<TrackerInfo>> requestsProvider =
    state::valueProvider("requestsProvider", FixedList<TrackerInfo>(AppState::maxRequests));
const ValueProvider<qint64> versionProvider = state::valueProvider("versionProvider", qint64(0));
const state::NotifierProvider<Logs> logsProvider{"logsProvider"};
const state::NotifierProvider<Traffics> trafficsProvider{"trafficsProvider"};
const ValueProvider<Traffic> totalTrafficProvider = state::valueProvider("totalTrafficProvider", Traffic{});
const ValueProvider<TunAuthorizationState> authorizedTunEnableProvider =
    state::valueProvider("authorizedTunEnableProvider", TunAuthorizationState::none);
const ValueProvider<SystemUiOverlayStyle> systemUiOverlayStyleStateProvider =
    state::valueProvider("systemUiOverlayStyleStateProvider", SystemUiOverlayStyle{});
const ValueProvider<CoreStatus> coreStatusProvider =
    state::valueProvider("coreStatusProvider", CoreStatus::disconnected);
const state::NotifierProvider<Counter> checkIpNumProvider{"checkIpNumProvider"};
const state::NotifierProvider<NetworkDetection> networkDetectionProvider{"networkDetectionProvider"};
const ValueProvider<std::optional<QString>> currentSSIDProvider =
    state::valueProvider("currentSSIDProvider", std::optional<QString>());
const ValueProvider<WifiSsidPermission> locationPermissionsProvider =
    state::valueProvider("locationPermissionsProvider", WifiSsidPermission::denied);

// Kept alive so that an indicator's state outlasts its watchers. The families below are dropped
// once unwatched and start again from the default given here, so a search text or a selection ends
// with its last watcher.
const state::Family<LoadingTag, state::NotifierProvider<Loading>> loadingProvider{
    "loadingProvider", [](LoadingTag) { return std::make_unique<Loading>(); }, state::Lifetime::keepAlive};
const state::Family<QueryTag, ValueProvider<QString>> queryProvider =
    state::valueFamily<QueryTag>("queryProvider", QString(), state::Lifetime::autoDispose);
const state::Family<QString, ValueProvider<Set<QString>>> itemsProvider =
    state::valueFamily<QString>("itemsProvider", Set<QString>(), state::Lifetime::autoDispose);
const state::Family<QString, ValueProvider<QVariant>> selectedItemProvider =
    state::valueFamily<QString>("selectedItemProvider", QVariant(), state::Lifetime::autoDispose);
const state::Family<QString, ValueProvider<bool>> isUpdatingProvider =
    state::valueFamily<QString>("isUpdatingProvider", false, state::Lifetime::autoDispose);

// Takes just the width from the size, so a change of height alone does not reach the layout
// entries built on it.
const state::Provider<double> viewWidthProvider{
    "viewWidthProvider",
    [](state::Ref& ref) { return ref.watch(viewSizeProvider, [](const Size& size) { return size.width; }); }};

// Each limit belongs to the narrower mode: 600 gives mobile, 601 and 840 give laptop, 841 gives
// desktop. A width that is no number fails both comparisons and ends as desktop. The page
// selection in currentNavigationItemsStateProvider uses the same 600, so the two must change
// together.
const state::Provider<ViewMode> viewModeProvider{"viewModeProvider", [](state::Ref& ref) {
                                                     const double width = ref.watch(viewWidthProvider);
                                                     if (width <= 600) {
                                                         return ViewMode::mobile;
                                                     }
                                                     return width <= 840 ? ViewMode::laptop : ViewMode::desktop;
                                                 }};

const state::Provider<bool> isMobileViewProvider{
    "isMobileViewProvider", [](state::Ref& ref) { return ref.watch(viewModeProvider) == ViewMode::mobile; }};

// Entries not listed, such as dashboardCoveredProvider and checkIpNumProvider, start from their
// own initial values. The view width, view mode and mobile flag need no line, as they are computed
// from the seeded viewSizeProvider.
QList<state::Override> buildAppStateOverrides(const AppState& appState)
{
    return {
        initProvider.overrideWithValue(appState.init),
        backBlockProvider.overrideWithValue(appState.backBlock),
        currentPageLabelProvider.overrideWithValue(appState.currentPageLabel),
        packagesProvider.overrideWithValue(appState.packages),
        sortNumProvider.overrideWithValue(appState.sortNum),
        viewSizeProvider.overrideWithValue(appState.viewSize),
        sideWidthProvider.overrideWithValue(appState.sideWidth),
        delayDataSourceProvider.overrideWithValue(appState.delayMap),
        groupsProvider.overrideWithValue(appState.groups),
        systemBrightnessProvider.overrideWithValue(appState.systemBrightness),
        runTimeProvider.overrideWithValue(appState.runTime),
        providersProvider.overrideWithValue(appState.providers),
        localIpProvider.overrideWithValue(appState.localIp),
        requestsProvider.overrideWithValue(appState.requests),
        versionProvider.overrideWithValue(appState.version),
        logsProvider.overrideWithValue(appState.logs),
        trafficsProvider.overrideWithValue(appState.traffics),
        totalTrafficProvider.overrideWithValue(appState.totalTraffic),
        authorizedTunEnableProvider.overrideWithValue(appState.authorizedTunEnable),
        systemUiOverlayStyleStateProvider.overrideWithValue(SystemUiOverlayStyle{}),
        coreStatusProvider.overrideWithValue(appState.coreStatus),
    };
}

KORVEL_RECORD_DEFINE(SystemUiOverlayStyle)

} // namespace korvel::providers
