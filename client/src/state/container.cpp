#include "state/container.h"

namespace korvel::state {
namespace {

QHash<detail::EntryKey, detail::Graph::Make> overrideTable(const QList<Override>& overrides)
{
    QHash<detail::EntryKey, detail::Graph::Make> table;
    for (const Override& o : overrides) {
        // A later override of the same entry wins.
        table.insert(o.key(), o.make());
    }
    return table;
}

} // namespace

Container::Container(const QList<Override>& overrides)
    : _graph(std::make_shared<detail::Graph>(*this, overrideTable(overrides)))
{
}

Container::~Container() = default;

} // namespace korvel::state
