/*
 * Carries out what the panel side asks of the application. Messages and the update question go to
 * the global state, links go to the desktop after a check of their scheme, and the rest is passed
 * to hooks that may still be empty when a call arrives. An empty hook makes the call do nothing or
 * give an empty result, so callers need not know which owners are up.
 */
#include "app/panel_host.h"

#include "app/dialog_service.h"
#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>

namespace korvel::app {
namespace {

// Links from the panel open only on the web.
bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

PanelHost::PanelHost(GlobalState& state) : _state(state), _accentColor(GlobalState::kDefaultAccentColor) {}

void PanelHost::showMessage(const QString& title, const QString& text)
{
    // Not waited for, and not cancelable, so there is just the confirm button and no answer to
    // pass back.
    detached(_state.showMessage(text, title, false), _lifetime.watch(), "PanelHost");
}

QCoro::Task<bool> PanelHost::askToUpdate(providers::UpdateOffer offer)
{
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    QString text = offer.version + QStringLiteral("\nWindows");
    // Version "2.1" with notes "Fixes" gives "2.1", "Windows", an empty line and "Fixes"; blank
    // notes add nothing.
    if (!offer.body.trimmed().isEmpty()) {
        text += QStringLiteral("\n\n") + offer.body.trimmed();
    }
    QDialog* dialog =
        makeMessageDialog(texts.discoverNewVersion(), text, !offer.forced, texts.cancel(), texts.goDownload());
    // A forced update has no Cancel button and cannot be dismissed either; both follow from
    // offer.forced.
    const std::optional<int> code = co_await _state.showCommonDialog(dialog, nullptr, !offer.forced);
    // Cancel and dismissal both count as no.
    co_return code.has_value() && *code == QDialog::Accepted;
}

void PanelHost::showSnackBar(const QString& text)
{
    if (_hooks.showSnackBar) {
        _hooks.showSnackBar(text);
    }
}

bool PanelHost::openUrl(const QUrl& url)
{
    if (!isWebLink(url)) {
        CommonPrint::log(QStringLiteral("refused to open a link that is not http or https"), LogLevel::warning);
        return false;
    }
    return QDesktopServices::openUrl(url);
}

// Inactive counts as background too, for example when another program's window has the focus.
bool PanelHost::appInForeground() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

bool PanelHost::isAppInForeground() const { return appInForeground(); }

void PanelHost::resetSignInPrompts()
{
    if (_hooks.resetSignInPrompts) {
        _hooks.resetSignInPrompts();
    }
}

void PanelHost::openLogin()
{
    if (_hooks.openLogin) {
        _hooks.openLogin();
    }
}

QCoro::Task<> PanelHost::deleteProfile(qint64 id)
{
    if (_hooks.deleteProfile) {
        co_await _hooks.deleteProfile(id);
    }
}

void PanelHost::updateTicketUnread(const QList<qint64>& stat)
{
    if (_hooks.updateTicketUnread) {
        _hooks.updateTicketUnread(stat);
    }
}

QList<NavigationItem> PanelHost::navigationItems(bool openLogs, bool hasMore, bool hasStore) const
{
    return _hooks.navigationItems ? _hooks.navigationItems(openLogs, hasMore, hasStore) : QList<NavigationItem>();
}

} // namespace korvel::app
