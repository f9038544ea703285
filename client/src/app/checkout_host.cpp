/*
 * Shows a checkout's messages, dialogs and pages over the widget that started it, and turns each
 * request into a harmless answer once that widget is gone or the matching hook is empty. The
 * widget is held through a QPointer, which becomes null when it is destroyed, and isMounted reads
 * just that. Messages go through snackBar, which picks the screen's hook or the global state; the
 * confirmation and the loading dialog use the global state and need no hook.
 */
#include "app/checkout_host.h"

#include "l10n/app_localizations.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace korvel::app {

CheckoutHost::CheckoutHost(QWidget* context, GlobalState& globalState, CheckoutScreens screens)
    : openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      _context(context),
      _globalState(globalState),
      _screens(std::move(screens))
{
}

CheckoutHost::~CheckoutHost() = default;

bool CheckoutHost::isMounted() const { return !_context.isNull(); }

void CheckoutHost::snackBar(const QString& text, qint64 durationMs, bool error,
                            const std::optional<MessageActionState>& action)
{
    if (!isMounted()) {
        return;
    }
    // The screen's hook wins. The fallback carries the text and the action only, so durationMs and
    // error have no effect there.
    if (_screens.snackBar) {
        _screens.snackBar(_context, text, durationMs, error, action);
        return;
    }
    _globalState.showNotifier(text, action);
}

void CheckoutHost::showSnackBar(const QString& text, qint64 durationMs)
{
    snackBar(text, durationMs, false, std::nullopt);
}

void CheckoutHost::showErrorSnackBar(const QString& text, bool withOrdersAction)
{
    std::optional<MessageActionState> action;
    // Without a showOrders hook the error still appears, but with no button.
    if (withOrdersAction && _screens.showOrders) {
        // The button may be pressed after this host or its screen is gone, so the action holds a
        // guarded pointer and its own copy of the hook instead of this.
        const QPointer<QWidget> context = _context;
        const auto showOrders = _screens.showOrders;
        action = MessageActionState{l10n::currentAppLocalizations().orders(), [context, showOrders] {
                                        if (context) {
                                            showOrders(context);
                                        }
                                    }};
    }
    snackBar(text, 0, true, action);
}

QCoro::Task<bool> CheckoutHost::openExternal(QUrl url)
{
    // The checkout runner checks this too; the browser is never handed anything but a web page.
    if (url.scheme() != u"https" && url.scheme() != u"http") {
        CommonPrint::log(QStringLiteral("Not opened in the browser: not a web address"));
        co_return false;
    }
    // An emptied openUrl counts as not opened.
    co_return openUrl&& openUrl(url);
}

QCoro::Task<bool> CheckoutHost::openPaymentWebView(QUrl url)
{
    if (!_screens.paymentWebView || !isMounted()) {
        co_return false;
    }
    const bool paid = co_await _screens.paymentWebView(_context, url);
    co_return paid;
}

QCoro::Task<> CheckoutHost::showCheckoutDialog(panel::CheckoutDialogRequest request)
{
    if (!_screens.checkoutDialog || !isMounted()) {
        co_return;
    }
    co_await _screens.checkoutDialog(_context, std::move(request));
}

QCoro::Task<> CheckoutHost::openPaymentPage(panel::PaymentPageRequest request)
{
    if (!_screens.paymentPage || !isMounted()) {
        co_return;
    }
    co_await _screens.paymentPage(_context, std::move(request));
}

QCoro::Task<bool> CheckoutHost::confirm(QString title, QString message)
{
    const std::optional<bool> answer = co_await _globalState.showMessage(message, title, true);
    // An answer without a value is not equal to true, so only an explicit yes confirms.
    co_return answer == true;
}

QDialog* CheckoutHost::makeLoadingDialog(const QString& text, QWidget* parent)
{
    // The layout, the bar and the label belong to the dialog and are deleted with it.
    auto* dialog = new QDialog(parent);
    auto* layout = new QVBoxLayout(dialog);
    auto* progress = new QProgressBar(dialog);
    progress->setRange(0, 0); // no known end: a moving mark
    progress->setTextVisible(false);
    layout->addWidget(progress);
    layout->addSpacing(20);
    layout->addWidget(new QLabel(text, dialog));
    return dialog;
}

void CheckoutHost::showLoading(const QString& text)
{
    if (!isMounted()) {
        return;
    }
    // At most one loading dialog is tracked: a second call ends the earlier one before its pointer
    // is overwritten.
    closeLoading();
    QDialog* dialog = makeLoadingDialog(text, _context);
    // Remembered before it is shown, so that closeLoading can end it from then on.
    _loading = dialog;
    detached(_globalState.showCommonDialog(dialog, _context, false, true), dialog);
}

void CheckoutHost::closeLoading()
{
    // Null when nothing is loading or the dialog has been deleted elsewhere, so an extra call does
    // nothing.
    if (_loading) {
        _loading->done(QDialog::Rejected);
        _loading.clear();
    }
}

} // namespace korvel::app
