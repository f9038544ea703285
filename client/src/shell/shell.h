#pragma once

// The user interface of the running client, composed once over the application: the window with its header, the
// root navigator with the route table, the status messages and dialogs, the tray, and the managers that turn state
// changes and window events into actions (saving the settings, rebuilding the tray, launch at logon, the theme,
// the view size, foreground and background). After its first frame it attaches the global state and starts the
// profile auto-update timer.

#include "async/clock.h"
#include "async/lifetime.h"
#include "pages/screen/screen_context.h"
#include "platform/connectivity_manager.h"
#include "shell/main_window.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::app {
class Application;
class Startup;
} // namespace korvel::app

namespace korvel::actions {
class Actions;
}

namespace korvel::navigation {
class Navigator;
class OverlayDialogService;
class StatusManager;
} // namespace korvel::navigation

namespace korvel::platform {
class AutoLaunch;
class System;
class ProxyManagerState;

} // namespace korvel::platform

namespace korvel::ui {
class SystemAppearance;
}

namespace korvel::shell {

class FramePacing;
class Tray;
class TrayHost;
struct TrayMenuEntry;

struct ShellOptions {
    // The tray icon; a QtTrayHost when none is given. Not owned when given.
    TrayHost* trayHost = nullptr;
    // Launch at logon; none where it does not exist. Not owned.
    platform::AutoLaunch* autoLaunch = nullptr;
    // Whether there is a stored session (the gate's choice between home and login).
    std::function<QCoro::Task<bool>()> hasSession;
    // The displays and pointer the first placement reads; the system's when empty.
    std::function<QList<DisplayInfo>()> displays;
    std::function<QPoint()> cursor;
    // The profile auto-update the timer runs every 1200 s after the first frame; none: no timer.
    std::function<QCoro::Task<>()> autoUpdateProfiles;
    // The profile applied again after the remote configuration's subscription User-Agent changed.
    std::function<void()> applyProfileDebounce;
    // The system's request to end runs the exit sequence (signals here); only the client's own process watches.
    bool watchTermination = false;
    // The action objects the screens call; not owned.
    actions::Actions* actions = nullptr;
    // The system services the screens reach; not owned.
    platform::System* system = nullptr;
    // The sign-out on this device the screens run (log out, password changed).
    std::function<QCoro::Task<>()> clearLocalPanelSession;
};

class Shell : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kProfileAutoUpdateMs = 1200 * 1000;

    Shell(app::Application& application, app::Startup& startup, ShellOptions options = {});
    ~Shell() override;

    MainWindow& mainWindow() const { return *_mainWindow; }
    // When the main window draws.
    const FramePacing* framePacing() const { return _pacing.get(); }
    Window& window() const { return *_window; }
    Tray& tray() const { return *_tray; }
    TrayHost& trayHost() const { return *_trayHost; }
    navigation::Navigator& navigator() const;
    navigation::StatusManager& statusManager() const;
    // The action objects, once they exist; the screens built afterwards get them.
    void setActions(actions::Actions* actions) { _options.actions = actions; }
    void setSystem(platform::System* system) { _options.system = system; }
    void setClearLocalPanelSession(std::function<QCoro::Task<>()> clear)
    {
        _options.clearLocalPanelSession = std::move(clear);
    }
    // The system's brightness now.
    Brightness platformBrightness() const;
    // Opens the login screen with nothing beneath it.
    void openLogin();
    // What every screen is built with (the container exists once start-up has made it).
    screen::ScreenContext screenContext() const;
    // The screens libraries' routes and home-screen pages.
    const QList<screen::Screens>& screens() const { return _screens; }

    // Once the container exists: binds the state, defines the routes, opens "/" and schedules the first frame.
    void start();
    // Logoff or shutdown: the system ends the process soon after, so the exit sequence (system proxy cleared, core
    // stopped) runs to its end before this returns.
    void finishExitBeforeSessionEnds();
    // Places the window from the remembered geometry (start-up's initWindow hook).
    QCoro::Task<> initWindow(WindowProps props);
    // The first-frame hook: attaches the global state, follows the delay-test URL, loads the remote configuration,
    // arms the auto-update.
    QCoro::Task<> firstFrame();
    // A connectivity event (the connection kinds now present): the Wi-Fi name, the local address and, unless only a
    // VPN came or went, a public-address check.
    void connectivityChanged(const QList<platform::ConnectivityKind>& kinds);

signals:
    // The first attachment has finished (or failed).
    void attached();

private:
    void buildContent();
    void bindTray();
    void bindWindowEvents();
    void bindState();
    void applyTheme();
    // The pages made anew (they read their texts as they are built), after a change of language.
    void rebuildPages();
    void onWindowEvent(WindowEvent event);
    void setForeground(bool foreground);
    void armProfileAutoUpdate();
    void handleTrayEntry(const TrayMenuEntry& entry);
    void onRemoteConfigChanged();
    void onLifecycle(Qt::ApplicationState state);
    void bindTestUrl();
    void bindConnectivity();
    static QCoro::Task<> handleCloseEvent(Shell* self);
    static QCoro::Task<> runProfileAutoUpdate(Shell* self);

    app::Application& _application;
    app::Startup& _startup;
    ShellOptions _options;
    const QList<screen::Screens> _screens;
    Clock& _clock;
    std::unique_ptr<TrayHost> _ownTrayHost;
    TrayHost* _trayHost = nullptr;
    std::unique_ptr<Tray> _tray;
    QPointer<navigation::Navigator> _navigator;
    QPointer<navigation::StatusManager> _statusManager;
    std::unique_ptr<navigation::OverlayDialogService> _dialogs;
    std::unique_ptr<MainWindow> _mainWindow;
    std::unique_ptr<Window> _window;
    std::unique_ptr<FramePacing> _pacing;
    std::unique_ptr<TimerHandle> _autoUpdate;
    // Keeps the system proxy in step with the proxy state; its end clears the client's proxy.
    std::unique_ptr<platform::ProxyManagerState> _proxyManager;
    std::unique_ptr<platform::WifiSsidManager> _wifi;
    std::unique_ptr<platform::ConnectivityManager> _connectivity;
    std::unique_ptr<ui::SystemAppearance> _appearance;
    std::optional<QString> _lastSubscriptionUserAgent;
    bool _started = false;
    Lifetime _lifetime;
};

} // namespace korvel::shell
