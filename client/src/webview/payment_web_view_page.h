#pragma once

// The in-app payment page: a checkout link in an embedded browser with a profile of its own. Addresses a payment
// provider's success page would have are only a hint: the page then asks the panel for the order's status, and
// only a paid status (1 or 3) counts; without an order number to ask about it never reports paid, so the opener's
// checkout dialog asks instead. Back goes back inside the view first, then asks whether the payment is done. Every
// navigation, redirects included, keeps to the rule of the first address (panel::paymentUrl).

#include "pages/commerce/commerce_routes.h"
#include "pages/commerce/payment_web_view_state.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;
class QWebEngineProfile;
class QWebEngineView;

namespace korvel::widgets {
class CommonScaffold;
class StatusMessage;
} // namespace korvel::widgets

namespace korvel::webview {

class PaymentWebViewPage : public QWidget {
    Q_OBJECT

public:
    // orderStatus asks the panel; empty: never reported paid.
    PaymentWebViewPage(commerce::PaymentWebViewArgs args,
                       std::function<QCoro::Task<std::optional<qint64>>(QString tradeNo)> orderStatus,
                       QWidget* parent = nullptr);

    commerce::PaymentWebViewState& state() { return *_state; }
    QWebEngineView* view() const { return _view; }

private:
    void close(bool paid);
    void reload();
    void scaffoldLoading(bool loading);

    commerce::PaymentWebViewState* _state; // child
    QWebEngineProfile* _profile;           // child
    QWebEngineView* _view;                 // child
    QStackedLayout* _stack = nullptr;
    widgets::StatusMessage* _error = nullptr;     // in the stack
    widgets::CommonScaffold* _scaffold = nullptr; // child
};

} // namespace korvel::webview
