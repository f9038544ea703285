#pragma once

// The renewal's plan lookup that the dashboard's subscription block and the account tab share: the plan's detail
// fetched within 30 s under a loading dialog only the lookup closes, then its detail page; a vanished plan leads to
// the plans tab, an ended session to the login screen, any other failure to a message in the user's words.

#include "async/clock.h"
#include "models/panel_plan.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QDialog;

namespace korvel::app {
class GlobalState;
}

namespace korvel::navigation {
class Navigator;
}

namespace korvel::commerce {

inline constexpr qint64 kPlanLookupLimitMs = 30'000;

// What the lookup does around the request; a missing step is skipped.
struct PlanLookupSteps {
    std::function<QCoro::Task<PlanDetail>(qint64 planId)> fetchPlanDetail;
    std::function<void(bool shown)> setLoading;
    std::function<void(const PlanDetail& plan)> openPlanDetail;
    // The plans tab; taken only while the store is on.
    std::function<void()> toPlans;
    // The remote configuration's Store switch, read when the plan turns out gone (on without the step).
    std::function<bool()> canShowStore;
    // An ended session is handed to sessionExpired instead of a message (both or neither).
    std::function<bool(std::exception_ptr)> isSessionInvalid;
    std::function<QCoro::Task<>()> sessionExpired;
    // error false: the plans-tab notice of a vanished plan; true: a failure.
    std::function<void(const QString& text, bool error)> showMessage;
};

// Runs the lookup for planId. owner is the screen that asked: once it is gone only the dialog is closed, so the
// dialog never stays over the window.
QCoro::Task<> lookUpPlanDetail(Clock& clock, PlanLookupSteps steps, qint64 planId, QPointer<QObject> owner);

// The lookup failed because the plan no longer exists.
bool isPlanNotExistError(const std::exception_ptr& error);
// "Failed to get plan info: <reason>", the reason in the user's words.
QString planDetailFailureText(const std::exception_ptr& error);
// Time-outs and failed connections of the panel client in the user's words; none for other failures.
std::optional<QString> transportFailureText(const std::exception_ptr& error);

// The lookup's "Getting plan info..." dialog in the running client: a spinner with the text below it, shown
// through the common dialog host; neither Back nor a click outside closes it.
class PlanLoadingDialog {
public:
    // global outlives the dialog.
    explicit PlanLoadingDialog(app::GlobalState* global) : _global(global) {}
    void set(bool shown);

private:
    app::GlobalState* _global;
    QPointer<QDialog> _dialog;
};

// Pushes the plan's detail page on navigator (none: nothing).
void pushPlanDetail(navigation::Navigator* navigator, const PlanDetail& plan);

} // namespace korvel::commerce
