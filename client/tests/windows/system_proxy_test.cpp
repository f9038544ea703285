// The system proxy as NetworkCleanup drives it on Windows (platformSystemProxy: WinINet's per-connection options),
// read back from the registry values WinINet keeps it in, as other programs read it.

#include "platform/platform_system_proxy.h"
#include "registry.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <wininet.h>

namespace korvel::platform {
namespace {

using namespace windows_tests;

const QString kInternetSettings = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

class WindowsSystemProxy : public ::testing::Test {
protected:
    std::optional<DWORD> enabled() const { return readDword(kInternetSettings, QStringLiteral("ProxyEnable")); }
    std::optional<QString> server() const { return readText(kInternetSettings, QStringLiteral("ProxyServer")); }
    std::optional<QString> bypass() const { return readText(kInternetSettings, QStringLiteral("ProxyOverride")); }

    // The user's own setting comes back when the test ends (WinINet's cached copy is told by the next change).
    const SavedValues saved{
        kInternetSettings,
        {QStringLiteral("ProxyEnable"), QStringLiteral("ProxyServer"), QStringLiteral("ProxyOverride")}};
    const std::unique_ptr<core::SystemProxy> proxy = platformSystemProxy(QStringLiteral("C:\\unused"));
};

TEST_F(WindowsSystemProxy, StartingPointsTheUsersProxyAtTheLoopbackPortAndStoppingSwitchesItOff)
{
    ASSERT_TRUE(testing::awaitTask(proxy->startProxy(7893, {QStringLiteral("localhost"), QStringLiteral("*.lan")})));
    EXPECT_EQ(enabled(), 1u);
    EXPECT_EQ(server(), QStringLiteral("127.0.0.1:7893"));
    EXPECT_EQ(testing::awaitTask(proxy->loopbackPort()), 7893);

    // A new port replaces the old one.
    ASSERT_TRUE(testing::awaitTask(proxy->startProxy(7894, {})));
    EXPECT_EQ(server(), QStringLiteral("127.0.0.1:7894"));
    EXPECT_EQ(testing::awaitTask(proxy->loopbackPort()), 7894);

    ASSERT_TRUE(testing::awaitTask(proxy->stopProxy()));
    EXPECT_EQ(enabled(), 0u);
    EXPECT_EQ(testing::awaitTask(proxy->loopbackPort()), std::nullopt);
    // As the system's own switch does: the last server stays for the next time.
    EXPECT_EQ(server(), QStringLiteral("127.0.0.1:7894"));
}

TEST_F(WindowsSystemProxy, APortOutsideTheRangeLeavesTheSettingAlone)
{
    ASSERT_TRUE(testing::awaitTask(proxy->startProxy(7895, {})));
    for (const int port : {0, -1, 65536}) {
        SCOPED_TRACE(port);
        EXPECT_FALSE(testing::awaitTask(proxy->startProxy(port, {})));
        EXPECT_EQ(enabled(), 1u);
        EXPECT_EQ(server(), QStringLiteral("127.0.0.1:7895"));
    }
    ASSERT_TRUE(testing::awaitTask(proxy->stopProxy()));
}

// What a setting left by someone else (another program, the settings page, a crashed run) reads as: the client
// takes only a loopback proxy for its own.
TEST_F(WindowsSystemProxy, ASettingWrittenByAnotherProgramReadsAsTheLoopbackPortOrNone)
{
    const struct {
        const char* name;
        DWORD enable;
        const wchar_t* server;
        std::optional<int> port;
    } cases[] = {
        {"a proxy elsewhere", 1, L"proxy.corp.example:8080", std::nullopt},
        {"the client's own, left on", 1, L"127.0.0.1:7898", 7898},
        {"per protocol", 1, L"http=127.0.0.1:7899;https=127.0.0.1:7899", 7899},
        {"the client's own, switched off", 0, L"127.0.0.1:7898", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeDword(kInternetSettings, QStringLiteral("ProxyEnable"), c.enable));
        ASSERT_TRUE(writeText(kInternetSettings, QStringLiteral("ProxyServer"), QString::fromWCharArray(c.server)));
        // As a program that writes the values tells WinINet.
        InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
        InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
        EXPECT_EQ(testing::awaitTask(proxy->loopbackPort()), c.port);
    }
}

TEST_F(WindowsSystemProxy, TheBypassListReachesTheRegistryWithLocalAdded)
{
    ASSERT_TRUE(testing::awaitTask(proxy->startProxy(7897, {QStringLiteral("localhost"), QStringLiteral("*.lan")})));
    const std::optional<QString> stored = bypass();
    ASSERT_TRUE(testing::awaitTask(proxy->stopProxy()));
    if (!stored && runsUnderWine()) {
        GTEST_SKIP() << "wine's WinINet keeps no bypass list (ProxyOverride is never written)";
    }
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, QStringLiteral("localhost;*.lan;<local>"));
}

} // namespace
} // namespace korvel::platform
