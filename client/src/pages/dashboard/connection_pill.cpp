/*
 * Turns the run time and the newest traffic sample into the pill's three strings. The controller
 * holds the last result and rebuilds it from fresh container reads when either provider changes,
 * so the strings come from one moment. Without a run time there are no texts at all, whatever the
 * samples say.
 */
#include "pages/dashboard/connection_pill.h"

#include "providers/runtime_providers.h"
#include "util/format.h"
#include "util/utils.h"

#include <algorithm>

namespace korvel::dashboard {

Traffic speedOf(const FixedList<Traffic>& traffics)
{
    if (traffics.size() == 0) {
        return {};
    }
    const Traffic& newest = traffics[traffics.size() - 1];
    // Negative readings are raised to zero: an up of -1 with a down of 2048 gives 0 and 2048.
    return {std::max(0.0, newest.up), std::max(0.0, newest.down)};
}

std::optional<ConnectionPillTexts> connectionPillTexts(const std::optional<qint64>& runTimeMs,
                                                       const FixedList<Traffic>& traffics)
{
    if (!runTimeMs) {
        return std::nullopt;
    }
    const Traffic speed = speedOf(traffics);
    const QString perSecond = QStringLiteral("/s");
    return ConnectionPillTexts{utils::getTimeText(*runTimeMs), num_ext::traffic(speed.down).show() + perSecond,
                               num_ext::traffic(speed.up).show() + perSecond};
}

ConnectionPillController::ConnectionPillController(state::Container& container, QObject* parent)
    : QObject(parent), _container(container)
{
    container.changes(providers::runTimeProvider, this, [this](const auto&) { refresh(); });
    container.changes(providers::trafficsProvider, this, [this](const auto&) { refresh(); });
    _texts =
        connectionPillTexts(container.read(providers::runTimeProvider), container.read(providers::trafficsProvider));
}

void ConnectionPillController::refresh()
{
    auto next =
        connectionPillTexts(_container.read(providers::runTimeProvider), _container.read(providers::trafficsProvider));
    // The comparison is on the finished strings, so a new sample that formats to the same text
    // emits nothing.
    if (next != _texts) {
        _texts = std::move(next);
        emit changed();
    }
}

} // namespace korvel::dashboard
