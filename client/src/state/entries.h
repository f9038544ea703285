#pragma once

// The declarations of entries. A declaration is a process-wide constant naming the entry and how it is built;
// its state lives in a Container. Copies of a declaration are the same entry.
//
//   Provider<T>          a derived value, computed from what its build watches.
//   FutureProvider<T>    an asynchronous value (AsyncValue<T>); a recomputation supersedes a pending one.
//   StreamProvider<T>    an asynchronous value fed by a sink (a watched database query, say).
//   NotifierProvider<N>  a notifier (state/notifier.h) whose methods change its state.
//   Family<Arg, E>       one entry E per argument; members with equal arguments are the same entry and read
//                        "name(arg)".
//   valueProvider(...)   a notifier of a plain value (ValueNotifier); valueFamily(...) a family of them.
//
// Builds run on the GUI thread. An asynchronous build gets its arguments by value and captures nothing: it may
// outlive its entry.

#include "state/notifier.h"
#include "state/ref.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::state {

// Replaces how an entry (or every member of a family) is built, for one container: the start-up values of the
// notifiers, and fakes in tests.
class Override {
public:
    Override(detail::EntryKey key, detail::Graph::Make make) : _key(std::move(key)), _make(std::move(make)) {}

    const detail::EntryKey& key() const { return _key; }
    const detail::Graph::Make& make() const { return _make; }

private:
    detail::EntryKey _key;
    detail::Graph::Make _make;
};

namespace detail {

template <class B>
class EntryBase {
public:
    using Build = B;

    const EntryKey& key() const { return _def->key; }
    const QString& name() const { return _def->name; }
    Lifetime lifetime() const { return _def->lifetime; }

protected:
    EntryBase(QString name, Build build, Lifetime lifetime)
    {
        auto def = std::make_shared<Definition>(Definition{EntryKey(), std::move(name), std::move(build), lifetime});
        def->key = EntryKey(def.get());
        _def = std::move(def);
    }
    EntryBase(EntryKey key, QString name, Build build, Lifetime lifetime)
        : _def(std::make_shared<Definition>(Definition{std::move(key), std::move(name), std::move(build), lifetime}))
    {
    }

    const Build& build() const { return _def->build; }

    template <class E>
    Override replacedBy(E replacement) const
    {
        return Override(key(), [replacement](Graph& graph, const EntryKey&) { return replacement.makeNode(graph); });
    }

private:
    struct Definition {
        EntryKey key;
        QString name;
        Build build;
        Lifetime lifetime;
    };
    std::shared_ptr<const Definition> _def;
};

template <class T>
class DerivedNode final : public CellNode<T> {
public:
    DerivedNode(Graph& graph, QString name, Lifetime lifetime, std::function<T(Ref&)> build)
        : CellNode<T>(graph, std::move(name), lifetime), _build(std::move(build))
    {
    }

protected:
    void recompute() override
    {
        Ref ref(this->weak_from_this(), this->generation());
        this->assign(_build(ref));
    }

private:
    std::function<T(Ref&)> _build;
};

template <class T>
class FutureNode final : public CellNode<AsyncValue<T>> {
public:
    using Build = std::function<QCoro::Task<T>(Ref&)>;

    FutureNode(Graph& graph, QString name, Lifetime lifetime, Build build)
        : CellNode<AsyncValue<T>>(graph, std::move(name), lifetime),
          _build(std::make_shared<const Build>(std::move(build)))
    {
    }

protected:
    void recompute() override
    {
        this->assign(AsyncValue<T>::loading(previous()));
        auto ref = std::make_shared<Ref>(this->weak_from_this(), this->generation());
        std::optional<QCoro::Task<T>> task;
        try {
            task.emplace((*_build)(*ref));
        } catch (...) {
            // A build that fails before its first wait fails like one that fails later.
            this->assign(AsyncValue<T>::failed(std::current_exception(), previous()));
            return;
        }
        settle(std::move(*task), _build, std::move(ref), this->weak_from_this(), this->generation());
    }

private:
    std::optional<T> previous() const { return this->hasValue() ? this->get().valueOrNull() : std::nullopt; }

    // Only the newest computation's outcome is kept. The build function and its Ref live as long as the task,
    // which refers to both.
    static QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<const Build> build, std::shared_ptr<Ref> ref,
                                std::weak_ptr<Node> weak, quint64 generation)
    {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        auto node = weak.lock();
        if (!node || node->generation() != generation) {
            co_return;
        }
        auto& self = static_cast<FutureNode&>(*node);
        self.assign(error ? AsyncValue<T>::failed(error, self.previous()) : AsyncValue<T>::data(std::move(*value)));
    }

    std::shared_ptr<const Build> _build;
};

} // namespace detail

// Feeds a stream entry; what a superseded build's sink delivers is dropped.
template <class T>
class Sink {
public:
    Sink(std::weak_ptr<detail::Node> node, quint64 generation) : _node(std::move(node)), _generation(generation) {}

    void data(T value) const
    {
        if (auto* cell = current()) {
            cell->assign(AsyncValue<T>::data(std::move(value)));
        }
    }
    void error(std::exception_ptr error) const
    {
        if (auto* cell = current()) {
            cell->assign(AsyncValue<T>::failed(std::move(error), cell->get().valueOrNull()));
        }
    }

private:
    detail::CellNode<AsyncValue<T>>* current() const
    {
        auto node = _node.lock();
        if (!node || node->generation() != _generation) {
            return nullptr;
        }
        return static_cast<detail::CellNode<AsyncValue<T>>*>(node.get());
    }

    std::weak_ptr<detail::Node> _node;
    quint64 _generation;
};

namespace detail {

template <class T>
class StreamNode final : public CellNode<AsyncValue<T>> {
public:
    using Build = std::function<void(Ref&, Sink<T>)>;

    StreamNode(Graph& graph, QString name, Lifetime lifetime, Build build)
        : CellNode<AsyncValue<T>>(graph, std::move(name), lifetime), _build(std::move(build))
    {
    }

protected:
    void recompute() override
    {
        std::optional<T> previous = this->hasValue() ? this->get().valueOrNull() : std::nullopt;
        this->assign(AsyncValue<T>::loading(std::move(previous)));
        Ref ref(this->weak_from_this(), this->generation());
        _build(ref, Sink<T>(this->weak_from_this(), this->generation()));
    }

private:
    Build _build;
};

} // namespace detail

namespace detail {

// An entry whose node (of type NodeT) computes its value with the entry's build function.
template <class NodeT, class V, class B>
class BuiltEntry : public EntryBase<B> {
    using Base = EntryBase<B>;

public:
    using Value = V;
    using typename Base::Build;
    static constexpr Lifetime defaultLifetime = Lifetime::autoDispose;

    BuiltEntry(QString name, Build build, Lifetime lifetime = defaultLifetime)
        : Base(std::move(name), std::move(build), lifetime)
    {
    }
    BuiltEntry(EntryKey key, QString name, Build build, Lifetime lifetime)
        : Base(std::move(key), std::move(name), std::move(build), lifetime)
    {
    }

    std::shared_ptr<Node> makeNode(Graph& graph) const
    {
        return std::make_shared<NodeT>(graph, this->name(), this->lifetime(), this->build());
    }
    // The entry computed by another build.
    Override overrideWith(Build build) const
    {
        return this->replacedBy(BuiltEntry(this->key(), this->name(), std::move(build), this->lifetime()));
    }
};

} // namespace detail

template <class T>
class Provider : public detail::BuiltEntry<detail::DerivedNode<T>, T, std::function<T(Ref&)>> {
    using Base = detail::BuiltEntry<detail::DerivedNode<T>, T, std::function<T(Ref&)>>;

public:
    using Base::Base;
    template <class Arg>
    using FamilyBuild = std::function<T(Ref&, Arg)>;

    Override overrideWithValue(T value) const
    {
        return this->overrideWith([value](Ref&) { return value; });
    }
};

template <class T>
class FutureProvider
    : public detail::BuiltEntry<detail::FutureNode<T>, AsyncValue<T>, std::function<QCoro::Task<T>(Ref&)>> {
    using Base = detail::BuiltEntry<detail::FutureNode<T>, AsyncValue<T>, std::function<QCoro::Task<T>(Ref&)>>;

public:
    using Base::Base;
    template <class Arg>
    using FamilyBuild = std::function<QCoro::Task<T>(Ref&, Arg)>;
};

template <class T>
class StreamProvider
    : public detail::BuiltEntry<detail::StreamNode<T>, AsyncValue<T>, std::function<void(Ref&, Sink<T>)>> {
    using Base = detail::BuiltEntry<detail::StreamNode<T>, AsyncValue<T>, std::function<void(Ref&, Sink<T>)>>;

public:
    using Base::Base;
    template <class Arg>
    using FamilyBuild = std::function<void(Ref&, Sink<T>, Arg)>;

    Override overrideWithValue(T value) const
    {
        return this->overrideWith([value](Ref&, Sink<T> sink) { sink.data(value); });
    }
};

template <class N>
class NotifierProvider : public detail::EntryBase<std::function<std::unique_ptr<N>()>> {
    using Base = detail::EntryBase<std::function<std::unique_ptr<N>()>>;

public:
    using NotifierType = N;
    using Value = typename N::State;
    using typename Base::Build;
    template <class Arg>
    using FamilyBuild = std::function<std::unique_ptr<N>(Arg)>;
    static constexpr Lifetime defaultLifetime = Lifetime::keepAlive;

    explicit NotifierProvider(
        QString name, Build make = [] { return std::make_unique<N>(); }, Lifetime lifetime = defaultLifetime)
        : Base(std::move(name), std::move(make), lifetime)
    {
    }
    NotifierProvider(detail::EntryKey key, QString name, Build make, Lifetime lifetime)
        : Base(std::move(key), std::move(name), std::move(make), lifetime)
    {
    }

    std::shared_ptr<detail::Node> makeNode(detail::Graph& graph) const
    {
        return std::make_shared<detail::NotifierNode<N>>(graph, this->name(), this->lifetime(), this->build(), _seed);
    }
    // Another notifier object (a fake).
    Override overrideWith(Build make) const
    {
        return this->replacedBy(NotifierProvider(this->key(), this->name(), std::move(make), this->lifetime()));
    }
    // The same notifier, starting with value instead of its build's result.
    Override overrideWithValue(Value value) const
    {
        NotifierProvider seeded = *this;
        seeded._seed = std::move(value);
        return this->replacedBy(std::move(seeded));
    }

private:
    std::optional<Value> _seed;
};

template <class Arg, class E>
class Family {
public:
    using Build = typename E::template FamilyBuild<Arg>;

    Family(QString name, Build build, Lifetime lifetime = E::defaultLifetime)
        : _def(std::make_shared<const Definition>(Definition{std::move(name), std::move(build), lifetime}))
    {
    }

    const QString& name() const { return _def->name; }

    // The member for the argument.
    E operator()(Arg arg) const { return member(std::move(arg), _def->build); }

    // Every member built by another build.
    Override overrideWith(Build build) const
    {
        Family self = *this;
        return Override(detail::EntryKey(_def.get()), [self, build](detail::Graph& graph, const detail::EntryKey& key) {
            return self.member(key.argValue<Arg>(), build).makeNode(graph);
        });
    }

private:
    struct Definition {
        QString name;
        Build build;
        Lifetime lifetime;
    };

    E member(Arg arg, const Build& build) const
    {
        detail::EntryKey key(_def.get(), std::make_shared<detail::ArgOf<Arg>>(arg));
        QString text = _def->name + QLatin1Char('(') + formValue(arg) + QLatin1Char(')');
        typename E::Build bound = [build, arg](auto&&... xs) { return build(std::forward<decltype(xs)>(xs)..., arg); };
        return E(std::move(key), std::move(text), std::move(bound), _def->lifetime);
    }

    std::shared_ptr<const Definition> _def;
};

// A notifier entry holding a plain value, and a family of them; each starts with `initial`.
template <class T>
using ValueProvider = NotifierProvider<ValueNotifier<T>>;

template <class T>
ValueProvider<T> valueProvider(QString name, T initial, Lifetime lifetime = Lifetime::keepAlive)
{
    return ValueProvider<T>(
        std::move(name), [initial] { return std::make_unique<ValueNotifier<T>>(initial); }, lifetime);
}

template <class Arg, class T>
Family<Arg, ValueProvider<T>> valueFamily(QString name, T initial, Lifetime lifetime)
{
    return Family<Arg, ValueProvider<T>>(
        std::move(name), [initial](Arg) { return std::make_unique<ValueNotifier<T>>(initial); }, lifetime);
}

} // namespace korvel::state
