#pragma once

// The texts of the dashboard's connection pill: the run time and the download and upload speeds of the last
// second, from the newest two traffic samples.

#include "models/core_records.h"
#include "util/fixed_list.h"

#include <QObject>
#include <QString>

#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::dashboard {

struct ConnectionPillTexts {
    QString runTime;
    QString down;
    QString up;

    bool operator==(const ConnectionPillTexts&) const = default;
};

// The speeds of the newest sample: the core reports the current speed (bytes a second), not running totals.
// No sample reads as no traffic.
Traffic speedOf(const FixedList<Traffic>& traffics);
// None while no run is active.
std::optional<ConnectionPillTexts> connectionPillTexts(const std::optional<qint64>& runTimeMs,
                                                       const FixedList<Traffic>& traffics);

class ConnectionPillController : public QObject {
    Q_OBJECT
public:
    explicit ConnectionPillController(state::Container& container, QObject* parent = nullptr);

    const std::optional<ConnectionPillTexts>& texts() const { return _texts; }

signals:
    void changed();

private:
    void refresh();

    state::Container& _container;
    std::optional<ConnectionPillTexts> _texts;
};

} // namespace korvel::dashboard
