/*
 * Combines settings, remote configuration and runtime entries into the values the screens and the
 * tray draw from. Navigation runs in steps: a source function gives the full page list, the list
 * is narrowed to the current width, and the result is joined with the page, view mode and locale.
 * The view width also feeds the content width and through it the dashboard. Colours start from a
 * seed, looked for in a fixed order, and end as a scheme. The page source and the accent colour
 * have no value here and throw when computed, so the container must be given both.
 */
#include "providers/screen_state.h"

#include "models/constants.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"

#include <algorithm>
#include <cmath>

namespace korvel::providers {
namespace {

// Must equal the mobile limit in viewModeProvider; otherwise a width between the two would pair
// the layout of one mode with the pages of the other.
constexpr double kMobileWidth = 600.0;
// Below the window's own title bar.
constexpr double kOverlayTopOffset = 96.0;

// Never returns. The result type is there so that the calling lambdas yield the type their
// provider holds.
template <class T>
T notGiven(const char* what)
{
    throw StateError(QStringLiteral("The state container was given no ") + QLatin1String(what));
}

// Keeps the order of the source list. An item may carry several modes and so pass for more than
// one of them.
QList<NavigationItem> itemsWithMode(const QList<NavigationItem>& items, NavigationItemMode mode)
{
    QList<NavigationItem> out;
    std::copy_if(items.begin(), items.end(), std::back_inserter(out),
                 [mode](const NavigationItem& item) { return item.modes.contains(mode); });
    return out;
}

// Converts by position, so a variant added or moved in just one of the two enumerations would
// silently select a different scheme.
material::Variant variantOf(ColorSchemeVariant variant)
{
    // Both list the variants in the same order.
    return static_cast<material::Variant>(static_cast<int>(variant));
}

} // namespace

const state::Provider<NavigationItemsSource> navigationItemsSourceProvider{
    "navigationItemsSourceProvider",
    [](state::Ref&) { return notGiven<NavigationItemsSource>("navigation item source"); }, state::Lifetime::keepAlive};

const state::Provider<qint64> accentColorProvider{
    "accentColorProvider", [](state::Ref&) { return notGiven<qint64>("accent colour"); }, state::Lifetime::keepAlive};

// A repeated report of the same focus stops here, so watchers hear only of real changes.
void DesktopWindowFocused::setFocused(bool focused)
{
    if (state() != focused) {
        setState(focused);
    }
}

const state::NotifierProvider<DesktopWindowFocused> desktopWindowFocusedProvider{"desktopWindowFocusedProvider"};

const state::Provider<NavigationItemsState> navigationItemsStateProvider{
    "navigationItemsStateProvider", [](state::Ref& ref) {
        const bool openLogs =
            ref.watch(appSettingProvider, [](const AppSettingProps& props) { return props.openLogs; });
        // Reduces the configuration to two flags, in the order hasMore, hasStore, so a change
        // elsewhere in it does not rebuild the page list. Without a configuration the flags are
        // false for More and true for the store.
        const auto remote = ref.watch(remoteConfigProvider, [](const std::optional<RemoteConfig>& config) {
            if (!config) {
                return VM2<bool, bool>{false, true};
            }
            // A carousel item counts only with an image: without links, two items lacking images
            // leave the More flag false, and one with an image makes it true.
            const bool carousel = std::any_of(config->carouselItems.begin(), config->carouselItems.end(),
                                              [](const Carousel& item) { return !item.imageUrl.isEmpty(); });
            return VM2<bool, bool>{!config->moreLinksSource.isEmpty() || carousel, config->storeSwitch != 0};
        });
        // Read, not watched: the logs switch and the two flags above cause a rebuild, the source
        // itself does not.
        const NavigationItemsSource source = ref.read(navigationItemsSourceProvider);
        return NavigationItemsState{source(openLogs, remote.a, remote.b)};
    }};

const state::Provider<NavigationItemsState> currentNavigationItemsStateProvider{
    "currentNavigationItemsStateProvider", [](state::Ref& ref) {
        const double width = ref.watch(viewWidthProvider);
        // A width that is no number counts as wide.
        const bool mobile = width <= kMobileWidth;
        // Laptop and desktop widths share one set of pages: 600 gives the mobile pages, 601 and
        // 900 both give the desktop ones.
        const NavigationItemMode mode = mobile ? NavigationItemMode::mobile : NavigationItemMode::desktop;
        return NavigationItemsState{itemsWithMode(ref.watch(navigationItemsStateProvider).value, mode)};
    }};

const state::Provider<NavigationState> navigationStateProvider{
    "navigationStateProvider", [](state::Ref& ref) {
        NavigationState out;
        out.pageLabel = ref.watch(currentPageLabelProvider);
        out.navigationItems = ref.watch(currentNavigationItemsStateProvider).value;
        out.viewMode = ref.watch(viewModeProvider);
        out.locale = ref.watch(appSettingProvider, [](const AppSettingProps& props) { return props.locale; });
        return out;
    }};

const state::Provider<MoreToolsSelectorState> moreToolsSelectorStateProvider{
    "moreToolsSelectorStateProvider", [](state::Ref& ref) {
        const bool mobile = ref.watch(viewModeProvider) == ViewMode::mobile;
        QList<NavigationItem> out;
        // Goes over the full list, because the current one has already lost the items that carry
        // only the more mode. In wider layouts an item that also has the desktop mode is left out,
        // as the navigation offers it there. So an item with more and desktop appears on mobile
        // only, and one with just more appears in every layout.
        for (const NavigationItem& item : ref.watch(navigationItemsStateProvider).value) {
            if (item.modes.contains(NavigationItemMode::more)
                && (mobile || !item.modes.contains(NavigationItemMode::desktop))) {
                out.append(item);
            }
        }
        return MoreToolsSelectorState{out};
    }};

// A view of 1000 with a sidebar of 200 gives 800. Nothing is clamped, so a view still at 0 with
// that sidebar gives -200.
const state::Provider<double> contentWidthProvider{"contentWidthProvider", [](state::Ref& ref) {
                                                       return ref.watch(viewWidthProvider)
                                                              - ref.watch(sideWidthProvider);
                                                   }};

const state::Provider<double> overlayTopOffsetProvider{"overlayTopOffsetProvider", [](state::Ref& ref) {
                                                           ref.watch(isMobileViewProvider);
                                                           ref.watch(versionProvider);
                                                           return kOverlayTopOffset;
                                                       }};

const state::Provider<DashboardState> dashboardStateProvider{
    "dashboardStateProvider", [](state::Ref& ref) {
        return DashboardState{
            ref.watch(appSettingProvider, [](const AppSettingProps& props) { return props.dashboardWidgets; }),
            ref.watch(contentWidthProvider)};
    }};

// The first condition that holds decides, and the later ones are then not reached. That loses no
// update, because they cannot change a result that is already true; once the deciding condition
// fails, the rebuild goes on to them.
const state::Provider<bool> dashboardCanConnectProvider{
    "dashboardCanConnectProvider", [](state::Ref& ref) {
        if (ref.watch(subscriptionStatusProvider, [](const SubscriptionStatus& status) { return status.isValid; })) {
            return true;
        }
        if (ref.watch(groupsProvider, [](const QList<Group>& groups) { return !groups.isEmpty(); })) {
            return true;
        }
        // Both parts are needed: the account's profile without a URL does not count, nor does
        // another profile that has one.
        return ref.watch(profilesProvider, [](const QList<Profile>& profiles) {
            return std::any_of(profiles.begin(), profiles.end(), [](const Profile& profile) {
                return profile.id == Profile::accountProfileId && !profile.url.isEmpty();
            });
        });
    }};

const state::Provider<bool> dashboardUiActiveProvider{
    "dashboardUiActiveProvider", [](state::Ref& ref) {
        if (!ref.watch(desktopWindowFocusedProvider) || ref.watch(dashboardCoveredProvider)) {
            return false;
        }
        return ref.watch(currentPageLabelProvider) == PageLabel::dashboard;
    }};

const state::Provider<VM3<bool, qint64, bool>> checkIpProvider{
    "checkIpProvider", [](state::Ref& ref) {
        // The dashboard state also carries the content width. Taking just this yes or no from it
        // keeps a window resize from looking like a reason for a new address check.
        return VM3<bool, qint64, bool>{ref.watch(initProvider), ref.watch(checkIpNumProvider),
                                       ref.watch(dashboardStateProvider, [](const DashboardState& dashboard) {
                                           return dashboard.dashboardWidgets.contains(
                                               DashboardWidget::networkDetection);
                                       })};
    }};

const state::Provider<std::optional<qint64>> effectivePrimaryColorProvider{
    "effectivePrimaryColorProvider", [](state::Ref& ref) {
        const ThemeProps& theme = ref.watch(themeSettingProvider);
        // No configuration passes none, a present one passes its brand colour as it stands;
        // weighing it against the theme is left to resolveEffectivePrimaryColor.
        const std::optional<QString> remote =
            ref.watch(remoteConfigProvider, [](const std::optional<RemoteConfig>& config) -> std::optional<QString> {
                return config ? std::optional<QString>(config->brandColor) : std::nullopt;
            });
        return resolveEffectivePrimaryColor(remote, theme);
    }};

const state::Family<ColorSchemeQuery, state::Provider<material::Scheme>> genColorSchemeProvider{
    "genColorSchemeProvider", [](state::Ref& ref, ColorSchemeQuery query) {
        const ColorSchemeVariant variant =
            ref.watch(themeSettingProvider, [](const ThemeProps& theme) { return theme.schemeVariant; });
        std::optional<qint64> seed = query.color;
        // The optional is tested, not the number, so an explicit colour of 0 still counts as a
        // seed. With an explicit colour or ignoreConfig the effective colour is not watched, and
        // its changes do not rebuild this scheme.
        if (!seed && !query.ignoreConfig) {
            seed = ref.watch(effectivePrimaryColorProvider);
        }
        if (!seed) {
            // Reached only when nothing above gave a seed, so a query with its own colour works
            // even before an accent colour is given. After this line seed holds a value, because
            // the read either returns one or throws.
            seed = ref.read(accentColorProvider);
        }
        return material::schemeFromSeed(static_cast<material::Argb>(*seed), variantOf(variant),
                                        query.brightness == Brightness::dark);
    }};

const state::Provider<TrayState> trayStateProvider{
    "trayStateProvider", [](state::Ref& ref) {
        TrayState out;
        out.isStart = ref.watch(isStartProvider);
        out.systemProxy =
            ref.watch(networkSettingProvider, [](const NetworkProps& props) { return props.systemProxy; });
        // Picks the three fields the tray needs, so other changes to the core configuration leave
        // its state alone. The members a, b and c follow the order in the braces: mode, port, tun
        // switch.
        const auto core = ref.watch(patchClashConfigProvider, [](const ClashConfig& config) {
            return VM3<Mode, qint64, bool>{config.mode, config.mixedPort, config.tun.enable};
        });
        out.mode = core.a;
        out.port = core.b;
        out.tunEnable = core.c;
        const auto app = ref.watch(appSettingProvider, [](const AppSettingProps& props) {
            return VM3<bool, std::optional<QString>, bool>{props.autoLaunch, props.locale, props.showTrayTitle};
        });
        out.autoLaunch = app.a;
        out.locale = app.b;
        out.showTrayTitle = app.c;
        // These groups come with their current choices blanked, which is why selectedMap is filled
        // separately below; the tray needs both to mark the chosen proxy of a group.
        out.groups = ref.watch(currentGroupsStateProvider).value;
        out.brightness = ref.watch(systemBrightnessProvider);
        out.selectedMap = ref.watch(selectedMapProvider);
        return out;
    }};

KORVEL_RECORD_DEFINE(ColorSchemeQuery)

} // namespace korvel::providers
