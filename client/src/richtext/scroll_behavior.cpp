#include "richtext/scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QScroller>
#include <QScrollerProperties>

namespace korvel::richtext {

namespace {

void followDrags(QAbstractScrollArea* area)
{
    QWidget* viewport = area->viewport();
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    // Clamping: the content stops at its edges instead of springing back from beyond them.
    const QVariant off = QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, off);
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, off);
    // A press reaches the list at once. Held back, the scroller re-aims it by where the pointer is on the screen
    // when it lets it go: a press on a list still sliding into place, or at a point its window does not cover, went
    // nowhere, and the release alone clicked nothing.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    scroller->setScrollerProperties(properties);
}

} // namespace

void applyBaseScrollBehavior(QAbstractScrollArea* area)
{
    followDrags(area);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void applyHiddenBarScrollBehavior(QAbstractScrollArea* area)
{
    followDrags(area);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

} // namespace korvel::richtext
