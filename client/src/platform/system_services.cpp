/*
 * Installs and checks the privileged helper service, and finds out the Windows version. System
 * asks Windows whether the helper answers and, if not, has it registered; Windows checks the paths
 * and the port, launches the installer through Elevation, then polls the readiness callback until
 * the helper answers or the time runs out. Refusals for an unsafe path or a taken port travel up
 * as StateError, other failures as false or an error code.
 */
#include "platform/system_services.h"

#include "base/errors.h"
#include "l10n/app_localization_texts.h"
#include "util/common_print.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system.h"

#include <QDir>
#endif

namespace korvel::platform {
namespace {

#ifdef Q_OS_WIN

class WindowsElevation : public Elevation {
public:
    qint64 runas(const QString& path, const QString& arguments) override
    {
        return win32::runas(QDir::toNativeSeparators(path).toStdWString(), arguments.toStdWString());
    }

    WriteProtection writeProtection(const QString& path) override
    {
        switch (win32::writeProtection(QDir::toNativeSeparators(path).toStdWString())) {
        case win32::WriteProtection::protectedFromUser:
            return WriteProtection::protectedFromUser;
        case win32::WriteProtection::writableByUser:
            return WriteProtection::writableByUser;
        case win32::WriteProtection::unknown:
            break;
        }
        // Anything unclear stays unknown, which registerService refuses just like a writable path.
        return WriteProtection::unknown;
    }
};

#else

class StandInElevation : public Elevation {
public:
    qint64 runas(const QString& path, const QString& arguments) override
    {
        // The two codes fall on either side of the threshold of 32 that Windows::runas tests.
        return QProcess::startDetached(path, QProcess::splitCommand(arguments)) ? 33 : 2;
    }

    WriteProtection writeProtection(const QString& path) override
    {
        const QFileInfo info(path);
        if (!info.exists()) {
            return WriteProtection::unknown;
        }
        // Root ownership alone is not enough: a root-owned path with mode 0755 counts as
        // protected, with 0775 as writable.
        const bool othersWrite = info.permissions() & (QFile::WriteGroup | QFile::WriteOther);
        return info.ownerId() == 0 && !othersWrite ? WriteProtection::protectedFromUser
                                                   : WriteProtection::writableByUser;
    }
};

#endif

} // namespace

std::unique_ptr<Elevation> platformElevation()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsElevation>();
#else
    return std::make_unique<StandInElevation>();
#endif
}

// Without a version here, System::init falls back to the version text.
std::optional<int> platformDeviceVersion()
{
#ifdef Q_OS_WIN
    return win32::windowsMajorVersion();
#else
    return std::nullopt;
#endif
}

// ---- Windows -------------------------------------------------------------------------------------------------

Windows::Windows(std::unique_ptr<Elevation> elevation, core::HelperPortGuard& portGuard, QString helperPath,
                 Readiness readiness, Clock& clock)
    : _elevation(std::move(elevation)),
      _portGuard(portGuard),
      _helperPath(std::move(helperPath)),
      _readiness(std::move(readiness)),
      _clock(clock)
{
}

bool Windows::runas(const QString& path, const QString& arguments)
{
    const qint64 resultCode = _elevation->runas(path, arguments);
    CommonPrint::log(QStringLiteral("windows runas: %1 %2 resultCode:%3").arg(path, arguments).arg(resultCode),
                     LogLevel::warning);
    // Follows the ShellExecute convention, where values up to 32 are errors. Success means that
    // the program was launched, not that it finished its work.
    return resultCode > 32;
}

QCoro::Task<bool> Windows::isHelperReady()
{
    // No timeout is given, and failures are logged; the polling after an installation passes the
    // time left and keeps quiet.
    const core::WindowsHelperReadiness readiness = co_await _readiness(std::nullopt, true);
    co_return readiness == core::WindowsHelperReadiness::ready;
}

QCoro::Task<bool> Windows::registerService()
{
    const bool ready = co_await isHelperReady();
    if (ready) {
        CommonPrint::log(QStringLiteral("helper service is ready"));
        co_return true;
    }
    CommonPrint::log(QStringLiteral("helper service is unavailable, requesting elevated installation"),
                     LogLevel::warning);
    // The elevated helper runs whatever lies at its path: the path and its folder must be out of the user's reach.
    const QString folder = QFileInfo(_helperPath).path();
    // Both must pass: whoever can write to the folder could replace a protected file in it. The
    // check comes before the port is touched, so a refusal here leaves the port as it was.
    for (const QString& path : {folder, _helperPath}) {
        const WriteProtection protection = _elevation->writeProtection(path);
        if (protection != WriteProtection::protectedFromUser) {
            CommonPrint::log(QStringLiteral("helper installation refused: %1 is %2").arg(path, enumName(protection)),
                             LogLevel::error);
            throw StateError(l10n::AppLocalizationTexts().helperFolderWritable());
        }
    }
    const core::HelperPortGuard::Release release = _portGuard.releasePortForInstall();
    // Just this outcome stops the installation; any other goes on to the launch.
    if (release.outcome == core::HelperPortGuard::Release::Outcome::taken) {
        CommonPrint::log(QStringLiteral("helper installation refused: port %1 is held by process %2 (%3)")
                             .arg(core::kHelperPort)
                             .arg(release.pid.value_or(0))
                             .arg(release.image),
                         LogLevel::error);
        throw StateError(l10n::AppLocalizationTexts().helperPortTaken());
    }
    if (!runas(_helperPath, QStringLiteral("install"))) {
        CommonPrint::log(QStringLiteral("failed to launch elevated helper installation"), LogLevel::error);
        co_return false;
    }
    // The launch returns before the installer is done, so the helper's own answer decides the
    // result.
    const bool installed = co_await waitForHelperService();
    if (installed) {
        CommonPrint::log(QStringLiteral("helper service installation completed"));
    } else {
        CommonPrint::log(QStringLiteral("helper service did not become ready after installation"), LogLevel::error);
    }
    co_return installed;
}

// Polls under two limits, the number of rounds and the total time. If each check takes 200 ms,
// checks start at 0, 1200, 2400, 3600 and 4800 ms, and the sixth round finds no time left. If
// checks return at once, the sixth starts at 5000 ms and is the last.
QCoro::Task<bool> Windows::waitForHelperService()
{
    const qint64 start = _clock.nowMs();
    for (int round = 1; round <= kReadyRounds; ++round) {
        qint64 remaining = kReadyWaitMs - (_clock.nowMs() - start);
        if (remaining <= 0) {
            co_return false;
        }
        // The check gets the whole remaining time as its timeout, not one poll interval.
        const core::WindowsHelperReadiness readiness = co_await _readiness(remaining, false);
        if (readiness == core::WindowsHelperReadiness::ready) {
            co_return true;
        }
        // Measured again because the check itself took time; after the last round a sleep would
        // only delay the answer.
        remaining = kReadyWaitMs - (_clock.nowMs() - start);
        if (remaining <= 0 || round == kReadyRounds) {
            co_return false;
        }
        // The sleep is cut to the time left: a check that ends at 5500 ms is followed by 500 ms,
        // not 1000.
        co_await _clock.sleep(std::min(remaining, kReadyPollMs));
    }
    co_return false;
}

// ---- System --------------------------------------------------------------------------------------------------

System::System(Windows& windows, std::function<std::optional<int>()> deviceVersion, QString osVersionText)
    : _windows(windows), _deviceVersion(std::move(deviceVersion)), _osVersionText(std::move(osVersionText))
{
}

// "Windows 11 Pro" gives 11. "Windows Server 2022" gives 10, since the digits must directly follow
// the word and spaces; a zero or a number too large for int also gives 10.
int System::versionFromText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("Windows\\s+(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    bool ok = false;
    const int version = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
    return ok && version > 0 ? version : 10;
}

QCoro::Task<int> System::init()
{
    if (!_version) {
        // An empty function counts as reporting no version, so it is not called.
        std::optional<int> version = _deviceVersion ? _deviceVersion() : std::nullopt;
        if (!version) {
            CommonPrint::log(QStringLiteral("system.init fallback: the system reports no version"), LogLevel::warning);
            version = versionFromText(_osVersionText);
        }
        // The fallback is stored as well, so later calls neither probe nor log again.
        _version = version;
    }
    const int version = *_version;
    co_return version;
}

QCoro::Task<> System::initPlatformKind() { co_await init(); }

QCoro::Task<bool> System::checkIsAdmin()
{
    const bool ready = co_await _windows.isHelperReady();
    co_return ready;
}

QCoro::Task<AuthorizeCode> System::authorizeCore()
{
    // The local copy keeps the shared run alive for this caller while it waits, whatever happens
    // to the member meanwhile.
    std::shared_ptr<Flight<AuthorizeCode>> flight = _authorization;
    if (!flight) {
        // The authorization starts only when no run is stored, so concurrent callers cannot launch
        // two installers.
        flight = Flight<AuthorizeCode>::startIn(_authorization, authorize());
    }
    const AuthorizeCode code = co_await flight->join();
    co_return code;
}

QCoro::Task<AuthorizeCode> System::authorize()
{
    const bool ready = co_await checkIsAdmin();
    if (ready) {
        co_return AuthorizeCode::none;
    }
    const bool registered = co_await _windows.registerService();
    // registerService checks readiness again, so a helper that came up since the first check also
    // yields success, without an installation.
    co_return registered ? AuthorizeCode::success : AuthorizeCode::error;
}

} // namespace korvel::platform
