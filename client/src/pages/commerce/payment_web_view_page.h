#pragma once

// The in-app payment page: a checkout link in an embedded browser with a profile of its own. Addresses a payment
// provider's success page would have are only a hint: the page then asks the panel for the order's status, and
// only a paid status (1 or 3) counts; without an order number to ask about it never reports paid, so the opener's
// checkout dialog asks instead. Back goes back inside the view first, then asks whether the payment is done.

#include "pages/commerce/commerce_routes.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QWebEngineProfile;
class QWebEngineView;

namespace korvel::commerce {

// Whether an address looks like a payment provider's success page.
bool isPaymentSuccessUrl(const QString& address);

enum class LeaveAction { paid, leave, cancel };

class PaymentWebViewState : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The panel's status of the order; none when it cannot be asked.
        std::function<QCoro::Task<std::optional<qint64>>(QString tradeNo)> orderStatus;
        // Closes the page with the result.
        std::function<void(bool paid)> close;
        std::function<bool()> canGoBack;
        std::function<void()> goBack;
        std::function<QCoro::Task<std::optional<LeaveAction>>()> askLeave;
    };

    PaymentWebViewState(QString tradeNo, Hooks hooks, QObject* parent = nullptr);

    bool isCompleted() const { return _completed; }
    bool isChecking() const { return _checking; }

    // Every address the view reports.
    QCoro::Task<> onUrlChanged(QString address);
    // Back, from the title bar or the system.
    QCoro::Task<> onWillPop();

private:
    QCoro::Task<> finishVerified();

    QString _tradeNo;
    Hooks _hooks;
    bool _completed = false;
    bool _checking = false;
};

class PaymentWebViewPage : public QWidget {
    Q_OBJECT

public:
    // orderStatus asks the panel; empty: never reported paid.
    PaymentWebViewPage(PaymentWebViewArgs args,
                       std::function<QCoro::Task<std::optional<qint64>>(QString tradeNo)> orderStatus,
                       QWidget* parent = nullptr);

    PaymentWebViewState& state() { return *_state; }
    QWebEngineView* view() const { return _view; }

private:
    void close(bool paid);
    void reload();
    void scaffoldLoading(bool loading);

    PaymentWebViewState* _state; // child
    QWebEngineProfile* _profile; // child
    QWebEngineView* _view;       // child
    QStackedLayout* _stack = nullptr;
    QLabel* _error = nullptr;
};

} // namespace korvel::commerce
