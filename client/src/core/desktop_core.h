#pragma once

// The core control's parts for this process, made in the order they need each other and freed in reverse: the
// pipe bridge, the helper client with its port check, the event hub and the controller. Creating it opens nothing:
// the first start opens the pipe server.

#include "async/clock.h"
#include "util/app_path.h"

#include <functional>
#include <memory>
#include <optional>

namespace korvel::plugins {
class VyreApi;
}

namespace korvel::core {

class CoreController;
class CoreEventManager;
class HelperHost;
class HelperPortGuard;
class WindowsHelperClient;

// What a test that installed its own helper service changes of how the client reaches it; empty: the shipped ways.
struct HelperOverrides {
    // The helper's port (so that runs never share one).
    std::optional<quint16> port;
    // Whether the port is held by the installed service (wine's TCP table names no owner of a service's socket).
    std::function<bool()> listenerCheck;
    // How long a reply may take (a helper under wine answers in about a second).
    std::optional<qint64> receiveTimeoutMs;
};

class DesktopCore {
public:
    // paths: the client's home layout; the core and the helper lie beside the executable.
    DesktopCore(const AppPath& paths, Clock& clock, HelperOverrides helper = {});
    ~DesktopCore();
    DesktopCore(const DesktopCore&) = delete;
    DesktopCore& operator=(const DesktopCore&) = delete;

    plugins::VyreApi& bridge() const { return *_bridge; }
    HelperPortGuard& helperGuard() const { return *_helperGuard; }
    WindowsHelperClient& helperClient() const { return *_helperClient; }
    CoreEventManager& events() const { return *_events; }
    CoreController& controller() const { return *_controller; }

private:
    const AppPath _paths;
    const std::unique_ptr<plugins::VyreApi> _bridge;
    const std::unique_ptr<HelperHost> _helperHost;
    const std::unique_ptr<HelperPortGuard> _helperGuard;
    const std::unique_ptr<WindowsHelperClient> _helperClient;
    const std::unique_ptr<CoreEventManager> _events;
    const std::unique_ptr<CoreController> _controller;
};

} // namespace korvel::core
