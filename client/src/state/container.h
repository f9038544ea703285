#pragma once

// The state container: the one owner of every entry's state (state/entries.h declares the entries).
//
// Contract:
//  - read(entry) gives the current value, computing it first when needed.
//  - value(entry, owner, fn) gives the current value at once and then every change; changes(entry, owner, fn)
//    only the changes. The subscription is a child of `owner` (a widget, a manager), so nothing is told after
//    its owner is gone.
//  - A value equal to the held one tells nobody: notifiers ask their updateShouldNotify (records by value,
//    collections by identity); derived values compare by value; a projection watched by a build counts as
//    changed only when the projected value changes.
//  - Derived values are lazy: a change marks what read it, and the value is computed again when read or when
//    a watcher needs it, once per change even when it reads the change along several paths.
//  - Asynchronous entries are loading, data or error; a newer computation supersedes a pending one, whose
//    outcome is dropped. future(entry) waits for the data.
//  - Auto-disposed entries go on the next turn of the event loop once nothing reads or watches them, and start
//    afresh when read again; kept-alive entries live as long as the container.
//  - Overrides given at construction replace how entries are built (start-up values, test fakes).
// Everything runs on the GUI thread; a watcher may change other entries, and those changes are delivered after
// the current ones, in order.

#include "base/assert.h"
#include "state/entries.h"

#include <QList>
#include <QObject>

#include <memory>

namespace korvel::state {

class Container {
public:
    explicit Container(const QList<Override>& overrides = {});
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    template <class E>
    typename E::Value read(const E& entry)
    {
        return freshCell(entry).get();
    }

    template <class E, class F>
    Subscription* value(const E& entry, QObject* owner, F onValue)
    {
        Subscription* subscription = changes(entry, owner, onValue);
        if (subscription) {
            onValue(read(entry));
        }
        return subscription;
    }

    template <class E, class F>
    Subscription* changes(const E& entry, QObject* owner, F onChange)
    {
        KORVEL_ASSERT(owner, return nullptr);
        auto node = _graph->nodeFor(entry);
        _graph->ensureFresh(*node);
        auto* subscription = new Subscription(owner, _graph, [onChange = std::move(onChange)](detail::Node& n) {
            // A copy: the watcher may replace the value while it looks at it.
            const typename E::Value value = detail::cellOf<E>(n).get();
            onChange(value);
        });
        _graph->attach(*subscription, *node);
        return subscription;
    }

    // The notifier object of a notifier entry; valid while the entry lives (do not keep it across a wait).
    template <class E>
    typename E::NotifierType& notifier(const E& entry)
    {
        auto node = _graph->nodeFor(entry);
        _graph->ensureFresh(*node);
        return static_cast<detail::NotifierNode<typename E::NotifierType>&>(*node).notifier();
    }

    // The data of an asynchronous entry once it has some; its error rethrown.
    template <class E>
    QCoro::Task<typename E::Value::ValueType> future(E entry)
    {
        return detail::awaitData(std::weak_ptr<detail::Graph>(_graph), std::move(entry));
    }

    // The entry computes afresh; its watchers hear of a different result.
    template <class E>
    void invalidate(const E& entry)
    {
        if (auto node = _graph->find(entry.key())) {
            _graph->invalidate(*node);
        }
    }

private:
    template <class E>
    detail::CellNode<typename E::Value>& freshCell(const E& entry)
    {
        auto node = _graph->nodeFor(entry);
        _graph->ensureFresh(*node);
        return detail::cellOf<E>(*node);
    }

    std::shared_ptr<detail::Graph> _graph;
};

} // namespace korvel::state
