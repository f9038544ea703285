#pragma once

// A route: one entry of a navigator's stack (a page, a dialog, a sheet, a popup). It builds its widget when the
// navigator installs it, animates in and out on the navigator's clock, and completes once with the value it was
// popped with (none when it was dismissed or removed). Back is first offered to its pop scopes and local history
// entries; see Navigator for the whole order.

#include "async/clock.h"
#include "navigation/motion.h"
#include "navigation/route_name.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace korvel::navigation {

class Navigator;
class Route;

// What a route was popped with; none when dismissed.
using RouteResult = std::optional<QVariant>;

// The one completion of a route, awaited by whoever pushed it. Resumes its waiter on a later turn of the event
// loop, so a pop never runs the pusher's code in the middle of the navigator's own work.
class RouteCompletion {
public:
    bool isDone() const { return _value.has_value(); }
    void complete(RouteResult result);

    struct Awaiter {
        std::shared_ptr<RouteCompletion> completion;
        bool await_ready() const noexcept { return completion->isDone(); }
        void await_suspend(std::coroutine_handle<> handle) { completion->_waiter = handle; }
        RouteResult await_resume() const { return *completion->_value; }
    };

private:
    std::optional<RouteResult> _value;
    std::coroutine_handle<> _waiter;
};

// A Back layer inside a route (an expanded search field, a selection mode): Back removes the newest entry and
// calls its onRemove instead of popping the route.
class LocalHistoryEntry {
public:
    explicit LocalHistoryEntry(std::function<void()> onRemove = {}) : _onRemove(std::move(onRemove)) {}
    // Leaves its route quietly: onRemove does not run.
    ~LocalHistoryEntry();
    LocalHistoryEntry(const LocalHistoryEntry&) = delete;
    LocalHistoryEntry& operator=(const LocalHistoryEntry&) = delete;
    // Takes the entry out of its route without Back; onRemove runs all the same.
    void remove();
    Route* route() const { return _route; }

private:
    friend class Route;
    std::function<void()> _onRemove;
    QPointer<Route> _route;
};

// Put on a widget of a page: while canPop is false, Back does not pop the page; onPopInvoked hears every Back
// that reached the page (didPop false when refused), so the page can ask first and then pop by itself.
class PopScope : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(bool didPop, const RouteResult& result)>;

    PopScope(QWidget* owner, bool canPop, Handler onPopInvoked = {});

    bool canPop() const { return _canPop; }
    void setCanPop(bool canPop) { _canPop = canPop; }
    void invoke(bool didPop, const RouteResult& result) const;

private:
    bool _canPop;
    Handler _handler;
};

class Route : public QObject {
    Q_OBJECT
public:
    enum class PopDisposition {
        pop,      // Back pops the route (or its newest local history entry)
        doNotPop, // refused: the pop scopes hear of it
        bubble,   // nothing to pop here: a first route leaves Back to whoever holds the navigator
    };

    explicit Route(RouteName name = {}, QVariant arguments = {});
    ~Route() override;

    const RouteName& name() const { return _name; }
    const QVariant& arguments() const { return _arguments; }
    // Out of line: Navigator is only declared here (its header includes this one).
    Navigator* navigator() const;
    // Null until the navigator installed the route.
    QWidget* widget() const { return _widget; }
    bool isCurrent() const;
    bool isCompleted() const { return _completion->isDone(); }
    // 0 hidden .. 1 fully shown.
    double animationValue() const { return _transition ? _transition->value() : 0.0; }

    // The route that holds widget, walking up its parents.
    static Route* of(const QWidget* widget);

    // An opaque route hides the routes below once it is fully shown; an overlay keeps them visible.
    virtual bool opaque() const { return true; }
    virtual qint64 enterMs() const { return 300; }
    virtual qint64 exitMs() const { return enterMs(); }
    virtual PopDisposition popDisposition() const;

    void addLocalHistoryEntry(LocalHistoryEntry* entry);
    void removeLocalHistoryEntry(LocalHistoryEntry* entry);
    bool willHandlePopInternally() const { return !_localHistory.empty(); }

    std::shared_ptr<RouteCompletion> completion() const { return _completion; }

signals:
    void animationChanged(double value);

protected:
    // Builds the route's widget, a child of host covering the navigator's area.
    virtual QWidget* createWidget(QWidget* host) = 0;
    // Places the widget (and what it holds) in the navigator's area.
    virtual void layoutIn(const QRect& area);
    // One frame of the route's enter or exit; v runs 0 (hidden) .. 1 (shown).
    virtual void applyAnimation(double v) { Q_UNUSED(v) }
    // The route just above moves the one below along with its own motion (a page sliding the old page out); then
    // the route below gets every frame of it here: v runs 0 (nothing above) .. 1 (covered).
    virtual bool movesRouteBelow() const { return false; }
    virtual void applySecondaryAnimation(double v) { Q_UNUSED(v) }
    // The routes above it changed; the top route gets focus.
    virtual void focusContent();

private:
    friend class Navigator;
    friend class LocalHistoryEntry;

    void install(Navigator* navigator, QWidget* host);
    // Local history first: true when an entry took the pop and the route stays.
    bool didPop();
    void invokePopScopes(bool didPop, const RouteResult& result) const;

    RouteName _name;
    QVariant _arguments;
    QPointer<Navigator> _navigator;
    QPointer<QWidget> _widget;
    QPointer<QWidget> _lastFocus;
    QPointer<Route> _below; // the route under this one when it was pushed
    std::unique_ptr<Transition> _transition;
    std::shared_ptr<RouteCompletion> _completion = std::make_shared<RouteCompletion>();
    std::vector<LocalHistoryEntry*> _localHistory;
};

} // namespace korvel::navigation
