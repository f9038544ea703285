/*
 * Listens to the route changes of each navigator around a widget and recomputes one flag from
 * them, rebuilding the connections whenever the widget is shown or reparented.
 */
#include "navigation/cover_watch.h"

#include "navigation/navigator.h"

#include <QEvent>
#include <QWidget>

namespace korvel::navigation {

CoverWatch::CoverWatch(QWidget* widget) : QObject(widget), _widget(widget)
{
    // A widget moved into another route's host is shown again there.
    widget->installEventFilter(this);
    follow();
}

bool CoverWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _widget && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        follow();
    }
    return false;
}

void CoverWatch::follow()
{
    // Old connections go first; otherwise a navigator met again would call update() twice per
    // change.
    for (const QPointer<Navigator>& navigator : std::as_const(_navigators)) {
        if (navigator) {
            disconnect(navigator, nullptr, this, nullptr);
        }
    }
    _navigators.clear();
    for (Navigator* navigator = Navigator::of(_widget); navigator; navigator = navigator->parentNavigator()) {
        connect(navigator, &Navigator::routesChanged, this, &CoverWatch::update);
        _navigators.append(navigator);
    }
    update();
}

void CoverWatch::update()
{
    bool covered = false;
    // Climbs from the widget's route to the route that holds its navigator, and so on outwards: a
    // page that is current in its own navigator still counts as covered when the outer page is
    // not.
    for (const Route* route = Route::of(_widget); route && !covered;
         route = route->navigator() ? Route::of(route->navigator()) : nullptr) {
        covered = !route->isCurrent();
    }
    if (covered != _covered) {
        _covered = covered;
        emit coveredChanged(covered);
    }
}

} // namespace korvel::navigation
