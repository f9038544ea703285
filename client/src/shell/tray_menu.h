#pragma once

// What the tray shows for a tray state: the icon's colour (core stopped: the standard icon; system proxy blue, TUN
// green, both red), the context menu's entries, and the proxy commands the menu copies for five shells.

#include "models/app_state.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel::l10n {
class AppLocalizations;
}

namespace korvel::shell {

enum class TrayIconColor { standard, blue, green, red };

enum class TrayEntryKind { normal, checkbox, separator, submenu };

enum class TrayCommand { none, show, tun, systemProxy, autoLaunch, copyEnv, exit };

struct TrayMenuEntry {
    TrayEntryKind kind = TrayEntryKind::normal;
    QString label;
    TrayCommand command = TrayCommand::none;
    bool checked = false;
    bool enabled = true;
    // copyEnv: the shell ("bash", ...) and the port of the state the menu was built from.
    QString shell;
    qint64 port = 0;
    QList<TrayMenuEntry> children;

    bool operator==(const TrayMenuEntry&) const = default;
};

inline const QString kTrayToolTip = QStringLiteral("KOR");

TrayIconColor trayIconColor(const TrayState& state);
// The icon's resource path.
QString trayIconFile(TrayIconColor color);
QList<TrayMenuEntry> buildTrayMenu(const TrayState& state, const l10n::AppLocalizations& texts);
// The text copied for the shell ("bash", "fish", "nushell", "cmd", "powershell"); none for any other.
std::optional<QString> copyEnvText(qint64 port, const QString& shell);

} // namespace korvel::shell
