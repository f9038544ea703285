/*
 * Runs the daily check-in through an injected call and keeps its outcome as a text for display.
 * The signal is emitted twice per attempt, once when it becomes busy and once when the result is
 * set. A success and an outright refusal both store today's date, while other failures store
 * nothing.
 */
#include "pages/dashboard/checkin_controller.h"

#include "l10n/app_localizations.h"
#include "panel/panel_error.h"
#include "storage/preferences.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QPointer>

namespace korvel::dashboard {

CheckinController::CheckinController(CheckIn checkIn, storage::Preferences& preferences, QString preferenceKey,
                                     Clock& clock, QObject* parent)
    : QObject(parent),
      _checkIn(std::move(checkIn)),
      _preferences(preferences),
      _key(std::move(preferenceKey)),
      _clock(clock)
{
}

QString CheckinController::todayText(const Clock& clock)
{
    // The day is the local one: at UTC+8, 17:00 UTC already gives the next day's date.
    return clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

// Works on its arguments alone, with key and date held by value, because it runs detached from the
// caller.
QCoro::Task<> CheckinController::storeDate(storage::Preferences* preferences, QString key, QString date)
{
    // A failed write only means the dialog may be offered again later today.
    try {
        co_await preferences->setString(key, date);
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("storing the check-in date"));
    }
}

QCoro::Task<> CheckinController::doCheckIn()
{
    // A second call during a running attempt is dropped, so two requests never overlap.
    if (_busy || settled() || !_checkIn) {
        co_return;
    }
    _busy = true;
    emit changed();
    // The object may be destroyed while the request is pending; no member is touched after the
    // wait until this pointer has been checked.
    const QPointer self(this);
    std::optional<QString> answer;
    QString failure;
    bool refused = false;
    try {
        answer = co_await _checkIn();
    } catch (const panel::RefusalError& error) {
        failure = error.message();
        refused = true;
    } catch (const panel::MessageError& error) {
        failure = error.message();
    } catch (const std::exception&) {
        // The failure text stays empty here, so the translated general message is shown instead of
        // technical details.
        CommonPrint::logCaught(QStringLiteral("checking in"));
    }
    if (!self) {
        co_return;
    }
    _busy = false;
    // An empty optional without an exception counts as a failure, whereas a blank answer is a
    // success shown with the standard text.
    if (answer) {
        // The date at the moment the answer arrived, so a check-in near midnight counts for that day.
        detached(storeDate(&_preferences, _key, todayText(_clock)), this);
        _done = true;
        _result = answer->trimmed().isEmpty() ? l10n::currentAppLocalizations().checkinSuccess() : *answer;
    } else {
        _result = failure.trimmed().isEmpty() ? l10n::currentAppLocalizations().checkinFailed() : failure;
        if (refused) {
            detached(storeDate(&_preferences, _key, todayText(_clock)), this);
            _refused = true;
        }
    }
    emit changed();
}

} // namespace korvel::dashboard
