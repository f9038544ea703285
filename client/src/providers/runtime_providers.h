#pragma once

// What the client learns while it runs and never stores: the core's status, groups, delays, connections, logs
// and traffic, the run time, the window's size and layout class, the network facts and a few screen flags.
// Every entry lives as long as the container except the families marked otherwise. At start-up
// buildAppStateOverrides seeds them from the AppState that start-up builds.

#include "base/enumeration.h"
#include "util/fixed_list.h"
#include "models/app_state.h"
#include "models/core_records.h"
#include "models/shared_records.h"
#include "providers/loading.h"
#include "providers/network_detection.h"
#include "state/container.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace korvel::providers {

// Whether the client may read the Wi-Fi name; nothing grants it on this platform.
KORVEL_ENUM(WifiSsidPermission, granted, denied)

// The colours of the system bars; no writer on this platform.
struct SystemUiOverlayStyle {
    std::optional<qint64> statusBarColor;
    std::optional<qint64> systemNavigationBarColor;
};
KORVEL_RECORD(SystemUiOverlayStyle, KORVEL_FIELD(statusBarColor), KORVEL_FIELD(systemNavigationBarColor))

using state::ValueProvider;

// A counter whose add() gives the value before the step.
class Counter : public state::Notifier<qint64> {
public:
    qint64 build(state::Ref&) override { return 0; }
    qint64 add();
};

// The in-app log, the newest 1000 lines.
class Logs : public state::Notifier<FixedList<Log>> {
public:
    FixedList<Log> build(state::Ref&) override { return FixedList<Log>(AppState::maxLogs); }
    // Masks the payload (it may come from anywhere) and appends the line.
    void addLog(const Log& log);
};

// The newest 30 traffic samples.
class Traffics : public state::Notifier<FixedList<Traffic>> {
public:
    FixedList<Traffic> build(state::Ref&) override { return FixedList<Traffic>(AppState::maxTraffics); }
    // A sample equal to the newest one is dropped, so an idle connection tells nobody.
    void addTraffic(const Traffic& traffic);
    void clear();
};

// The measured delays: test URL to (proxy name to milliseconds, none while testing).
class DelayDataSource : public state::Notifier<DelayMap> {
public:
    DelayMap build(state::Ref&) override { return {}; }
    // Stores the delay as measured.
    void setDelay(const Delay& delay);
};

// The core's proxy and rule providers.
class Providers : public state::Notifier<QList<ExternalProvider>> {
public:
    QList<ExternalProvider> build(state::Ref&) override { return {}; }
    // Replaces the provider of the same name; an unknown name, or none, changes nothing.
    void setProvider(const std::optional<ExternalProvider>& provider);
};

extern const ValueProvider<bool> initProvider;
extern const ValueProvider<bool> backBlockProvider;
extern const ValueProvider<PageLabel> currentPageLabelProvider;
// A sheet, dialog or page stands over the dashboard: its animations cannot be seen.
extern const ValueProvider<bool> dashboardCoveredProvider;
extern const ValueProvider<QList<Package>> packagesProvider;
extern const state::NotifierProvider<Counter> sortNumProvider;
extern const ValueProvider<Size> viewSizeProvider;
extern const ValueProvider<double> sideWidthProvider;
extern const state::NotifierProvider<DelayDataSource> delayDataSourceProvider;
extern const ValueProvider<QList<Group>> groupsProvider;
extern const ValueProvider<Brightness> systemBrightnessProvider;
// Milliseconds of the current run; none while not running.
extern const ValueProvider<std::optional<qint64>> runTimeProvider;
extern const state::NotifierProvider<Providers> providersProvider;
// None while it is being refreshed.
extern const ValueProvider<std::optional<QString>> localIpProvider;
extern const ValueProvider<FixedList<TrackerInfo>> requestsProvider;
// The Windows major version.
extern const ValueProvider<qint64> versionProvider;
extern const state::NotifierProvider<Logs> logsProvider;
extern const state::NotifierProvider<Traffics> trafficsProvider;
extern const ValueProvider<Traffic> totalTrafficProvider;
extern const ValueProvider<TunAuthorizationState> authorizedTunEnableProvider;
extern const ValueProvider<SystemUiOverlayStyle> systemUiOverlayStyleStateProvider;
extern const ValueProvider<CoreStatus> coreStatusProvider;
// An increase asks for a new public-address check.
extern const state::NotifierProvider<Counter> checkIpNumProvider;
extern const state::NotifierProvider<NetworkDetection> networkDetectionProvider;
// The current Wi-Fi name; none when not on Wi-Fi.
extern const ValueProvider<std::optional<QString>> currentSSIDProvider;
extern const ValueProvider<WifiSsidPermission> locationPermissionsProvider;

// Per loading indicator; kept while unwatched.
extern const state::Family<LoadingTag, state::NotifierProvider<Loading>> loadingProvider;
// Per search field: the search text.
extern const state::Family<QueryTag, ValueProvider<QString>> queryProvider;
// Per text id: the selected items.
extern const state::Family<QString, ValueProvider<Set<QString>>> itemsProvider;
// Per text id: the selected item, none when nothing is selected.
extern const state::Family<QString, ValueProvider<QVariant>> selectedItemProvider;
// Per text id (a profile's or a geo resource's updating key): an update runs.
extern const state::Family<QString, ValueProvider<bool>> isUpdatingProvider;

extern const state::Provider<double> viewWidthProvider;
// Mobile up to 600 wide, laptop up to 840, desktop above.
extern const state::Provider<ViewMode> viewModeProvider;
extern const state::Provider<bool> isMobileViewProvider;

// The runtime notifiers starting with the values of the start-up snapshot, in the order of the list above up to
// the core status; the overlay style takes its default.
QList<state::Override> buildAppStateOverrides(const AppState& appState);

} // namespace korvel::providers
