#include "shell/scroll_behaviors.h"

#include "richtext/scroll_behavior.h"

#include <QAbstractItemView>
#include <QEvent>

namespace korvel::shell {
namespace {

constexpr char kApplied[] = "korvelScrollBehavior";

} // namespace

ScrollBehaviors::ScrollBehaviors(QObject* parent) : QObject(parent) {}

bool ScrollBehaviors::eventFilter(QObject* watched, QEvent* event)
{
    // Every widget is polished once before it first shows: the cheapest moment to meet each list.
    if (event->type() == QEvent::Polish) {
        auto* list = qobject_cast<QAbstractItemView*>(watched);
        if (list && !list->dragEnabled() && !list->property(kApplied).toBool()) {
            list->setProperty(kApplied, true);
            richtext::applyBaseScrollBehavior(list);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvel::shell
