/*
 * Keeps a stack of routes and owns them from push to delete. A route sits in _routes while it is
 * on the stack, in _exiting while it animates out after a pop, or in _retired while the route that
 * displaced it is still entering. Pushes take the route's completion, run pushRoute and await the
 * result; pops go through popTop, which completes the route first and leaves the delete to
 * finishExit. updateVisibility then works out which routes on the stack still show.
 */
#include "navigation/navigator.h"

#include "base/assert.h"
#include "base/errors.h"
#include "navigation/modal_route.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace korvel::navigation {

Navigator::Navigator(QWidget* parent, Clock& clock) : QWidget(parent), _clock(clock)
{
    setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInModal(now); });
}

Navigator::~Navigator()
{
    // Routes own their widgets, which are children of this widget: drop them while both still exist.
    std::vector<Route*> all = std::move(_exiting);
    all.insert(all.end(), _routes.rbegin(), _routes.rend());
    for (const auto& [entering, old] : _retired) {
        all.push_back(old);
    }
    // The lists are emptied before the deletes, so a focus change during one finds no current
    // route in keepFocusInModal.
    _routes.clear();
    _retired.clear();
    for (Route* route : all) {
        delete route;
    }
}

Navigator* Navigator::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<const Navigator*>(w)) {
            return const_cast<Navigator*>(navigator);
        }
    }
    return nullptr;
}

Navigator* Navigator::rootOf(const QWidget* widget)
{
    Navigator* root = of(widget);
    while (root && root->parentNavigator()) {
        root = root->parentNavigator();
    }
    return root;
}

// Starts at the parent, as of(this) would return this navigator and the climbing loops in rootOf
// and createNamed would never end.
Navigator* Navigator::parentNavigator() const { return of(parentWidget()); }

void Navigator::define(const RouteName& name, RouteFactory factory) { _factories.insert(name, std::move(factory)); }

Route* Navigator::createNamed(const RouteName& name, const QVariant& arguments) const
{
    for (const Navigator* navigator = this; navigator; navigator = navigator->parentNavigator()) {
        const auto it = navigator->_factories.constFind(name);
        if (it != navigator->_factories.constEnd()) {
            return (*it)(arguments);
        }
    }
    throw InvalidArgument(QStringLiteral("No route named ") + name.text(), QStringLiteral("name"), name.text());
}

QCoro::Task<RouteResult> Navigator::push(Route* route)
{
    // Holding the shared completion lets the await go on without touching the route, which may be
    // deleted before this coroutine resumes.
    std::shared_ptr<RouteCompletion> completion = route->completion();
    pushRoute(route);
    RouteCompletion::Awaiter done{completion};
    co_return co_await done;
}

QCoro::Task<RouteResult> Navigator::pushNamed(const RouteName& name, const QVariant& arguments)
{
    // Not a coroutine itself: an unknown name throws from this call, not from an awaited task.
    return push(createNamed(name, arguments));
}

QCoro::Task<RouteResult> Navigator::pushReplacement(Route* route, RouteResult result)
{
    std::shared_ptr<RouteCompletion> completion = route->completion();
    std::vector<Route*> retired;
    if (Route* old = currentRoute()) {
        // The old route leaves the stack before pushRoute looks at it. With [A], replacing A by B
        // makes B the first route, so it appears without animation and A is deleted at once; with
        // [A, B], C animates in and B waits in _retired.
        _routes.pop_back();
        old->_completion->complete(std::move(result));
        retired.push_back(old);
    }
    pushRoute(route);
    retireAfterEnter(route, std::move(retired));
    RouteCompletion::Awaiter done{completion};
    co_return co_await done;
}

QCoro::Task<RouteResult> Navigator::pushAndRemoveUntil(Route* route, const RoutePredicate& keep)
{
    std::shared_ptr<RouteCompletion> completion = route->completion();
    std::vector<Route*> retired;
    // An empty keep accepts nothing and clears the stack. For [A, B, C] with keep accepting A, C
    // and B are retired. keep is used up before the first suspension, as QCoro tasks start
    // eagerly.
    while (!_routes.empty() && !(keep && keep(*_routes.back()))) {
        Route* old = _routes.back();
        _routes.pop_back();
        old->_completion->complete(std::nullopt);
        retired.push_back(old);
    }
    pushRoute(route);
    retireAfterEnter(route, std::move(retired));
    RouteCompletion::Awaiter done{completion};
    co_return co_await done;
}

void Navigator::pushRoute(Route* route)
{
    KORVEL_ASSERT(route && !route->_navigator, return );
    const bool first = _routes.empty();
    if (Route* below = currentRoute(); below && below->_widget) {
        QWidget* focus = QApplication::focusWidget();
        // Noted before the new route takes the focus; focus outside the route below, or none at
        // all, is stored as null.
        below->_lastFocus = below->_widget->isAncestorOf(focus) ? focus : nullptr;
    }
    _routes.push_back(route);
    route->install(this, this);
    // Routes leaving the screen stay above until they are gone.
    for (Route* exiting : _exiting) {
        if (exiting->_widget) {
            exiting->_widget->raise();
        }
    }
    route->focusContent();
    QPointer<Route> entering(route);
    // The routes below stay visible during the enter; updateVisibility hides what is covered once
    // it ends.
    route->_transition->animateTo(1.0, first ? 0 : route->enterMs(), [this, entering] {
        if (entering) {
            updateVisibility();
        }
    });
    emit routesChanged();
}

void Navigator::retireAfterEnter(Route* entering, std::vector<Route*> retired)
{
    if (retired.empty()) {
        return;
    }
    if (!entering->_transition->isRunning()) {
        for (Route* old : retired) {
            delete old;
        }
        updateVisibility();
        return;
    }
    // The old routes stay visible beneath the entering one until it covers them (or leaves again).
    for (Route* old : retired) {
        if (old->_widget) {
            old->_widget->stackUnder(entering->_widget);
        }
        _retired.emplace_back(entering, old);
    }
    QPointer<Route> guard(entering);
    // Aims at 1.0 again to attach an onDone that also drops the retired routes. It repeats the
    // updateVisibility call of pushRoute's callback, since a transition holds a single onDone.
    entering->_transition->animateTo(1.0, entering->enterMs(), [this, guard] {
        if (guard) {
            disposeRetired(guard);
            updateVisibility();
        }
    });
}

void Navigator::disposeRetired(const Route* entering)
{
    std::vector<Route*> gone;
    // Entries leave _retired before their routes are deleted, so code run by a delete does not
    // meet a vector in mid-erase.
    std::erase_if(_retired, [&](const std::pair<Route*, Route*>& entry) {
        if (entry.first != entering) {
            return false;
        }
        gone.push_back(entry.second);
        return true;
    });
    for (Route* old : gone) {
        delete old;
    }
}

void Navigator::pop(RouteResult result)
{
    Route* top = currentRoute();
    if (!top) {
        return;
    }
    // True means the route used up the pop itself and stays on the stack; result is then dropped.
    if (top->didPop()) {
        return;
    }
    popTop(std::move(result));
}

// Needs a non-empty stack and does not ask didPop, so local history is passed over.
void Navigator::popTop(RouteResult result)
{
    Route* top = currentRoute();
    _routes.pop_back();
    // If top was still entering, the routes it displaced go now instead of waiting for the enter
    // to end.
    disposeRetired(top);
    _exiting.push_back(top);
    // Scopes see result before it is moved into the completion.
    top->invokePopScopes(true, result);
    top->_completion->complete(std::move(result));
    updateVisibility();
    if (Route* below = currentRoute()) {
        below->focusContent();
    }
    QPointer<Route> leaving(top);
    // With an exitMs() of 0, finishExit can run inside this call and delete top, so top is not
    // used afterwards.
    top->_transition->animateTo(0.0, top->exitMs(), [this, leaving] {
        if (leaving) {
            finishExit(leaving);
        }
    });
    emit routesChanged();
}

void Navigator::finishExit(Route* route)
{
    const auto it = std::find(_exiting.begin(), _exiting.end(), route);
    if (it != _exiting.end()) {
        _exiting.erase(it);
    }
    // Called from the route's own transition, which reads nothing of itself after this.
    delete route;
    updateVisibility();
}

void Navigator::popUntil(const RoutePredicate& keep)
{
    // The first route stays whatever keep says; an empty keep pops down to it.
    while (_routes.size() > 1 && !(keep && keep(*currentRoute()))) {
        popTop(std::nullopt);
    }
}

bool Navigator::maybePop(RouteResult result)
{
    Route* top = currentRoute();
    if (!top) {
        return false;
    }
    switch (top->popDisposition()) {
    case Route::PopDisposition::bubble:
        return false;
    case Route::PopDisposition::doNotPop:
        top->invokePopScopes(false, result);
        return true;
    case Route::PopDisposition::pop:
        pop(std::move(result));
        return true;
    }
    return false;
}

void Navigator::removeRoute(Route* route, RouteResult result)
{
    if (route == currentRoute()) {
        popTop(std::move(result));
        return;
    }
    const auto it = std::find(_routes.begin(), _routes.end(), route);
    if (it == _routes.end()) {
        return;
    }
    // A route below the top goes without animation and without a call to its pop scopes; it is
    // completed before the delete.
    _routes.erase(it);
    route->_completion->complete(std::move(result));
    disposeRetired(route);
    delete route;
    updateVisibility();
    emit routesChanged();
}

bool Navigator::canPop() const
{
    return _routes.size() > 1 || (!_routes.empty() && _routes.back()->willHandlePopInternally());
}

bool Navigator::handleBack()
{
    Route* top = currentRoute();
    if (!top) {
        return false;
    }
    if (top->_widget) {
        for (Navigator* nested : top->_widget->findChildren<Navigator*>()) {
            // findChildren is recursive; the parent check leaves deeper navigators to their own
            // parent's handleBack, and hidden ones are skipped.
            if (nested->parentNavigator() == this && nested->isVisible() && nested->handleBack()) {
                return true;
            }
        }
    }
    return maybePop();
}

void Navigator::updateVisibility()
{
    // From the top down, routes stay visible until one that is fully shown and opaque covers the rest.
    bool covered = false;
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
        Route* route = *it;
        if (route->_widget) {
            route->_widget->setVisible(!covered);
        }
        // Example: a dialog that is not opaque lies over a fully shown opaque page B, with A at
        // the bottom; the dialog and B stay visible and A is hidden. While B still animates it
        // covers nothing, so A shows too.
        if (route->opaque() && !route->_transition->isRunning() && route->animationValue() >= 1.0) {
            covered = true;
        }
    }
}

void Navigator::keepFocusInModal(QWidget* now)
{
    if (!now || !isAncestorOf(now)) {
        return;
    }
    Route* top = currentRoute();
    if (!top || !top->_widget || !qobject_cast<ModalRoute*>(top)) {
        return;
    }
    // Also ends the cycle, as focusContent below can raise focusChanged again.
    if (now == top->_widget || top->_widget->isAncestorOf(now)) {
        return;
    }
    top->focusContent();
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (Route* route : _routes) {
        route->layoutIn(rect());
    }
    for (Route* route : _exiting) {
        route->layoutIn(rect());
    }
}

void Navigator::keyPressEvent(QKeyEvent* event)
{
    // Back starts at the root, whichever navigator got the key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (Navigator* root = rootOf(this); root && root->handleBack()) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Navigator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::BackButton) {
        if (Navigator* root = rootOf(this); root && root->handleBack()) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

} // namespace korvel::navigation
