// The notification-area icon as the shell drives it: Tray over the real QtTrayHost (QSystemTrayIcon), seen from the
// system's side: the icon the shell's tray holds for Qt's tray window, shown with the client's icon and tool tip,
// gone once removed.

#include "l10n/app_localizations.h"
#include "registry.h"
#include "shell/tray.h"
#include "support/event_wait.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <shellapi.h>

namespace korvel::shell {
namespace {

// Qt's hidden window that owns its tray icons (QWindowsSystemTrayIcon), among this process's windows.
HWND qtTrayWindow()
{
    struct Search {
        DWORD process = GetCurrentProcessId();
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t title[64] = {};
            GetWindowTextW(window, title, 64);
            if (process == s->process && std::wstring_view(title) == L"QTrayIconMessageWindow") {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whether the shell's tray holds the icon of the window: a modification that changes nothing succeeds only for an
// icon it holds.
bool trayHoldsIcon(HWND window)
{
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 0; // Qt's one icon per window
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// The real host, with the tool tips it was given noted (the shell keeps its copy to itself).
struct NotingHost : TrayHost {
    void setIcon(const QString& file) override
    {
        icons << file;
        real.setIcon(file);
    }
    void setToolTip(const QString& text) override
    {
        tips << text;
        real.setToolTip(text);
    }
    void setMenu(const QList<TrayMenuEntry>& entries) override { real.setMenu(entries); }
    void popUpMenu() override { real.popUpMenu(); }
    void remove() override { real.remove(); }

    QtTrayHost real;
    QStringList icons;
    QStringList tips;
};

const l10n::AppLocalizations& englishTexts()
{
    return l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, QStringLiteral("US")});
}

TEST(WindowsTray, TheIconIsShownInTheSystemTrayWithTheClientsIconAndToolTipAndRemoved)
{
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        GTEST_SKIP() << "needs the windows platform plug-in (QT_QPA_PLATFORM=windows), not "
                     << QGuiApplication::platformName().toStdString();
    }
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    ASSERT_NE(FindWindowW(L"Shell_TrayWnd", nullptr), nullptr) << "the shell's tray (wine's explorer) runs";

    NotingHost host;
    Tray tray(host, &englishTexts);
    TrayState state;
    state.isStart = true;
    state.port = 7890;
    testing::awaitTask(tray.update(state));

    ASSERT_EQ(host.icons, QStringList{QStringLiteral(":/assets/images/icon.ico")});
    const QIcon icon(host.icons.first());
    EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << "the client's icon loads from its resources";
    EXPECT_EQ(host.tips, QStringList{kTrayToolTip});
    ASSERT_NE(host.real.menu(), nullptr);
    EXPECT_FALSE(host.real.menu()->actions().isEmpty());

    HWND window = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        window = qtTrayWindow();
        return window && trayHoldsIcon(window);
    })) << "the shell's tray holds no icon of Qt's tray window";

    // Another state with the same icon: the tool tip is set once per icon, the icon stays.
    state.systemProxy = false;
    state.mode = Mode::global;
    testing::awaitTask(tray.update(state));
    EXPECT_EQ(host.icons.size(), 1);
    EXPECT_EQ(host.tips.size(), 1);
    EXPECT_TRUE(trayHoldsIcon(window));

    // A new colour replaces the icon in place.
    state.systemProxy = true;
    testing::awaitTask(tray.update(state));
    EXPECT_EQ(host.icons.last(), QStringLiteral(":/assets/images/icon_blue.ico"));
    EXPECT_TRUE(trayHoldsIcon(window));

    testing::awaitTask(tray.destroy());
    EXPECT_TRUE(testing::waitUntil([&] { return !trayHoldsIcon(window); })) << "the icon stays in the tray";

    // Shown again after removal (the exit sequence cancelled, a restart of the shell's tray): a new icon and its
    // tool tip again.
    testing::awaitTask(tray.update(state));
    EXPECT_EQ(host.tips.size(), 2);
    ASSERT_TRUE(testing::waitUntil([&] {
        window = qtTrayWindow();
        return window && trayHoldsIcon(window);
    }));
    testing::awaitTask(tray.destroy());
    EXPECT_TRUE(testing::waitUntil([&] { return !trayHoldsIcon(window); }));
}

} // namespace
} // namespace korvel::shell
