/*
 * Gives each entry of a navigator's stack its widget, animation, Back handling and completion.
 * install() builds the widget, tags it so that of() can find the route from any widget inside, and
 * ties the transition's frames to this route and the one below. For Back, popDisposition() gives
 * the verdict, and didPop() spends the newest local history entry, if there is one, in place of
 * the route.
 */
#include "navigation/route.h"

#include "navigation/navigator.h"

#include "base/assert.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace korvel::navigation {
namespace {

const char* const kRouteProperty = "korvel.route";

} // namespace

// The first result stays: a route popped with a value and destroyed later keeps that value, as the
// destructor's nullopt is ignored here. With no waiter yet, a later co_await finds the value and
// does not suspend.
void RouteCompletion::complete(RouteResult result)
{
    if (isDone()) {
        return;
    }
    _value.emplace(std::move(result));
    if (std::coroutine_handle<> waiter = std::exchange(_waiter, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

LocalHistoryEntry::~LocalHistoryEntry()
{
    if (Route* route = _route) {
        std::erase(route->_localHistory, this);
    }
}

void LocalHistoryEntry::remove()
{
    if (Route* route = _route) {
        route->removeLocalHistoryEntry(this);
    }
}

PopScope::PopScope(QWidget* owner, bool canPop, Handler onPopInvoked)
    : QObject(owner), _canPop(canPop), _handler(std::move(onPopInvoked))
{
}

void PopScope::invoke(bool didPop, const RouteResult& result) const
{
    if (_handler) {
        _handler(didPop, result);
    }
}

Route::Route(RouteName name, QVariant arguments) : _name(std::move(name)), _arguments(std::move(arguments)) {}

Navigator* Route::navigator() const { return _navigator; }

Route::~Route()
{
    _completion->complete(std::nullopt);
    // Entries are unlinked before the widget goes: content deleted with it may own some, and their
    // destructors would otherwise reach back into _localHistory.
    for (LocalHistoryEntry* entry : _localHistory) {
        entry->_route = nullptr;
    }
    delete _widget.data();
}

bool Route::isCurrent() const { return _navigator && _navigator->currentRoute() == this; }

Route* Route::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (QObject* route = w->property(kRouteProperty).value<QObject*>()) {
            return qobject_cast<Route*>(route);
        }
    }
    return nullptr;
}

// A refusing scope wins even over local history. A first route with a history entry still answers
// pop, since the entry can take it; without one it answers bubble.
Route::PopDisposition Route::popDisposition() const
{
    if (_widget) {
        for (PopScope* scope : _widget->findChildren<PopScope*>()) {
            // findChildren() also finds scopes of routes nested in this page, so only those whose
            // nearest route is this one count.
            if (!scope->canPop() && Route::of(qobject_cast<QWidget*>(scope->parent())) == this) {
                return PopDisposition::doNotPop;
            }
        }
    }
    const bool first = _navigator && !_navigator->routes().empty() && _navigator->routes().front() == this;
    return first && !willHandlePopInternally() ? PopDisposition::bubble : PopDisposition::pop;
}

void Route::invokePopScopes(bool didPop, const RouteResult& result) const
{
    if (!_widget) {
        return;
    }
    for (PopScope* scope : _widget->findChildren<PopScope*>()) {
        if (Route::of(qobject_cast<QWidget*>(scope->parent())) == this) {
            scope->invoke(didPop, result);
        }
    }
}

void Route::addLocalHistoryEntry(LocalHistoryEntry* entry)
{
    KORVEL_ASSERT(entry && !entry->_route, return );
    entry->_route = this;
    _localHistory.push_back(entry);
}

void Route::removeLocalHistoryEntry(LocalHistoryEntry* entry)
{
    const auto it = std::find(_localHistory.begin(), _localHistory.end(), entry);
    if (it == _localHistory.end()) {
        return;
    }
    // Unlinked before onRemove runs, so the callback already sees the route without the entry.
    _localHistory.erase(it);
    entry->_route = nullptr;
    if (entry->_onRemove) {
        entry->_onRemove();
    }
}

bool Route::didPop()
{
    if (_localHistory.empty()) {
        return false;
    }
    removeLocalHistoryEntry(_localHistory.back());
    return true;
}

void Route::layoutIn(const QRect& area)
{
    if (_widget) {
        _widget->setGeometry(area);
    }
}

void Route::focusContent()
{
    if (!_widget) {
        return;
    }
    if (_lastFocus && _widget->isAncestorOf(_lastFocus)) {
        _lastFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Takes the first match in findChildren() order, which need not be the tab order; click-only
    // widgets are passed over.
    for (QWidget* child : _widget->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(_widget) && child->isEnabled()) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    _widget->setFocus(Qt::OtherFocusReason);
}

void Route::install(Navigator* navigator, QWidget* host)
{
    _navigator = navigator;
    setParent(navigator);
    _widget = createWidget(host);
    _widget->setProperty(kRouteProperty, QVariant::fromValue<QObject*>(this));
    const auto& routes = navigator->routes();
    // Set only if the navigator has already put this route on top of its stack; a first route has
    // nothing below to move.
    _below = routes.size() >= 2 && routes.back() == this ? routes[routes.size() - 2] : nullptr;
    _transition = std::make_unique<Transition>(navigator->clock(), [this](double v) {
        applyAnimation(v);
        if (_below && movesRouteBelow()) {
            _below->applySecondaryAnimation(v);
        }
        emit animationChanged(v);
    });
    layoutIn(host->rect());
    // Applied before show(), so the widget does not appear for a moment in its fully shown state.
    applyAnimation(0.0);
    _widget->show();
    _widget->raise();
}

} // namespace korvel::navigation
