/*
 * Maps a tray state to plain data without touching a widget: an icon colour and its file, a list
 * of menu entries, and the proxy commands for a shell. The entries for copying carry the shell key
 * and port, so a click handler can pass these two on to copyEnvText.
 */
#include "shell/tray_menu.h"

#include "l10n/app_localizations.h"

namespace korvel::shell {
namespace {

TrayMenuEntry entry(TrayEntryKind kind, QString label, TrayCommand command, bool checked = false)
{
    TrayMenuEntry e;
    e.kind = kind;
    e.label = std::move(label);
    e.command = command;
    e.checked = checked;
    return e;
}

TrayMenuEntry separator()
{
    TrayMenuEntry e;
    e.kind = TrayEntryKind::separator;
    e.enabled = false;
    return e;
}

} // namespace

TrayIconColor trayIconColor(const TrayState& state)
{
    // The switches count only while the core runs: with isStart false, even systemProxy and
    // tunEnable both on give the standard icon.
    if (!state.isStart) {
        return TrayIconColor::standard;
    }
    // Tested before the single switches, which would otherwise claim this case as blue.
    if (state.systemProxy && state.tunEnable) {
        return TrayIconColor::red;
    }
    if (state.systemProxy) {
        return TrayIconColor::blue;
    }
    if (state.tunEnable) {
        return TrayIconColor::green;
    }
    return TrayIconColor::standard;
}

QString trayIconFile(TrayIconColor color)
{
    switch (color) {
    case TrayIconColor::blue:
        return QStringLiteral(":/assets/images/icon_blue.ico");
    case TrayIconColor::green:
        return QStringLiteral(":/assets/images/icon_green.ico");
    case TrayIconColor::red:
        return QStringLiteral(":/assets/images/icon_red.ico");
    case TrayIconColor::standard:
        break;
    }
    return QStringLiteral(":/assets/images/icon.ico");
}

QList<TrayMenuEntry> buildTrayMenu(const TrayState& state, const l10n::AppLocalizations& texts)
{
    QList<TrayMenuEntry> menu;
    menu << entry(TrayEntryKind::normal, texts.show(), TrayCommand::show);
    // These two switches and their separator are left out while stopped: eight top-level entries
    // when started, five when not.
    if (state.isStart) {
        menu << entry(TrayEntryKind::checkbox, texts.tun(), TrayCommand::tun, state.tunEnable);
        menu << entry(TrayEntryKind::checkbox, texts.systemProxy(), TrayCommand::systemProxy, state.systemProxy);
        menu << separator();
    }
    menu << entry(TrayEntryKind::checkbox, texts.autoLaunch(), TrayCommand::autoLaunch, state.autoLaunch);

    TrayMenuEntry copy = entry(TrayEntryKind::submenu, texts.copyEnvVar(), TrayCommand::none);
    // Shell names are not translated.
    const QList<std::pair<QString, QString>> shells = {
        {QStringLiteral("Bash"), QStringLiteral("bash")},
        {QStringLiteral("Fish"), QStringLiteral("fish")},
        {QStringLiteral("Nushell"), QStringLiteral("nushell")},
        {QStringLiteral("CMD"), QStringLiteral("cmd")},
        {QStringLiteral("PowerShell"), QStringLiteral("powershell")},
    };
    // The second string must match a key tested in copyEnvText, which returns nothing for other
    // text; the comparison is case-sensitive.
    for (const auto& [label, shell] : shells) {
        TrayMenuEntry item = entry(TrayEntryKind::normal, label, TrayCommand::copyEnv);
        item.shell = shell;
        // Fixed when the menu is built, so a new port needs a new menu.
        item.port = state.port;
        copy.children << item;
    }
    menu << copy;
    menu << separator();
    menu << entry(TrayEntryKind::normal, texts.exit(), TrayCommand::exit);
    return menu;
}

std::optional<QString> copyEnvText(qint64 port, const QString& shell)
{
    const QString u = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // arg replaces every %1 in the string, so one call fills all three places.
    if (shell == QLatin1String("bash")) {
        return QStringLiteral("export http_proxy=%1 https_proxy=%1 all_proxy=%1").arg(u);
    }
    if (shell == QLatin1String("fish")) {
        return QStringLiteral("set -x http_proxy %1; set -x https_proxy %1; set -x all_proxy %1").arg(u);
    }
    if (shell == QLatin1String("nushell")) {
        return QStringLiteral("load-env { http_proxy: \"%1\", https_proxy: \"%1\", all_proxy: \"%1\" }").arg(u);
    }
    // A line break separates the two, so pasted text runs as two commands; all_proxy is not set
    // here or for PowerShell.
    if (shell == QLatin1String("cmd")) {
        return QStringLiteral("set http_proxy=%1\r\nset https_proxy=%1").arg(u);
    }
    if (shell == QLatin1String("powershell")) {
        return QStringLiteral("$env:HTTP_PROXY=\"%1\"; $env:HTTPS_PROXY=\"%1\"").arg(u);
    }
    return std::nullopt;
}

} // namespace korvel::shell
