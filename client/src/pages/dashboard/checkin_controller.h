#pragma once

// The state and command of the daily check-in dialog: busy while the panel's check-in runs, then done with the
// panel's text (and today's local date stored under the given preference key), refused in the panel's words (a
// check-in already made: the date stored too, nothing more to offer), or offered again with the failure's text.
// A second request cannot start while one runs or once the check-in is done or refused.

#include "async/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::storage {
class Preferences;
}

namespace korvel::dashboard {

class CheckinController : public QObject {
    Q_OBJECT
public:
    // Completes with the text to show, fails when the panel refuses.
    using CheckIn = std::function<QCoro::Task<QString>()>;

    // The preferences are not owned and outlive the controller.
    CheckinController(CheckIn checkIn, storage::Preferences& preferences, QString preferenceKey,
                      Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Today's local date as stored: "yyyy-MM-dd".
    static QString todayText(const Clock& clock);

    const QString& preferenceKey() const { return _key; }
    bool busy() const { return _busy; }
    bool done() const { return _done; }
    bool refused() const { return _refused; }
    // Done or refused: the check-in is no longer offered.
    bool settled() const { return _done || _refused; }
    const std::optional<QString>& resultText() const { return _result; }
    // The outlined button closes the dialog unless a request runs.
    bool canClose() const { return !_busy; }

    QCoro::Task<> doCheckIn();

signals:
    void changed();

private:
    static QCoro::Task<> storeDate(storage::Preferences* preferences, QString key, QString date);

    CheckIn _checkIn;
    storage::Preferences& _preferences;
    QString _key;
    Clock& _clock;
    bool _busy = false;
    bool _done = false;
    bool _refused = false;
    std::optional<QString> _result;
};

} // namespace korvel::dashboard
