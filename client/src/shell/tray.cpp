/*
 * Shows the tray icon and its menu through Qt and feeds them from the tray state. Tray::update
 * derives the icon file, tool tip and menu entries and hands them to the host; clicks come back
 * through the host's onClick and onEntry callbacks. QtTrayHost makes its icon on first use, so the
 * setters may be called in any order, and after remove the next one makes a new icon.
 */
#include "shell/tray.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace korvel::shell {

QtTrayHost::QtTrayHost() = default;

// Defaulted here, where QMenu and QSystemTrayIcon are complete types, as the unique_ptr members
// need to delete them.
QtTrayHost::~QtTrayHost() = default;

void QtTrayHost::ensureIcon()
{
    if (_icon) {
        return;
    }
    _icon = std::make_unique<QSystemTrayIcon>();
    connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Read at click time, so the callback may be set after the icon exists.
        if (!onClick) {
            return;
        }
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            onClick(Click::left);
        } else if (reason == QSystemTrayIcon::Context) {
            onClick(Click::right);
        }
    });
}

void QtTrayHost::setIcon(const QString& file)
{
    ensureIcon();
    _icon->setIcon(QIcon(file));
    _icon->show();
}

void QtTrayHost::setToolTip(const QString& text)
{
    ensureIcon();
    _icon->setToolTip(text);
}

void QtTrayHost::setMenu(const QList<TrayMenuEntry>& entries)
{
    ensureIcon();
    auto menu = std::make_unique<QMenu>();
    fill(menu.get(), entries);
    // Not the icon's own context menu: a right click already pops it up through the shell, and a second popup
    // of the same menu closes the first.
    // The old menu may be the one whose entry was just clicked: it goes on the next turn.
    if (_menu) {
        _menu.release()->deleteLater();
    }
    _menu = std::move(menu);
}

void QtTrayHost::fill(QMenu* menu, const QList<TrayMenuEntry>& entries)
{
    for (const TrayMenuEntry& entry : entries) {
        switch (entry.kind) {
        case TrayEntryKind::separator:
            menu->addSeparator();
            break;
        case TrayEntryKind::submenu:
            fill(menu->addMenu(entry.label), entry.children);
            break;
        case TrayEntryKind::normal:
        case TrayEntryKind::checkbox: {
            QAction* action = menu->addAction(entry.label);
            action->setCheckable(entry.kind == TrayEntryKind::checkbox);
            action->setChecked(entry.checked);
            action->setEnabled(entry.enabled);
            // The mark follows the state the next menu is built from, not the click.
            connect(action, &QAction::triggered, this, [this, entry] {
                // The lambda holds its own copy of the entry, so it works after the caller's list
                // is gone.
                if (onEntry) {
                    onEntry(entry);
                }
            });
            break;
        }
        }
    }
}

void QtTrayHost::popUpMenu()
{
    // No menu exists before the first setMenu or after remove.
    if (_menu && !_menu->isVisible()) {
        _menu->popup(QCursor::pos());
    }
}

void QtTrayHost::remove()
{
    if (_icon) {
        _icon->hide();
    }
    _icon.reset();
    // Deferred as in setMenu, since the call may come from an entry of this very menu.
    if (_menu) {
        _menu.release()->deleteLater();
    }
}

Tray::Tray(TrayHost& host, std::function<const l10n::AppLocalizations&()> texts) : _host(host), _texts(std::move(texts))
{
}

QCoro::Task<> Tray::update(TrayState state)
{
    const QString file = trayIconFile(trayIconColor(state));
    if (_iconFile != file) {
        _host.setIcon(file);
        _iconFile = file;
    }
    if (!_toolTip) {
        _host.setToolTip(kTrayToolTip);
        _toolTip = kTrayToolTip;
    }
    _host.setMenu(buildTrayMenu(state, _texts()));
    co_return;
}

QCoro::Task<> Tray::destroy()
{
    _host.remove();
    // Forgotten with the icon: otherwise an update with the same colour would skip setIcon, the
    // call that shows the new icon.
    _iconFile.reset();
    _toolTip.reset();
    co_return;
}

void Tray::copyEnv(qint64 port, const QString& shell)
{
    if (const std::optional<QString> text = copyEnvText(port, shell)) {
        QGuiApplication::clipboard()->setText(*text);
    }
}

} // namespace korvel::shell
