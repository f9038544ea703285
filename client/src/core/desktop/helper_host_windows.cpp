// The Windows helper host over the service control manager and the TCP table.
#include "core/desktop/helper_host.h"

#ifdef Q_OS_WIN

#include "core/desktop/win32_helper_probe.h"

namespace korvel::core {

namespace {

// Answers the helper host queries by passing them to the win32 probe functions and converting ids
// and strings between the Qt and Win32 types. The service's process id comes from the service
// control manager, so no pid file is involved. Accounts are not reported on this platform: one
// query gives an empty list, the other no value.
class WindowsHelperHost : public HelperHost {
public:
    explicit WindowsHelperHost(QString helperPath) : _helperPath(helperPath.toStdWString()) {}

    QList<qint64> listenerPids(quint16 port) const override
    {
        QList<qint64> pids;
        for (const std::uint32_t pid : win32::loopbackListenerPids(port)) {
            pids.append(pid);
        }
        return pids;
    }

    QList<qint64> listenerAccounts(quint16) const override { return {}; }

    std::optional<qint64> serviceAccount() const override { return std::nullopt; }

    std::optional<qint64> servicePid() const override
    {
        // No value covers a service that is not running as well as one that could not be queried.
        const auto pid = win32::runningServicePid(L"KorvelHelperService");
        return pid ? std::optional<qint64>(*pid) : std::nullopt;
    }

    bool runsHelper(qint64 pid) const override
    {
        const std::wstring image = win32::processImagePath(static_cast<std::uint32_t>(pid));
        // An empty path means that the process could not be read, which must not count as a match.
        return !image.empty() && win32::sameWindowsPath(image, _helperPath);
    }

    QString processImage(qint64 pid) const override
    {
        return QString::fromStdWString(win32::processImagePath(static_cast<std::uint32_t>(pid)));
    }

    bool terminate(qint64 pid) override { return win32::terminateProcess(static_cast<std::uint32_t>(pid)); }

private:
    const std::wstring _helperPath;
};

} // namespace

std::unique_ptr<HelperHost> platformHelperHost(const QString& helperPath, const QString&)
{
    return std::make_unique<WindowsHelperHost>(helperPath);
}

} // namespace korvel::core

#endif
