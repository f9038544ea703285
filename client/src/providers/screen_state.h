#pragma once

// What the screens and the desktop integration lay out and paint from: the navigation, the content geometry,
// the dashboard, the window focus, the colours and the tray menu's inputs. All derived and discarded once
// unwatched, except the window focus notifier.

#include "material/scheme.h"
#include "models/app_state.h"
#include "models/vm.h"
#include "state/container.h"

#include <QList>

#include <functional>
#include <optional>

namespace korvel::providers {

// The seven top-level pages with the layouts each is offered in (the navigation library's list, with the page
// views of the shell), from the logs switch and whether the More and the store pages exist. Kept alive; reading
// it fails until one is given.
using NavigationItemsSource = std::function<QList<NavigationItem>(bool openLogs, bool hasMore, bool hasStore)>;
extern const state::Provider<NavigationItemsSource> navigationItemsSourceProvider;
// The system's accent colour read at start-up (ARGB). Kept alive; reading it fails until one is given.
extern const state::Provider<qint64> accentColorProvider;

// Whether the client's window is in the foreground; true at first.
class DesktopWindowFocused : public state::Notifier<bool> {
public:
    bool build(state::Ref&) override { return true; }
    void setFocused(bool focused);
};
extern const state::NotifierProvider<DesktopWindowFocused> desktopWindowFocusedProvider;

// The argument of genColorSchemeProvider: an explicit seed, else the effective primary colour (unless
// ignoreConfig), else the accent colour.
struct ColorSchemeQuery {
    Brightness brightness = Brightness::light;
    std::optional<qint64> color;
    bool ignoreConfig = false;
};
KORVEL_RECORD(ColorSchemeQuery, KORVEL_FIELD(brightness), KORVEL_FIELD(color), KORVEL_FIELD(ignoreConfig))

extern const state::Provider<NavigationItemsState> navigationItemsStateProvider;
// The pages of the current layout: desktop above 600 wide, mobile otherwise.
extern const state::Provider<NavigationItemsState> currentNavigationItemsStateProvider;
extern const state::Provider<NavigationState> navigationStateProvider;
extern const state::Provider<MoreToolsSelectorState> moreToolsSelectorStateProvider;
// The view width less the sidebar; may be negative.
extern const state::Provider<double> contentWidthProvider;
extern const state::Provider<double> overlayTopOffsetProvider;
extern const state::Provider<DashboardState> dashboardStateProvider;
// A valid subscription, groups, or the account's subscription profile with a URL.
extern const state::Provider<bool> dashboardCanConnectProvider;
// The dashboard is the page shown in a focused window.
extern const state::Provider<bool> dashboardUiActiveProvider;
// Started, the check counter, and whether the dashboard shows the network check.
extern const state::Provider<VM3<bool, qint64, bool>> checkIpProvider;
extern const state::Provider<std::optional<qint64>> effectivePrimaryColorProvider;
extern const state::Family<ColorSchemeQuery, state::Provider<material::Scheme>> genColorSchemeProvider;
extern const state::Provider<TrayState> trayStateProvider;

} // namespace korvel::providers
