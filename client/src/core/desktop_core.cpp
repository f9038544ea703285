/*
 * Builds the desktop core's object graph and connects its parts. The options turn paths and the
 * port guard into callbacks for the helper client, and makeLifecycle turns the bridge and that
 * client into factories for the controller. Several callbacks hold references, so the order of the
 * members in DesktopCore decides whether those references stay valid.
 */
#include "core/desktop_core.h"

#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/desktop/core_manifest.h"
#include "core/desktop/core_session.h"
#include "core/desktop/direct_core_launcher.h"
#include "core/desktop/helper_host.h"
#include "core/desktop/ipc_core_transport.h"
#include "core/desktop/windows_helper_client.h"
#include "core/desktop/windows_helper_launcher.h"
#include "plugins/vyre_api/vyre_api.h"

namespace korvel::core {
namespace {

// The callbacks copy paths but refer to guard, so guard must outlive every client made from these
// options.
WindowsHelperClient::Options helperOptions(const AppPath& paths, HelperPortGuard& guard, HelperOverrides overrides)
{
    WindowsHelperClient::Options options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(overrides.port.value_or(kHelperPort));
    if (overrides.receiveTimeoutMs) {
        options.receiveTimeoutMs = *overrides.receiveTimeoutMs;
    }
    options.helperPath = [paths] { return paths.helperPath(); };
    // The manifest is read when the client calls this, not while the options are built.
    options.readCoreSha256 = [paths] {
        return CoreManifest::readCoreSha256(CoreManifest::pathIn(paths.executableDirPath()));
    };
    options.listenerIsInstalledHelper = [&guard] { return guard.isInstalledHelperListening(); };
    // A given check replaces the guard's entirely; the two are not combined.
    if (overrides.listenerCheck) {
        options.listenerIsInstalledHelper = std::move(overrides.listenerCheck);
    }
    return options;
}

std::unique_ptr<DesktopCoreLifecycle> makeLifecycle(const AppPath& paths, plugins::VyreApi& bridge,
                                                    WindowsHelperClient& helper)
{
    const QString pipeName = windowsPipeName();
    auto direct = std::make_shared<DirectCoreLauncher>(paths.corePath());
    auto viaHelper = std::make_shared<WindowsHelperLauncher>(helper);
    // The lambda calls readiness() with its default arguments and keeps a reference to helper,
    // which must outlive the resolver.
    auto resolver =
        std::make_shared<WindowsHelperLauncherResolver>(direct, viaHelper, [&helper] { return helper.readiness(); });
    auto transports = [pipeName, &bridge] { return std::make_unique<IPCCoreTransport>(pipeName, bridge); };
    // Holding the resolver by shared pointer keeps it and both launchers alive as long as the
    // lifecycle keeps this factory.
    auto launchers = [resolver] { return resolver->resolve(); };
    return std::make_unique<DesktopCoreLifecycle>(transports, launchers);
}

} // namespace

DesktopCore::DesktopCore(const AppPath& paths, Clock& clock, HelperOverrides helper)
    : _paths(paths),
      _bridge(std::make_unique<plugins::VyreApi>()),
      _helperHost(platformHelperHost(_paths.helperPath())),
      _helperGuard(std::make_unique<HelperPortGuard>(*_helperHost, helper.port.value_or(kHelperPort))),
      _helperClient(
          std::make_unique<WindowsHelperClient>(helperOptions(_paths, *_helperGuard, std::move(helper)), clock)),
      _events(std::make_unique<CoreEventManager>()),
      _controller(
          std::make_unique<CoreController>(makeLifecycle(_paths, *_bridge, *_helperClient), *_events, _paths, clock))
{
}

// Defined here because the header only forward-declares the member types, and unique_ptr needs
// them complete to delete them.
DesktopCore::~DesktopCore() = default;

} // namespace korvel::core
