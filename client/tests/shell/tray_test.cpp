/*
 * Checks the tray from its state to the Qt menu. A TrayState decides the icon colour and the list
 * of menu entries, which are tested as plain values first. Tray then turns successive states into
 * calls on a TrayHost, recorded here by a fake host, and QtTrayHost turns the entries into a real
 * QMenu and reports clicks through onEntry. The copied environment texts are checked both as
 * strings and on the clipboard.
 */
#include "shell/tray.h"

#include "l10n/app_localizations.h"
#include "support/event_wait.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

const l10n::AppLocalizations& english()
{
    return l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, QStringLiteral("US")});
}

// A started state on port 7890 with the two switches that decide the icon colour; the other fields
// keep their defaults, and tests change them afterwards.
TrayState running(bool systemProxy, bool tun)
{
    TrayState state;
    state.isStart = true;
    state.systemProxy = systemProxy;
    state.tunEnable = tun;
    state.port = 7890;
    return state;
}

TEST(TrayMenu, TheIconColourFollowsTheRunAndItsSwitches)
{
    // Both switches stay on, which would give red in a running state, so the standard icon can
    // only come from isStart being false.
    TrayState stopped = running(true, true);
    stopped.isStart = false;
    const struct {
        const char* name;
        TrayState state;
        TrayIconColor color;
        QString file;
    } cases[] = {
        {"stopped with both switches on", stopped, TrayIconColor::standard, ":/assets/images/icon.ico"},
        {"system proxy only", running(true, false), TrayIconColor::blue, ":/assets/images/icon_blue.ico"},
        {"TUN only", running(false, true), TrayIconColor::green, ":/assets/images/icon_green.ico"},
        {"both", running(true, true), TrayIconColor::red, ":/assets/images/icon_red.ico"},
        {"neither", running(false, false), TrayIconColor::standard, ":/assets/images/icon.ico"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trayIconColor(c.state), c.color);
        EXPECT_EQ(trayIconFile(trayIconColor(c.state)), c.file);
    }
}

// Flattens one menu level to text, with "---" for a separator, so that a single comparison covers
// entries, order and separators. Children are not followed; a submenu is passed in separately.
QStringList labels(const QList<TrayMenuEntry>& menu)
{
    QStringList out;
    for (const TrayMenuEntry& e : menu) {
        out << (e.kind == TrayEntryKind::separator ? QStringLiteral("---") : e.label);
    }
    return out;
}

TEST(TrayMenu, OffersTheSwitchesOnlyWhileTheCoreRuns)
{
    const auto& texts = english();
    TrayState state = running(true, false);
    state.autoLaunch = true;
    const QList<TrayMenuEntry> menu = buildTrayMenu(state, texts);
    EXPECT_EQ(labels(menu), (QStringList{texts.show(), texts.tun(), texts.systemProxy(), "---", texts.autoLaunch(),
                                         texts.copyEnvVar(), "---", texts.exit()}));
    EXPECT_EQ(menu[1].kind, TrayEntryKind::checkbox);
    EXPECT_FALSE(menu[1].checked);
    EXPECT_TRUE(menu[2].checked);
    EXPECT_TRUE(menu[4].checked);
    EXPECT_FALSE(menu[3].enabled);
    EXPECT_EQ(menu[7].command, TrayCommand::exit);
    EXPECT_EQ(labels(menu[5].children), (QStringList{"Bash", "Fish", "Nushell", "CMD", "PowerShell"}));
    // Each shell entry carries the port itself, so a click can be handled from the entry alone,
    // without the state that built the menu.
    for (const TrayMenuEntry& shell : menu[5].children) {
        EXPECT_EQ(shell.port, 7890);
        EXPECT_EQ(shell.command, TrayCommand::copyEnv);
    }

    // Stopping takes away the TUN and system proxy entries together with one separator, so the
    // positions of the entries after them shift: exit moves from index 7 to 4.
    state.isStart = false;
    EXPECT_EQ(labels(buildTrayMenu(state, texts)),
              (QStringList{texts.show(), texts.autoLaunch(), texts.copyEnvVar(), "---", texts.exit()}));
}

TEST(TrayMenu, CopiedEnvironmentTexts)
{
    const QString u = QStringLiteral("http://127.0.0.1:7890");
    const struct {
        const char* shell;
        QString text;
    } cases[] = {
        {"bash", "export http_proxy=" + u + " https_proxy=" + u + " all_proxy=" + u},
        {"fish", "set -x http_proxy " + u + "; set -x https_proxy " + u + "; set -x all_proxy " + u},
        {"nushell", "load-env { http_proxy: \"" + u + "\", https_proxy: \"" + u + "\", all_proxy: \"" + u + "\" }"},
        {"cmd", "set http_proxy=" + u + "\r\nset https_proxy=" + u},
        {"powershell", "$env:HTTP_PROXY=\"" + u + "\"; $env:HTTPS_PROXY=\"" + u + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        EXPECT_EQ(copyEnvText(7890, QString::fromLatin1(c.shell)), c.text);
    }
    // An unknown shell gives no text. The names are matched in lower case, so the menu label "CMD"
    // is not a valid key, while "cmd" is.
    EXPECT_EQ(copyEnvText(7890, QStringLiteral("zsh")), std::nullopt);
    EXPECT_EQ(copyEnvText(7890, QStringLiteral("CMD")), std::nullopt);

    Tray::copyEnv(7890, QStringLiteral("cmd"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "set http_proxy=" + u + "\r\nset https_proxy=" + u);
    // An unknown shell must leave the clipboard as it was. Port 1 differs from the earlier 7890,
    // so any text written by this call would show.
    Tray::copyEnv(1, QStringLiteral("zsh"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "set http_proxy=" + u + "\r\nset https_proxy=" + u);
}

// Writes down the host calls in order, each with its argument where that is a text, so a test can
// check both what Tray sends and what it leaves out.
struct RecordingHost : TrayHost {
    QStringList calls;
    QList<TrayMenuEntry> menu;
    void setIcon(const QString& file) override { calls << "icon " + file; }
    void setToolTip(const QString& text) override { calls << "tip " + text; }
    void setMenu(const QList<TrayMenuEntry>& entries) override
    {
        calls << QStringLiteral("menu");
        menu = entries;
    }
    void popUpMenu() override { calls << QStringLiteral("popup"); }
    void remove() override { calls << QStringLiteral("remove"); }
};

TEST(Tray, SetsTheIconOnChangeAndTheToolTipOncePerIconLifetime)
{
    RecordingHost host;
    // The written return type matters: without it the lambda would deduce a value and return a
    // copy of the localizations instead of a reference. The host is declared before the tray and
    // so outlives it.
    Tray tray(host, []() -> const l10n::AppLocalizations& { return english(); });
    testing::awaitTask(tray.update(running(true, false)));
    testing::awaitTask(tray.update(running(true, false)));
    testing::awaitTask(tray.update(running(true, true)));
    // The first update sends icon, tool tip and menu; the second, with an equal state, only the
    // menu; the third turns the icon from blue to red but does not repeat the tool tip.
    EXPECT_EQ(host.calls, (QStringList{"icon :/assets/images/icon_blue.ico", "tip KOR", "menu", "menu",
                                       "icon :/assets/images/icon_red.ico", "menu"}));
    host.calls.clear();
    // Destroying must also forget what was sent. The next update has the same state as the last
    // one, yet the red icon and the tool tip are sent again, because the new icon starts with
    // neither.
    testing::awaitTask(tray.destroy());
    testing::awaitTask(tray.update(running(true, true)));
    EXPECT_EQ(host.calls, (QStringList{"remove", "icon :/assets/images/icon_red.ico", "tip KOR", "menu"}));
}

TEST(QtTrayHost, BuildsTheQtMenuAndReportsClickedEntries)
{
    QtTrayHost host;
    QList<TrayMenuEntry> clicked;
    host.onEntry = [&clicked](const TrayMenuEntry& entry) { clicked << entry; };
    host.setMenu(buildTrayMenu(running(false, true), english()));
    ASSERT_NE(host.menu(), nullptr);
    const QList<QAction*> actions = host.menu()->actions();
    // The checks below reach actions by position, so the count is asserted first: eight entries as
    // in the running menu, separators included.
    ASSERT_EQ(actions.size(), 8);
    EXPECT_TRUE(actions[1]->isCheckable());
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_TRUE(actions[3]->isSeparator());
    ASSERT_NE(actions[5]->menu(), nullptr);
    EXPECT_EQ(actions[5]->menu()->actions().size(), 5);

    actions[1]->trigger();
    // The mark is the state's to change, not the click's: the entry reports what it showed.
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0].command, TrayCommand::tun);
    EXPECT_TRUE(clicked[0].checked);
    // The fourth child is shown as "CMD" but reports the key "cmd", the form that copyEnvText
    // accepts.
    actions[5]->menu()->actions()[3]->trigger();
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked[1].shell, QStringLiteral("cmd"));

    // Replacing the menu from inside a click leaves the clicked menu alive until the next turn.
    host.onEntry = [&host](const TrayMenuEntry&) { host.setMenu(buildTrayMenu(running(true, true), english())); };
    host.menu()->actions()[0]->trigger();
    // Lets the event loop turn, so that the replaced menu can be deleted before the new one is
    // checked.
    testing::settle(10);
    EXPECT_TRUE(host.menu()->actions()[1]->isChecked());
    host.remove();
    EXPECT_EQ(host.menu(), nullptr);
}

} // namespace
} // namespace korvel::shell
