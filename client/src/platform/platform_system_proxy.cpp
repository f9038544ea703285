/*
 * On Windows, sets, clears and reads the user's proxy setting through the win32 helpers; other
 * builds get an implementation backed by a state file. The compile-time switch sits in the
 * includes, the class and the factory, so callers see just the core interface.
 */
#include "platform/platform_system_proxy.h"

#ifdef Q_OS_WIN
#include "platform/win32/win32_proxy.h"
#else
#include "core/state_file_system_proxy.h"
#endif

namespace korvel::platform {
namespace {

#ifdef Q_OS_WIN

class WinInetSystemProxy : public core::SystemProxy {
public:
    QCoro::Task<bool> startProxy(int port, QStringList bypassDomain) override
    {
        // Refused before anything is written, so a bad port such as 0 leaves the present setting
        // untouched.
        if (port < 1 || port > kMaxPort) {
            co_return false;
        }
        const std::wstring server = QStringLiteral("127.0.0.1:%1").arg(port).toStdWString();
        const std::wstring bypass = win32::bypassText(bypassDomain.join(QLatin1Char(';')).toStdWString());
        if (!win32::setUserProxy(server, bypass)) {
            co_return false;
        }
        // True only when the setting now is what was asked for.
        const std::optional<win32::UserProxy> now = win32::readUserProxy();
        // The setting is read back, since a successful write alone does not prove what is in
        // force; the bypass list is not compared.
        co_return now && now->enabled&& win32::loopbackPort(now->server) == port;
    }

    QCoro::Task<bool> stopProxy() override { co_return win32::clearUserProxy(); }

    QCoro::Task<std::optional<int>> loopbackPort() override
    {
        const std::optional<win32::UserProxy> now = win32::readUserProxy();
        if (!now || !now->enabled) {
            co_return std::nullopt;
        }
        co_return win32::loopbackPort(now->server);
    }
};

#endif

} // namespace

std::unique_ptr<core::SystemProxy> platformSystemProxy(const QString& homeDir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(homeDir);
    return std::make_unique<WinInetSystemProxy>();
#else
    return std::make_unique<core::StateFileSystemProxy>(homeDir);
#endif
}

} // namespace korvel::platform
