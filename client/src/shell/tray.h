#pragma once

// The notification-area icon: Tray turns a tray state into the icon, the tool tip and the context menu, setting the
// icon only when its file changes and the tool tip once per icon lifetime. The icon itself sits behind TrayHost
// (QSystemTrayIcon in the client, a recorder in tests).

#include "app/desktop_hosts.h"
#include "shell/tray_menu.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace korvel::shell {

class TrayHost {
public:
    enum class Click { left, right };

    virtual ~TrayHost() = default;
    virtual void setIcon(const QString& file) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(const QList<TrayMenuEntry>& entries) = 0;
    virtual void popUpMenu() = 0;
    virtual void remove() = 0;

    // Set by the tray manager.
    std::function<void(Click)> onClick;
    std::function<void(const TrayMenuEntry&)> onEntry;
};

class QtTrayHost : public QObject, public TrayHost {
    Q_OBJECT
public:
    QtTrayHost();
    ~QtTrayHost() override;

    void setIcon(const QString& file) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<TrayMenuEntry>& entries) override;
    void popUpMenu() override;
    void remove() override;

    // For tests: the menu as Qt shows it (null before the first setMenu).
    QMenu* menu() const { return _menu.get(); }

private:
    void ensureIcon();
    void fill(QMenu* menu, const QList<TrayMenuEntry>& entries);

    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
};

class Tray : public app::TrayControl {
public:
    // host: not owned; texts: the current localised texts at each update.
    explicit Tray(TrayHost& host, std::function<const l10n::AppLocalizations&()> texts);

    QCoro::Task<> update(TrayState state) override;
    QCoro::Task<> destroy() override;
    // Copies the commands for the shell to the clipboard; an unknown shell does nothing.
    static void copyEnv(qint64 port, const QString& shell);

    TrayHost& host() const { return _host; }

private:
    TrayHost& _host;
    const std::function<const l10n::AppLocalizations&()> _texts;
    std::optional<QString> _iconFile;
    std::optional<QString> _toolTip;
};

} // namespace korvel::shell
