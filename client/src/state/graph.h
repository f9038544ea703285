#pragma once

// The container's inside: a graph of entries ("nodes") and their watchers. A changed value marks the nodes that
// read it as "check"; a node brings itself up to date when read, recomputing only when a value it read really
// changed (by version, or by its projection's value), so a diamond recomputes its bottom once. Watchers are told
// after every change, in order, once each node they watch is up to date. Auto-disposed nodes that nothing reads
// or watches are dropped on the next turn of the event loop. Everything here runs on the GUI thread.

#include "base/errors.h"
#include "base/record.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvel::state {

class Container;
class Subscription;

enum class Lifetime {
    // Dropped once nothing reads or watches it; computed afresh on the next read.
    autoDispose,
    // Lives as long as the container.
    keepAlive,
};

namespace detail {

class Graph;

// A family member's argument, compared and hashed by value.
class Arg {
public:
    virtual ~Arg() = default;
    virtual bool equals(const Arg& other) const = 0;
    virtual size_t hash() const = 0;
};

template <class A>
class ArgOf final : public Arg {
public:
    explicit ArgOf(A value) : value(std::move(value)) {}
    bool equals(const Arg& other) const override
    {
        const auto* o = dynamic_cast<const ArgOf*>(&other);
        return o && equalValue(value, o->value);
    }
    size_t hash() const override { return hashValue(value); }

    A value;
};

// An entry's identity: its declaration and, for a family member, the argument.
class EntryKey {
public:
    EntryKey() = default;
    explicit EntryKey(const void* declaration, std::shared_ptr<const Arg> arg = nullptr)
        : _declaration(declaration), _arg(std::move(arg))
    {
    }

    const void* declaration() const { return _declaration; }
    const Arg* arg() const { return _arg.get(); }
    template <class A>
    const A& argValue() const
    {
        return static_cast<const ArgOf<A>&>(*_arg).value;
    }
    // The key of the whole family a member belongs to (itself for a plain entry).
    EntryKey familyKey() const { return EntryKey(_declaration); }

    friend bool operator==(const EntryKey& a, const EntryKey& b)
    {
        if (a._declaration != b._declaration) {
            return false;
        }
        if (!a._arg || !b._arg) {
            return !a._arg && !b._arg;
        }
        return a._arg->equals(*b._arg);
    }
    friend size_t qHash(const EntryKey& key, size_t seed = 0)
    {
        return ::qHash(key._declaration, seed) ^ (key._arg ? key._arg->hash() : 0);
    }

private:
    const void* _declaration = nullptr;
    std::shared_ptr<const Arg> _arg;
};

class Node : public std::enable_shared_from_this<Node> {
public:
    enum class Status { clean, check, dirty, computing };

    Node(Graph& graph, QString name, Lifetime lifetime);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Graph& graph() const { return _graph; }
    const QString& name() const { return _name; }
    quint64 version() const { return _version; }
    // Counts the computations; a build that reads after this moved on is a superseded one.
    quint64 generation() const { return _generation; }
    bool isComputing() const { return _status == Status::computing; }

    // Runs on the next recomputation and when the node goes.
    void onDispose(std::function<void()> fn) { _disposers.push_back(std::move(fn)); }

protected:
    // Computes the value afresh; reads made through a Ref of this generation become its sources.
    virtual void recompute() = 0;
    // The held value was replaced by a different one.
    void valueChanged();
    void runDisposers();

private:
    friend class Graph;

    struct Source {
        Node* node;
        quint64 seenVersion;
        // For a watch through a projection: true while the projected value is still the one seen.
        std::function<bool()> unchanged;
    };

    Graph& _graph;
    QString _name;
    EntryKey _key;
    Lifetime _lifetime;
    Status _status = Status::dirty;
    quint64 _version = 0;
    quint64 _generation = 0;
    std::vector<Source> _sources;
    std::vector<Node*> _observers;
    std::vector<Subscription*> _subscriptions;
    std::vector<std::function<void()>> _disposers;
};

// A node holding one value of type V.
template <class V>
class CellNode : public Node {
public:
    using Node::Node;

    bool hasValue() const { return _value.has_value(); }
    // Valid once the node is up to date.
    const V& get() const { return *_value; }
    // The value moved out, for a change that assign() publishes next; nothing may read the node in between.
    V take() { return std::move(*_value); }

    // Keeps next; watchers hear of it only when it differs from the held value. An equal value is kept too: it
    // may differ in what the comparison leaves out (the loading or error condition of an asynchronous list).
    void assign(V next)
    {
        const bool different = !_value || differs(*_value, next);
        _value = std::move(next);
        if (different) {
            valueChanged();
        }
    }

protected:
    virtual bool differs(const V& previous, const V& next) const
    {
        if constexpr (std::equality_comparable<V>) {
            return !(previous == next);
        } else {
            return true;
        }
    }

private:
    std::optional<V> _value;
};

class Graph : public std::enable_shared_from_this<Graph> {
public:
    using Make = std::function<std::shared_ptr<Node>(Graph&, const EntryKey&)>;

    Graph(Container& owner, QHash<EntryKey, Make> overrides);
    ~Graph();

    Container& owner() const { return _owner; }

    // The node of the entry, made (or taken from an override) on first use.
    template <class E>
    std::shared_ptr<Node> nodeFor(const E& entry)
    {
        if (auto it = _nodes.constFind(entry.key()); it != _nodes.cend()) {
            return *it;
        }
        return insert(entry.key(), [&entry](Graph& graph, const EntryKey&) { return entry.makeNode(graph); });
    }

    // The entry's node when it exists.
    std::shared_ptr<Node> find(const EntryKey& key) const { return _nodes.value(key); }

    // Recomputes the node when a value it read has changed since.
    void ensureFresh(Node& node);
    // Records that observer read source in its current computation.
    void link(Node& observer, Node& source, std::function<bool()> unchanged = {});
    // The node must compute afresh; its watchers hear of a different result.
    void invalidate(Node& node);
    // A node's value changed outside its own computation.
    void changed(Node& node);

    // Ties the subscription to the node; the node is up to date.
    void attach(Subscription& subscription, Node& node);
    void detach(Subscription& subscription);

    // Finishes at the first change of the node for which done() holds, and is cancelled when the graph goes;
    // keeps the node alive meanwhile.
    QFuture<void> waitFor(Node& node, std::function<bool(Node&)> done);

private:
    std::shared_ptr<Node> insert(const EntryKey& key, const Make& make);
    void recompute(Node& node);
    void unlinkSources(Node& node);
    void mark(Node& node);
    void enqueue(Node& node);
    void flush();
    void scheduleSweep();
    void sweep();

    Container& _owner;
    QHash<EntryKey, Make> _overrides;
    QHash<EntryKey, std::shared_ptr<Node>> _nodes;
    std::deque<QPointer<Subscription>> _queue;
    bool _flushing = false;
    int _busy = 0;
    bool _sweepScheduled = false;
    QObject _context;
};

} // namespace detail

// One watcher of one entry. It is a child of its owner, so it ends when the owner is destroyed; deleting it ends
// it earlier. The callback never runs after that.
class Subscription : public QObject {
    Q_OBJECT

public:
    using Deliver = std::function<void(detail::Node&)>;

    Subscription(QObject* owner, std::weak_ptr<detail::Graph> graph, Deliver deliver);
    ~Subscription() override;

private:
    friend class detail::Graph;

    std::weak_ptr<detail::Graph> _graph;
    Deliver _deliver;
    // Valid while attached: a node with subscriptions is never dropped.
    detail::Node* _node = nullptr;
    quint64 _seenVersion = 0;
    bool _queued = false;
};

} // namespace korvel::state
