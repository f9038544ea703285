#pragma once

// What a build step gets: watch() reads an entry and makes this one depend on it, read() only reads, future()
// waits for an asynchronous entry's data while depending on it. A build that outlived its generation (an
// asynchronous build superseded by a newer one) still reads, but no longer links anything.

#include "state/async_value.h"
#include "state/graph.h"

#include <QCoroFuture>
#include <QCoroTask>

#include <memory>

namespace korvel::state {

namespace detail {

template <class E>
CellNode<typename E::Value>& cellOf(Node& node)
{
    return static_cast<CellNode<typename E::Value>&>(node);
}

// Waits until the entry is not loading; its data, or its error rethrown. The waiter keeps the entry alive.
template <class E>
QCoro::Task<typename E::Value::ValueType> awaitData(std::weak_ptr<Graph> weakGraph, E entry);

} // namespace detail

class Ref {
public:
    Ref(std::weak_ptr<detail::Node> node, quint64 generation) : _node(std::move(node)), _generation(generation) {}

    // The entry's value; this entry is computed again when it changes.
    template <class E>
    const typename E::Value& watch(const E& entry)
    {
        auto [self, source] = resolve(entry);
        if (isCurrent(*self)) {
            self->graph().link(*self, *source);
        }
        return detail::cellOf<E>(*source).get();
    }

    // A part of the entry's value; this entry is computed again only when that part changes by value.
    template <class E, class F>
    auto watch(const E& entry, F project) -> std::decay_t<decltype(project(std::declval<const typename E::Value&>()))>
    {
        using P = std::decay_t<decltype(project(std::declval<const typename E::Value&>()))>;
        auto [self, source] = resolve(entry);
        P projected = project(detail::cellOf<E>(*source).get());
        if (isCurrent(*self)) {
            detail::Node* raw = source.get();
            self->graph().link(*self, *source, [raw, project, seen = projected]() {
                return equalValue(P(project(detail::cellOf<E>(*raw).get())), seen);
            });
        }
        return projected;
    }

    // The entry's value, without depending on it.
    template <class E>
    typename E::Value read(const E& entry)
    {
        auto [self, source] = resolve(entry);
        return detail::cellOf<E>(*source).get();
    }

    // The data of an asynchronous entry once it has some; its error rethrown. Depends on the entry.
    template <class E>
    QCoro::Task<typename E::Value::ValueType> future(E entry)
    {
        watch(entry);
        return detail::awaitData(std::weak_ptr<detail::Graph>(graph().shared_from_this()), std::move(entry));
    }

    // Runs when the entry computes again or goes; at once when this build was superseded.
    void onDispose(std::function<void()> fn)
    {
        auto self = _node.lock();
        if (self && isCurrent(*self)) {
            self->onDispose(std::move(fn));
        } else {
            fn();
        }
    }

    Container& container() const { return graph().owner(); }

private:
    detail::Graph& graph() const
    {
        auto self = _node.lock();
        if (!self) {
            throw StateError(QStringLiteral("The entry being built is gone"));
        }
        return self->graph();
    }

    bool isCurrent(const detail::Node& self) const { return self.generation() == _generation; }

    template <class E>
    std::pair<std::shared_ptr<detail::Node>, std::shared_ptr<detail::Node>> resolve(const E& entry)
    {
        auto self = _node.lock();
        if (!self) {
            throw StateError(QStringLiteral("The entry being built is gone"));
        }
        auto source = self->graph().nodeFor(entry);
        self->graph().ensureFresh(*source);
        return {std::move(self), std::move(source)};
    }

    std::weak_ptr<detail::Node> _node;
    quint64 _generation;
};

namespace detail {

template <class E>
QCoro::Task<typename E::Value::ValueType> awaitData(std::weak_ptr<Graph> weakGraph, E entry)
{
    using Value = typename E::Value;
    // The settled value is taken when it arrives: nothing holds the entry once the waiter has fired.
    auto settled = std::make_shared<std::optional<Value>>();
    QFuture<void> arrival;
    {
        auto graph = weakGraph.lock();
        if (!graph) {
            throw StateError(QStringLiteral("The state container is gone"));
        }
        auto node = graph->nodeFor(entry);
        graph->ensureFresh(*node);
        const Value& now = cellOf<E>(*node).get();
        if (now.isLoading()) {
            std::function<bool(Node&)> done = [settled](Node& n) {
                const Value& v = cellOf<E>(n).get();
                if (v.isLoading()) {
                    return false;
                }
                *settled = v;
                return true;
            };
            arrival = graph->waitFor(*node, std::move(done));
        } else {
            *settled = now;
        }
    }
    if (!*settled) {
        co_await arrival;
    }
    if (!*settled) {
        throw StateError(QStringLiteral("The state container is gone"));
    }
    const Value& value = **settled;
    if (value.hasError()) {
        std::rethrow_exception(value.error());
    }
    co_return *value.valueOrNull();
}

} // namespace detail
} // namespace korvel::state
