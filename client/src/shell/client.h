#pragma once

// The running client, composed in the order it comes up: the application's theme, the single-instance gate, the
// application's services, the native bridge, the platform probe, the global state and its container, then the
// user interface. A failure in any of these replaces the whole user interface by the start-up error screen.
// main() makes one and runs the event loop; tests make their own over a temporary home.

#include "app/application.h"
#include "shell/window_position.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::platform {
class AutoLaunch;
class SingleInstanceGate;
} // namespace korvel::platform

namespace korvel::app {
class Startup;
}

namespace korvel::l10n {
class Localization;
}

namespace korvel::ui {
class AppTheme;
}

namespace korvel::shell {

class ClientServices;
class InitErrorScreen;
class Shell;
class TrayHost;

struct ClientOptions {
    app::ApplicationOptions application;
    QStringList arguments;
    // The activation channel's name; a test gives its own so it cannot meet a running client.
    QString instanceName = QStringLiteral("Korvel");
    // Readies the native bridge; the core's own bridge when empty.
    std::function<void()> initBridge;
    // The tray icon (not owned); the system tray when none.
    TrayHost* trayHost = nullptr;
    std::function<QList<DisplayInfo>()> displays;
    std::function<QPoint()> cursor;
    // The process's termination signals run the exit sequence.
    bool watchTermination = false;
};

enum class ClientState { running, secondInstance, failed };

class Client {
public:
    explicit Client(ClientOptions options);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    ClientState state() const { return _state; }
    // Set when state() is failed.
    InitErrorScreen* errorScreen() const { return _errorScreen.get(); }
    // Set while running.
    app::Application* application() const { return _application.get(); }
    Shell* shell() const { return _shell.get(); }
    platform::SingleInstanceGate* gate() const { return _gate.get(); }

private:
    void start(ClientOptions& options);
    void fail(const QString& error, const QString& where);

    ClientState _state = ClientState::running;
    // The languages' state and the application's theme, installed while the client lives; first made, last gone.
    // The gate's failure and the start-up error screen are written before the application (which installs its
    // own languages' state over this one) exists, or after it has gone.
    const std::unique_ptr<l10n::Localization> _localization;
    const std::unique_ptr<ui::AppTheme> _theme;
    std::unique_ptr<platform::SingleInstanceGate> _gate;
    std::unique_ptr<app::Application> _application;
    std::unique_ptr<platform::AutoLaunch> _autoLaunch;
    // The actions and the panel wiring: the screens use them, so they outlive the shell.
    std::unique_ptr<ClientServices> _services;
    std::unique_ptr<app::Startup> _startup;
    std::unique_ptr<Shell> _shell;
    std::unique_ptr<InitErrorScreen> _errorScreen;
};

} // namespace korvel::shell
