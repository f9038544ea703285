// The commerce screens' parts that need no panel: plan cards (periods with chips, a one-time plan with feature
// lines whose detail is being fetched, a sold-out plan and one without a price), and the checkout dialog in its QR
// and confirmation modes, and its give-up question.

#include "gallery.h"

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "navigation/dialog_route.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "pages/commerce/checkout_dialog.h"
#include "pages/commerce/commerce_dialogs.h"
#include "pages/commerce/plans_controller.h"
#include "pages/commerce/plans_page.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

using namespace korvel::commerce;

// Never advanced: the countdown stays where the picture finds it.
ManualClock& frozenClock()
{
    // Static, so the reference stays valid for dialogs that live on after the function that made
    // them.
    static ManualClock clock;
    return clock;
}

// Sets only the id and the name. Callers add the prices they want; a plan left as it comes from
// here is the card without a price.
Plan plan(qint64 id, const char* name)
{
    Plan p;
    p.id = id;
    p.name = QString::fromUtf8(name);
    return p;
}

// Stacks four cards built from local data. Each card gets the plan together with the price options
// worked out from that same plan, so prices must be set before priceOptionsFor() is called.
QWidget* planCards(PageContext& ctx)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the scroll area, so the cards are laid out for the
    // shot's size.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    Plan pro = plan(1, "Pro");
    pro.monthPrice = 1500;
    pro.quarterPrice = 4200;
    pro.halfYearPrice = 8000;
    pro.yearPrice = 15000;
    pro.twoYearPrice = 26800;
    pro.capacityLimit = 12;
    const QString html = QStringLiteral("<p><b>200 GB</b> a month, 5 devices, <a href=\"https://example.com\">all "
                                        "regions</a></p>");
    column->addWidget(new PlanCard(pro, priceOptionsFor(pro), parsePlanContent(html), QStringLiteral("¥")));

    Plan once = plan(2, "Traveller");
    once.onetimePrice = 3000;
    // JSON content instead of HTML. The second entry has only a label and no feature, so both
    // forms of a line are in the picture.
    const QString features = QStringLiteral(
        R"({"description": "For a short trip", "features": [{"feature": "50 GB"}, {"label": "30 days"}]})");
    // Its detail is being fetched: the buy button turns a ring.
    auto* onceCard = new PlanCard(once, priceOptionsFor(once), parsePlanContent(features), QStringLiteral("¥"));
    onceCard->setLoading(true);
    column->addWidget(onceCard);

    Plan soldOut = plan(3, "Team");
    soldOut.monthPrice = 9900;
    // Zero means sold out, unlike Pro's limit of 12 above, which still leaves places.
    soldOut.capacityLimit = 0;
    column->addWidget(new PlanCard(soldOut, priceOptionsFor(soldOut), std::nullopt, QStringLiteral("¥")));

    const Plan pending = plan(4, "Coming soon");
    column->addWidget(new PlanCard(pending, priceOptionsFor(pending), std::nullopt, QStringLiteral("¥")));
    column->addStretch();
    scroll->setWidget(content);
    (void)ctx;
    return scroll;
}

// A checkout that goes nowhere: every status check answers 0, a cancel reports false, and being
// paid does nothing. The dialog therefore stays as it opened. The QR text is filled only in QR
// mode.
panel::CheckoutDialogRequest request(bool qr)
{
    panel::CheckoutDialogRequest r;
    r.tradeNo = QStringLiteral("2026121500001");
    r.isQrCode = qr;
    r.qrCode = qr ? QStringLiteral("https://pay.example.com/qr/2026121500001") : QString();
    r.orderStatus = [](QString) -> QCoro::Task<qint64> { co_return 0; };
    r.cancelOrder = []() -> QCoro::Task<bool> { co_return false; };
    r.onPaid = [] {};
    return r;
}

// Puts a plain page at the bottom of a navigator and lays the dialog over it. givingUp adds the
// question on top as a third route.
QWidget* checkoutDialog(PageContext& ctx, bool qr, bool givingUp = false)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* navigator = new navigation::Navigator;
    navigator->push(new navigation::PageRoute(
        [](QWidget* parent) {
            auto* page = new QLabel(QStringLiteral("Order payment"), parent);
            page->setAlignment(Qt::AlignCenter);
            return page;
        },
        ctx.isMobile()));
    // Runs after this function has returned, so the pointer and both flags are captured by value.
    // The dialogs are pushed only once the navigator is on screen.
    ctx.afterShow([navigator, qr, givingUp] {
        CheckoutDialogState::Hooks hooks;
        hooks.snackBar = [](const QString&) {};
        // Gives no answer to the give-up question. The question in the picture doesn't come from
        // this hook; it is pushed directly below.
        hooks.confirmGiveUp = []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; };
        navigator->push(
            new navigation::DialogRoute(new PaymentCheckoutDialog(request(qr), hooks, frozenClock()), false, true));
        // Pushed after the checkout dialog, so it lies above it and the QR code stays behind.
        if (givingUp) {
            const l10n::AppLocalizations& t = l10n::texts();
            navigator->push(new navigation::DialogRoute(
                warningDialog(t.cancelOrderConfirm(), t.cancelOrderDesc(), t.confirmReturn(), t.continueCancel()), true,
                true));
        }
    });
    return navigator;
}

} // namespace

KORVEL_GALLERY_PAGE("commerce-plan-cards", "Plan cards", planCards);
KORVEL_GALLERY_PAGE("commerce-checkout-qr", "Checkout dialog: QR code",
                    [](PageContext& ctx) { return checkoutDialog(ctx, true); });
KORVEL_GALLERY_PAGE("commerce-checkout-confirm", "Checkout dialog: confirmation",
                    [](PageContext& ctx) { return checkoutDialog(ctx, false); });
// QR mode with the question on top; the second flag is what adds it.
KORVEL_GALLERY_PAGE("commerce-checkout-give-up", "Checkout dialog: the give-up question",
                    [](PageContext& ctx) { return checkoutDialog(ctx, true, true); });

} // namespace korvel::gallery
