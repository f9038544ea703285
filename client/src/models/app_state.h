#pragma once

// The client's run-time state records: the seed of the run-time notifiers (AppState), the facts the core's
// configuration depends on (SetupState), the inputs and outputs of background tasks, and the view states the
// state container derives. None of them has a JSON form.

#include "base/record.h"
#include "util/fixed_list.h"
#include "enum/config_enum.h"
#include "enum/enum.h"
#include "models/callback.h"
#include "models/clash_config.h"
#include "models/core_records.h"
#include "models/profile.h"
#include "models/rule.h"
#include "models/shared_records.h"

#include <chrono>

class QWidget;

namespace korvel {

// Test URL to (proxy name to delay in milliseconds, none when unknown).
using DelayMap = Map<QString, Map<QString, std::optional<qint64>>>;

KORVEL_ENUM(Brightness, light, dark)

struct Size {
    double width = 0.0;
    double height = 0.0;
};
KORVEL_RECORD(Size, KORVEL_FIELD(width), KORVEL_FIELD(height))

// The initial values of the run-time notifiers, built once at start-up.
struct AppState {
    static constexpr qsizetype maxRequests = 1000;
    static constexpr qsizetype maxLogs = 1000;
    static constexpr qsizetype maxTraffics = 30;

    // The core is connected and the start-up status applied.
    bool init = false;
    bool backBlock = false;
    PageLabel currentPageLabel = PageLabel::dashboard;
    QList<Package> packages;
    // The groups are rebuilt and sorted again when it changes.
    qint64 sortNum = 0;
    Size viewSize;
    double sideWidth = 0.0;
    DelayMap delayMap;
    QList<Group> groups;
    Brightness systemBrightness = Brightness::light;
    // Run time of the proxy run; none while stopped.
    std::optional<qint64> runTime;
    QList<ExternalProvider> providers;
    std::optional<QString> localIp;
    FixedList<TrackerInfo> requests{maxRequests};
    // The Windows build number.
    qint64 version = 0;
    FixedList<Log> logs{maxLogs};
    FixedList<Traffic> traffics{maxTraffics};
    Traffic totalTraffic;
    TunAuthorizationState authorizedTunEnable = TunAuthorizationState::none;
    CoreStatus coreStatus = CoreStatus::connecting;
};
KORVEL_RECORD(AppState, KORVEL_FIELD(init), KORVEL_FIELD(backBlock), KORVEL_FIELD(currentPageLabel),
              KORVEL_FIELD(packages), KORVEL_FIELD(sortNum), KORVEL_FIELD(viewSize), KORVEL_FIELD(sideWidth),
              KORVEL_FIELD(delayMap), KORVEL_FIELD(groups), KORVEL_FIELD(systemBrightness), KORVEL_FIELD(runTime),
              KORVEL_FIELD(providers), KORVEL_FIELD(localIp), KORVEL_FIELD(requests).noJson(), KORVEL_FIELD(version),
              KORVEL_FIELD(logs).noJson(), KORVEL_FIELD(traffics).noJson(), KORVEL_FIELD(totalTraffic),
              KORVEL_FIELD(authorizedTunEnable), KORVEL_FIELD(coreStatus))

// The facts the configuration the core runs depends on, for the current profile.
struct SetupState {
    std::optional<qint64> profileId;
    // Milliseconds since the epoch.
    std::optional<qint64> profileLastUpdateDate;
    OverwriteType overwriteType = OverwriteType::standard;
    // The profile's own rules and groups (custom), its added rules (standard), its script (script).
    QList<Rule> rules;
    QList<ProxyGroup> proxyGroups;
    QList<Rule> addedRules;
    std::optional<Script> script;
    bool overrideDns = false;
    Dns dns;

    // Whether the core must be given a new configuration, against the state of the last one it was given
    // (none before the first: then only a forced apply does anything).
    bool needSetup(const std::optional<SetupState>& last) const;
};
KORVEL_RECORD(SetupState, KORVEL_FIELD(profileId), KORVEL_FIELD(profileLastUpdateDate), KORVEL_FIELD(overwriteType),
              KORVEL_FIELD(rules), KORVEL_FIELD(proxyGroups), KORVEL_FIELD(addedRules), KORVEL_FIELD(script),
              KORVEL_FIELD(overrideDns), KORVEL_FIELD(dns))

// The input of the real profile builder.
struct MakeRealProfileState {
    QString profilesPath;
    qint64 profileId = 0;
    // The profile's configuration after the override script and the landing proxy (an object).
    Json rawConfig;
    // The user's core configuration with the effective TUN section.
    ClashConfig realPatchConfig;
    bool overrideDns = false;
    bool appendSystemDns = false;
    QList<ProxyGroup> proxyGroups;
    QList<Rule> rules;
    QList<Rule> addedRules;
    // The subscription User-Agent.
    QString defaultUA;
};
KORVEL_RECORD(MakeRealProfileState, KORVEL_FIELD(profilesPath), KORVEL_FIELD(profileId), KORVEL_FIELD(rawConfig),
              KORVEL_FIELD(realPatchConfig), KORVEL_FIELD(overrideDns), KORVEL_FIELD(appendSystemDns),
              KORVEL_FIELD(proxyGroups), KORVEL_FIELD(rules), KORVEL_FIELD(addedRules), KORVEL_FIELD(defaultUA))

// What the migration of older data takes over.
struct MigrationData {
    // The converted configuration document (an object), or null.
    Json configMap;
    QList<Rule> rules;
    QList<Script> scripts;
    QList<Profile> profiles;
    QList<ProfileRuleLink> links;
    // The migration never fills it.
    QList<ProxyGroup> proxyGroups;
};
KORVEL_RECORD(MigrationData, KORVEL_FIELD(configMap), KORVEL_FIELD(rules), KORVEL_FIELD(scripts),
              KORVEL_FIELD(profiles), KORVEL_FIELD(links), KORVEL_FIELD(proxyGroups))

// The input of the group-building task.
struct ComputeGroupsState {
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    DelayMap delayMap;
    // Group name to the proxy chosen in it, of the current profile.
    Map<QString, QString> selectedMap;
    QString defaultTestUrl;
};
KORVEL_RECORD(ComputeGroupsState, KORVEL_FIELD(proxiesData), KORVEL_FIELD(sortType), KORVEL_FIELD(delayMap),
              KORVEL_FIELD(selectedMap), KORVEL_FIELD(defaultTestUrl))

// Where the resolution of nested group selections has got to.
struct SelectedProxyState {
    QString proxyName;
    bool group = false;
    // The test URL of the last group passed through.
    std::optional<QString> testUrl;
};
KORVEL_RECORD(SelectedProxyState, KORVEL_FIELD(proxyName), KORVEL_FIELD(group), KORVEL_FIELD(testUrl))

// ---- view states ----------------------------------------------------------------------------------------------

struct ProxyState {
    // The proxy run is on (false while suspended).
    bool isStart = false;
    bool systemProxy = false;
    QList<QString> bypassDomain;
    qint64 port = 0;
};
KORVEL_RECORD(ProxyState, KORVEL_FIELD(isStart), KORVEL_FIELD(systemProxy), KORVEL_FIELD(bypassDomain),
              KORVEL_FIELD(port))

struct TrayState {
    Mode mode = Mode::rule;
    qint64 port = 0;
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;
    std::optional<QString> locale;
    Brightness brightness = Brightness::light;
    QList<Group> groups;
    Map<QString, QString> selectedMap;
    bool showTrayTitle = false;
};
KORVEL_RECORD(TrayState, KORVEL_FIELD(mode), KORVEL_FIELD(port), KORVEL_FIELD(autoLaunch), KORVEL_FIELD(systemProxy),
              KORVEL_FIELD(tunEnable), KORVEL_FIELD(isStart), KORVEL_FIELD(locale), KORVEL_FIELD(brightness),
              KORVEL_FIELD(groups), KORVEL_FIELD(selectedMap), KORVEL_FIELD(showTrayTitle))

struct NavigationState {
    PageLabel pageLabel = PageLabel::dashboard;
    QList<NavigationItem> navigationItems;
    ViewMode viewMode = ViewMode::desktop;
    std::optional<QString> locale;

    // The position of the last item showing pageLabel; 0 when none does.
    qint64 currentIndex() const;
};
KORVEL_RECORD(NavigationState, KORVEL_FIELD(pageLabel), KORVEL_FIELD(navigationItems), KORVEL_FIELD(viewMode),
              KORVEL_FIELD(locale))

struct NavigationItemsState {
    QList<NavigationItem> value;
};
KORVEL_RECORD(NavigationItemsState, KORVEL_FIELD(value))

struct GroupsState {
    QList<Group> value;
};
KORVEL_RECORD(GroupsState, KORVEL_FIELD(value))

struct DashboardState {
    // The dashboard's cards in order.
    QList<DashboardWidget> dashboardWidgets;
    double contentWidth = 0.0;
};
KORVEL_RECORD(DashboardState, KORVEL_FIELD(dashboardWidgets), KORVEL_FIELD(contentWidth))

struct ProxiesTabState {
    // The groups shown as tabs, after the proxies view's search filter.
    QList<Group> groups;
    std::optional<QString> currentGroupName;
    ProxyCardType proxyCardType = ProxyCardType::expand;
    qint64 columns = 0;
};
KORVEL_RECORD(ProxiesTabState, KORVEL_FIELD(groups), KORVEL_FIELD(currentGroupName), KORVEL_FIELD(proxyCardType),
              KORVEL_FIELD(columns))

struct MoreToolsSelectorState {
    QList<NavigationItem> navigationItems;
};
KORVEL_RECORD(MoreToolsSelectorState, KORVEL_FIELD(navigationItems))

struct NetworkDetectionState {
    // A public-IP check is running.
    bool isLoading = false;
    std::optional<IpInfo> ipInfo;
};
KORVEL_RECORD(NetworkDetectionState, KORVEL_FIELD(isLoading), KORVEL_FIELD(ipInfo))

// ---- scaffold and status ------------------------------------------------------------------------------------

struct AppBarSearchState {
    Callback<void(const QString& query)> onSearch;
    // The scaffold adds a search button to the title bar.
    bool autoAddSearch = false;
    // None while not searching; "" once the search button is pressed, then the text typed.
    std::optional<QString> query;
};
KORVEL_RECORD(AppBarSearchState, KORVEL_FIELD(onSearch).noJson(), KORVEL_FIELD(autoAddSearch), KORVEL_FIELD(query))

struct AppBarState {
    // Builders of the title bar's action widgets.
    QList<Callback<QWidget*(QWidget* parent)>> actions;
    // None on pages without search.
    std::optional<AppBarSearchState> searchState;
};
KORVEL_RECORD(AppBarState, KORVEL_FIELD(actions).noJson(), KORVEL_FIELD(searchState))

// The button of a status message: pressing it dismisses the message and runs the action.
struct MessageActionState {
    QString actionText;
    Callback<void()> action;
};
KORVEL_RECORD(MessageActionState, KORVEL_FIELD(actionText), KORVEL_FIELD(action).noJson())

// A transient message of the status area.
struct CommonMessage {
    // A random version-4 UUID.
    QString id;
    QString text;
    std::chrono::microseconds duration = std::chrono::seconds(3);
    std::optional<MessageActionState> actionState;
};
KORVEL_RECORD(CommonMessage, KORVEL_FIELD(id), KORVEL_FIELD(text), KORVEL_FIELD(duration), KORVEL_FIELD(actionState))

} // namespace korvel
