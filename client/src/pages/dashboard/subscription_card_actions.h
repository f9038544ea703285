#pragma once

// What the subscription block's buttons do: the renewal (the plans tab without a plan, else the plan's detail page
// after a lookup of at most 30 s), the traffic-reset purchase, and starting the next traffic period early after a
// confirmation. The screen hands in the dialogs, pages and messages; the texts and the order of steps live here.

#include "async/clock.h"
#include "models/panel_plan.h"
#include "pages/commerce/plan_lookup.h"
#include "pages/dashboard/subscription_card.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace korvel::state {
class Container;
}

namespace korvel::dashboard {

// How a message of the block is shown: a plain one, a notice (the plan-not-found redirect) or an error.
enum class CardMessage { plain, notice, error };

struct CardActionHooks {
    // The remote configuration's Store switch is not 0; read at every press.
    std::function<bool()> canShowStore;
    // The plans tab of the home screen.
    std::function<void()> toPlans;
    std::function<QCoro::Task<PlanDetail>(qint64 planId)> fetchPlanDetail;
    // The "Getting plan info..." dialog that nothing but the flow closes.
    std::function<void(bool shown)> setPlanLoading;
    std::function<void(const PlanDetail& plan)> openPlanDetail;
    // The traffic-reset purchase (confirmation, order, payment page); never fails.
    std::function<QCoro::Task<>(qint64 planId)> startResetTraffic;
    // The next-period question: true only for Confirm.
    std::function<QCoro::Task<bool>()> confirmNextPeriod;
    std::function<QCoro::Task<>()> startNextPeriod;
    std::function<void(const QString& text, CardMessage kind)> showMessage;
};

// The text of a failed next-period request, without the generic "Operation failed..." prefix.
QString nextPeriodFailureText(const std::exception_ptr& error);

class SubscriptionCardActions : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPlanDetailLimitMs = commerce::kPlanLookupLimitMs;

    // container and clock outlive the object.
    SubscriptionCardActions(state::Container& container, Clock& clock, CardActionHooks hooks,
                            QObject* parent = nullptr);

    // A next-period request is running: its button is disabled and shows a spinner.
    bool advancing() const { return _advancing; }

    // The button of kind was pressed; reads the subscription as it is now.
    QCoro::Task<> trigger(SubscriptionActionKind kind);
    QCoro::Task<> renewOrBuy();
    QCoro::Task<> navigateToPlanDetail(qint64 planId);
    QCoro::Task<> resetTraffic(qint64 planId);
    QCoro::Task<> advanceNextPeriod();

signals:
    void changed();

private:
    bool canShowStore() const;
    void message(const QString& text, CardMessage kind) const;
    void setAdvancing(bool on);

    state::Container& _container;
    Clock& _clock;
    CardActionHooks _hooks;
    bool _advancing = false;
};

} // namespace korvel::dashboard
