/*
 * Looks up the page's factory in the web module at each call and hands it the arguments, falling
 * back to a plain label when the lookup gives null.
 */
#include "pages/commerce/payment_web_view.h"

#include "l10n/app_localizations.h"
#include "ui/web_module.h"

#include <QLabel>

namespace korvel::commerce {

QWidget* createPaymentWebViewPage(PaymentWebViewArgs args, OrderStatusQuery orderStatus, QWidget* parent)
{
    if (auto* make = ui::moduleFunction(kPaymentWebViewFactory)) {
        return make(std::move(args), std::move(orderStatus), parent);
    }
    // The label drops args and orderStatus, so it loads no link and never asks for the order's
    // status; with a null parent the caller must delete it.
    auto* unavailable = new QLabel(l10n::currentAppLocalizations().webView2NotInstalledDesc(), parent);
    unavailable->setAlignment(Qt::AlignCenter);
    unavailable->setWordWrap(true);
    return unavailable;
}

} // namespace korvel::commerce
