#pragma once

// A stack of routes shown in one widget: the window's root navigator, or a nested one inside a page (a page's own
// stack of sub-pages). Routes are pushed directly or by name, replaced, removed down to a kept one, and popped
// with a result that the pusher awaits. Transitions run on the injected clock.
//
// Back (Esc, the mouse's back button, or handleBack()) goes to the root navigator and from there down: the top
// route of a navigator first offers it to the visible nested navigators inside it; the route that takes it then
// asks its pop scopes (any that refuses keeps the route and hears of it), then drops its newest local history
// entry, else pops. A navigator's first route does not pop: Back bubbles to whoever holds the navigator.

#include "async/clock.h"
#include "navigation/route.h"
#include "navigation/route_name.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvel::navigation {

class Navigator : public QWidget {
    Q_OBJECT
public:
    using RouteFactory = std::function<Route*(const QVariant& arguments)>;
    using RoutePredicate = std::function<bool(const Route&)>;

    explicit Navigator(QWidget* parent = nullptr, Clock& clock = Clock::system());
    ~Navigator() override;

    Clock& clock() const { return _clock; }

    // The nearest navigator holding widget (widget itself when it is one); null when none.
    static Navigator* of(const QWidget* widget);
    // The outermost navigator holding widget.
    static Navigator* rootOf(const QWidget* widget);
    Navigator* parentNavigator() const;

    // Named routes. A name this navigator does not define is made by the nearest enclosing navigator that does (a
    // page's own navigator opens the window's routes in place); pushNamed of a name none defines fails with
    // InvalidArgument.
    void define(const RouteName& name, RouteFactory factory);
    Route* createNamed(const RouteName& name, const QVariant& arguments = {}) const;

    // The value the route is popped with; none when dismissed or removed. Ownership of route passes here.
    QCoro::Task<RouteResult> push(Route* route);
    QCoro::Task<RouteResult> pushNamed(const RouteName& name, const QVariant& arguments = {});
    // Replaces the top route, which completes with result.
    QCoro::Task<RouteResult> pushReplacement(Route* route, RouteResult result = std::nullopt);
    // Pushes route, then removes the routes below it down to the first one keep accepts (all when none does).
    QCoro::Task<RouteResult> pushAndRemoveUntil(Route* route, const RoutePredicate& keep);

    // Pops the top route (its newest local history entry when it has one), regardless of pop scopes.
    void pop(RouteResult result = std::nullopt);
    // Pops routes until keep accepts the top one.
    void popUntil(const RoutePredicate& keep);
    // Back on this navigator's top route, pop scopes respected. False when there was nothing to pop here.
    bool maybePop(RouteResult result = std::nullopt);
    // Removes route wherever it stands; it completes with result. The top one animates out.
    void removeRoute(Route* route, RouteResult result = std::nullopt);
    // Whether pop() would change something.
    bool canPop() const;

    // Back from this navigator down to the innermost one that can take it. False when nobody took it.
    bool handleBack();

    Route* currentRoute() const { return _routes.empty() ? nullptr : _routes.back(); }
    const std::vector<Route*>& routes() const { return _routes; }

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void pushRoute(Route* route);
    void popTop(RouteResult result);
    void retireAfterEnter(Route* entering, std::vector<Route*> retired);
    void disposeRetired(const Route* entering);
    void updateVisibility();
    // Keyboard focus stays inside a modal route (dialog, sheet, popup) while it is on top: focus that moves to the
    // routes below it (Tab past the last field, a click that slips through) goes back to the modal's content.
    void keepFocusInModal(QWidget* now);
    void finishExit(Route* route);

    Clock& _clock;
    QHash<RouteName, RouteFactory> _factories;
    std::vector<Route*> _routes;
    std::vector<Route*> _exiting;
    // Routes replaced or removed by an entering route, kept on show until it is in: (entering, retired).
    std::vector<std::pair<Route*, Route*>> _retired;
};

} // namespace korvel::navigation
