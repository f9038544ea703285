#pragma once

// A notifier: an entry whose state its own methods replace. build() gives the first state (and may watch other
// entries: when one of them changes, build() runs again and its result replaces the state). Watchers hear of a
// new state only when updateShouldNotify says so (common/notifier_mixins.h: records by value, collections by
// identity). A notifier object lives as long as its entry; hold it only for the call you make.

#include "util/notifier_mixins.h"
#include "state/ref.h"

namespace korvel::state {

namespace detail {
template <class N>
class NotifierNode;
}

template <class T>
class Notifier : public AutoDisposeNotifierMixin<Notifier<T>, T> {
public:
    using State = T;

    Notifier() = default;
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // The first state, and the state again after a watched entry changed.
    virtual T build(Ref& ref) = 0;
    virtual bool updateShouldNotify(const T& previous, const T& next) const
    {
        return korvel::updateShouldNotify(previous, next);
    }

    // The current state, brought up to date first.
    const T& state() const
    {
        _node->graph().ensureFresh(*_node);
        return _node->get();
    }
    void setState(T next)
    {
        // A rebuild that is due happens first, so it cannot undo this change later.
        _node->graph().ensureFresh(*_node);
        _node->assign(std::move(next));
    }

protected:
    // The current state moved out, so that changing it copies none of the data the old state held alone; hand
    // the result to setState before anything reads the entry again.
    T takeState()
    {
        _node->graph().ensureFresh(*_node);
        return _node->take();
    }
    Container& container() const { return _node->graph().owner(); }
    // The entry's name ("loadingProvider(proxies)").
    const QString& entryName() const { return _node->name(); }

private:
    template <class>
    friend class detail::NotifierNode;

    detail::CellNode<T>* _node = nullptr;
};

// A notifier with nothing but its state.
template <class T>
class ValueNotifier : public Notifier<T> {
public:
    explicit ValueNotifier(T initial = T{}) : _initial(std::move(initial)) {}
    T build(Ref&) override { return _initial; }

private:
    T _initial;
};

namespace detail {

template <class N>
class NotifierNode final : public CellNode<typename N::State> {
public:
    using State = typename N::State;
    using Factory = std::function<std::unique_ptr<N>()>;

    NotifierNode(Graph& graph, QString name, Lifetime lifetime, Factory make, std::optional<State> seed)
        : CellNode<State>(graph, std::move(name), lifetime), _make(std::move(make)), _seed(std::move(seed))
    {
    }

    ~NotifierNode() override
    {
        // What the build hooked up (a watched query) stops before the notifier it feeds goes.
        this->runDisposers();
    }

    N& notifier() { return *_notifier; }

protected:
    void recompute() override
    {
        if (!_notifier) {
            _notifier = _make();
            _notifier->_node = this;
        }
        Ref ref(this->weak_from_this(), this->generation());
        State built = _notifier->build(ref);
        this->assign(_seed ? *_seed : std::move(built));
    }

    bool differs(const State& previous, const State& next) const override
    {
        return _notifier->updateShouldNotify(previous, next);
    }

private:
    Factory _make;
    std::optional<State> _seed;
    std::unique_ptr<N> _notifier;
};

} // namespace detail
} // namespace korvel::state
