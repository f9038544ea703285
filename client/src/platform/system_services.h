#pragma once

// The client's services over Windows itself: the Windows version, the authorisation of the core (the privileged
// helper service installed and answering), and starting a program elevated.
//
// The helper is installed elevated only when that is safe: the helper and its folder must be protected from the
// user (otherwise an elevated start runs whatever the user put there), and the helper's port must be free or held
// by the installed helper itself; anything else on the port is reported, never killed.
//
// The shell makes them once, after the core control (which owns the port guard and the helper client):
//   Windows windows(platformElevation(), portGuard, paths.helperPath(),
//                   [&client](auto timeoutMs, bool log) { return client.readiness(timeoutMs, log); });
//   System system(windows, platformDeviceVersion);
// and start-up awaits system.init() for the version that seeds the Version notifier.

#include "base/enumeration.h"
#include "enum/enum.h"
#include "async/clock.h"
#include "async/flight.h"
#include "core/desktop/helper_host.h"
#include "core/desktop/windows_helper_client.h"

#include <QCoroTask>
#include <QString>
#include <QSysInfo>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::platform {

KORVEL_ENUM(WriteProtection, protectedFromUser, writableByUser, unknown)

// What elevation needs of the system.
class Elevation {
public:
    virtual ~Elevation() = default;
    // Starts the program elevated; the system's result code, above 32 on success.
    virtual qint64 runas(const QString& path, const QString& arguments) = 0;
    // Whether only the system and administrators can change the path.
    virtual WriteProtection writeProtection(const QString& path) = 0;
};

// On Windows ShellExecuteW "runas" and the path's owner and access list. Elsewhere a stand-in: the program
// started as it is (33 when it started, 2 otherwise), and a path owned by root that neither group nor others
// may write counts as protected.
std::unique_ptr<Elevation> platformElevation();

class Windows {
public:
    using Readiness =
        std::function<QCoro::Task<core::WindowsHelperReadiness>(std::optional<qint64> timeoutMs, bool logFailure)>;

    static constexpr qint64 kReadyWaitMs = 6'000;
    static constexpr qint64 kReadyPollMs = 1'000;
    static constexpr int kReadyRounds = 6;

    Windows(std::unique_ptr<Elevation> elevation, core::HelperPortGuard& portGuard, QString helperPath,
            Readiness readiness, Clock& clock = Clock::system());

    bool runas(const QString& path, const QString& arguments);
    // The helper answers ready (readiness with its defaults).
    QCoro::Task<bool> isHelperReady();
    // True when the helper is ready, already or after an elevated installation. Fails with StateError, whose
    // text is for the user, when the installation would be unsafe (helper folder writable by the user) or the
    // port is held by another program.
    QCoro::Task<bool> registerService();

private:
    QCoro::Task<bool> waitForHelperService();

    const std::unique_ptr<Elevation> _elevation;
    core::HelperPortGuard& _portGuard;
    const QString _helperPath;
    const Readiness _readiness;
    Clock& _clock;
};

// The major version as the system reports it; none when it cannot be read (always elsewhere).
std::optional<int> platformDeviceVersion();

class System {
public:
    System(Windows& windows, std::function<std::optional<int>()> deviceVersion,
           QString osVersionText = QSysInfo::prettyProductName());

    // The Windows major version, probed once: the system's own, else the number after "Windows" in the version
    // text, else 10.
    QCoro::Task<int> init();
    QCoro::Task<> initPlatformKind();
    // The helper service answers ready.
    QCoro::Task<bool> checkIsAdmin();
    // none: nothing had to be done; success: the helper was installed and answers; error: it was not. Concurrent
    // callers share one run. The failures of registerService pass on.
    QCoro::Task<AuthorizeCode> authorizeCore();

    static int versionFromText(const QString& text);

private:
    QCoro::Task<AuthorizeCode> authorize();

    Windows& _windows;
    const std::function<std::optional<int>()> _deviceVersion;
    const QString _osVersionText;
    std::optional<int> _version;
    std::shared_ptr<Flight<AuthorizeCode>> _authorization;
};

} // namespace korvel::platform
