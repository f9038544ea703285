/*
 * Moves changes through the dependency graph in two phases: marking pushes doubt outwards,
 * computing pulls values in. A new value reaches changed() through Node::valueChanged(); observers
 * are marked, subscriptions queued, and flush() brings each watched node up to date and calls back
 * if its version moved. ensureFresh() checks the sources first and falls through to recompute(),
 * which drops the old links so that the build records new ones. Nodes refer to each other by raw
 * pointer, so links must be cut on both sides before a node goes.
 */
#include "state/graph.h"

#include "base/assert.h"

#include <QDebug>
#include <QPromise>

#include <algorithm>

namespace korvel::state {
namespace detail {
namespace {

// Keeps the graph from dropping nodes while a computation or a delivery is on the stack.
class BusyScope {
public:
    explicit BusyScope(int& busy) : _busy(busy) { ++_busy; }
    ~BusyScope() { --_busy; }

private:
    // A count and not a flag, because scopes nest: flush() holds one while ensureFresh()
    // recomputes under it.
    int& _busy;
};

// Finding nothing is fine: unlinkSources() gets here twice for a source listed under two
// projections, though it holds the observer once.
template <class C, class V>
void eraseOne(C& container, const V& value)
{
    auto it = std::find(container.begin(), container.end(), value);
    if (it != container.end()) {
        container.erase(it);
    }
}

} // namespace

// ---- Node ---------------------------------------------------------------------------------------------------

Node::Node(Graph& graph, QString name, Lifetime lifetime) : _graph(graph), _name(std::move(name)), _lifetime(lifetime)
{
}

Node::~Node() { runDisposers(); }

void Node::valueChanged()
{
    ++_version;
    // Inside its own computation the readers compare versions anyway.
    if (_status != Status::computing) {
        _graph.changed(*this);
    }
}

void Node::runDisposers()
{
    // Moved out first, so a disposer that registers another one does not alter the list being
    // walked.
    auto disposers = std::move(_disposers);
    _disposers.clear();
    for (auto& fn : disposers) {
        fn();
    }
}

// ---- Graph --------------------------------------------------------------------------------------------------

Graph::Graph(Container& owner, QHash<EntryKey, Make> overrides) : _owner(owner), _overrides(std::move(overrides)) {}

Graph::~Graph()
{
    // Subscriptions outlive the graph as inert children of their owners.
    for (const auto& node : std::as_const(_nodes)) {
        for (Subscription* s : node->_subscriptions) {
            s->_node = nullptr;
        }
        // Cut in both directions before the table is cleared, so no node keeps a pointer to one
        // already destroyed.
        node->_sources.clear();
        node->_observers.clear();
    }
    _nodes.clear();
}

std::shared_ptr<Node> Graph::insert(const EntryKey& key, const Make& make)
{
    const Make* chosen = &make;
    // An override of the exact entry wins over one of its whole family.
    if (auto it = _overrides.constFind(key); it != _overrides.cend()) {
        chosen = &*it;
    } else if (key.arg()) {
        if (auto family = _overrides.constFind(key.familyKey()); family != _overrides.cend()) {
            chosen = &*family;
        }
    }
    std::shared_ptr<Node> node = (*chosen)(*this, key);
    node->_key = key;
    _nodes.insert(key, node);
    // A plain read leaves no observer or subscription behind, so the first sweep is asked for
    // here.
    if (node->_lifetime == Lifetime::autoDispose) {
        scheduleSweep();
    }
    return node;
}

void Graph::ensureFresh(Node& node)
{
    switch (node._status) {
    case Node::Status::clean:
        return;
    case Node::Status::computing:
        throw StateError(QStringLiteral("The entry ") + node._name + QStringLiteral(" reads itself"));
    case Node::Status::check:
        // Sources are checked in the order they were read, stopping at the first real change. With
        // version 3 seen and 4 held, the node recomputes, unless the projection still gives the
        // same value; then 4 is noted as seen and the walk goes on.
        for (size_t i = 0; i < node._sources.size(); ++i) {
            Node::Source& source = node._sources[i];
            ensureFresh(*source.node);
            if (source.node->_version == source.seenVersion) {
                continue;
            }
            if (source.unchanged && source.unchanged()) {
                source.seenVersion = source.node->_version;
                continue;
            }
            node._status = Node::Status::dirty;
            break;
        }
        if (node._status == Node::Status::check) {
            node._status = Node::Status::clean;
            return;
        }
        [[fallthrough]];
    case Node::Status::dirty:
        recompute(node);
    }
}

void Graph::recompute(Node& node)
{
    BusyScope busy(_busy);
    // The old sources stay in the graph until the sweep, so reading them again finds their values.
    unlinkSources(node);
    node.runDisposers();
    // Sinks and pending tasks of the previous build hold the old number, so from here on their
    // results are dropped.
    ++node._generation;
    node._status = Node::Status::computing;
    try {
        node.recompute();
    } catch (...) {
        // Left dirty, a failed node is computed again at its next read.
        node._status = Node::Status::dirty;
        throw;
    }
    node._status = Node::Status::clean;
}

void Graph::link(Node& observer, Node& source, std::function<bool()> unchanged)
{
    KORVEL_ASSERT(&observer != &source, return );
    bool observed = false;
    // One source may be listed several times, once per projection, but it holds the observer only
    // once. A second whole read adds nothing.
    for (const Node::Source& s : observer._sources) {
        if (s.node == &source) {
            observed = true;
            if (!unchanged && !s.unchanged) {
                return; // already read whole
            }
        }
    }
    observer._sources.push_back({&source, source._version, std::move(unchanged)});
    if (!observed) {
        source._observers.push_back(&observer);
    }
}

void Graph::unlinkSources(Node& node)
{
    for (const Node::Source& source : node._sources) {
        eraseOne(source.node->_observers, &node);
        if (source.node->_observers.empty()) {
            scheduleSweep();
        }
    }
    node._sources.clear();
}

void Graph::invalidate(Node& node)
{
    if (node._status == Node::Status::computing) {
        return;
    }
    const bool wasClean = node._status == Node::Status::clean;
    node._status = Node::Status::dirty;
    // A node in check has already marked its observers and queued its watchers, so only a clean
    // one spreads the news.
    if (wasClean) {
        for (Node* observer : node._observers) {
            mark(*observer);
        }
        enqueue(node);
    }
    flush();
}

void Graph::changed(Node& node)
{
    for (Node* observer : node._observers) {
        mark(*observer);
    }
    enqueue(node);
    flush();
}

void Graph::mark(Node& node)
{
    // Stopping at nodes already marked means a diamond's bottom is visited onwards only once.
    if (node._status != Node::Status::clean) {
        return;
    }
    node._status = Node::Status::check;
    enqueue(node);
    for (Node* observer : node._observers) {
        mark(*observer);
    }
}

void Graph::enqueue(Node& node)
{
    for (Subscription* s : node._subscriptions) {
        // Each subscription waits in the queue at most once, so several changes before its turn
        // give one call with the latest value.
        if (!s->_queued) {
            s->_queued = true;
            _queue.emplace_back(s);
        }
    }
}

void Graph::flush()
{
    if (_flushing) {
        return;
    }
    _flushing = true;
    BusyScope busy(_busy);
    // Clears the flag even when a callback throws; otherwise every later flush would return at
    // once.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_flushing};
    // Deliveries may change values again; their watchers join the end of the queue.
    while (!_queue.empty()) {
        QPointer<Subscription> s = _queue.front();
        _queue.pop_front();
        if (!s || !s->_node) {
            continue;
        }
        // Cleared before the callback, so a change made inside it can queue this watcher again.
        s->_queued = false;
        Node& node = *s->_node;
        try {
            ensureFresh(node);
        } catch (const std::exception& e) {
            // The watcher of a failing entry hears of it at its next read.
            qWarning().noquote() << "state: computing" << node._name << "failed:" << e.what();
            continue;
        }
        if (node._version != s->_seenVersion) {
            s->_seenVersion = node._version;
            s->_deliver(node);
        }
    }
}

void Graph::attach(Subscription& subscription, Node& node)
{
    subscription._node = &node;
    // The present value counts as seen, so only later changes are delivered.
    subscription._seenVersion = node._version;
    node._subscriptions.push_back(&subscription);
}

void Graph::detach(Subscription& subscription)
{
    Node* node = subscription._node;
    if (!node) {
        return;
    }
    subscription._node = nullptr;
    eraseOne(node->_subscriptions, &subscription);
    if (node->_subscriptions.empty()) {
        scheduleSweep();
    }
}

QFuture<void> Graph::waitFor(Node& node, std::function<bool(Node&)> done)
{
    // Shared because std::function needs a copyable callable and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // A child of the graph's context: when the graph goes first, the promise goes with it and the wait ends.
    auto* waiter = new Subscription(&_context, weak_from_this(), nullptr);
    waiter->_deliver = [this, waiter, promise, done = std::move(done)](Node& n) {
        if (done(n)) {
            // Detached first, so the promise cannot finish twice. The waiter owns the callback now
            // running, hence deleteLater() and not delete.
            detach(*waiter);
            promise->finish();
            waiter->deleteLater();
        }
    };
    attach(*waiter, node);
    return future;
}

void Graph::scheduleSweep()
{
    if (_sweepScheduled) {
        return;
    }
    _sweepScheduled = true;
    // With _context as receiver, a call still queued when the graph is destroyed never runs.
    QMetaObject::invokeMethod(
        &_context, [this] { sweep(); }, Qt::QueuedConnection);
}

void Graph::sweep()
{
    // A nested event loop can bring the sweep here in the middle of a computation or delivery. It
    // is posted again, with _sweepScheduled left set.
    if (_busy > 0) {
        QMetaObject::invokeMethod(
            &_context, [this] { sweep(); }, Qt::QueuedConnection);
        return;
    }
    // Dropping a node releases its sources, which may then go too. Nodes are destroyed (their disposers run)
    // only once the table is consistent again.
    for (;;) {
        std::vector<std::shared_ptr<Node>> dropped;
        for (auto it = _nodes.begin(); it != _nodes.end();) {
            Node& node = **it;
            if (node._lifetime == Lifetime::autoDispose && node._observers.empty() && node._subscriptions.empty()) {
                unlinkSources(node);
                dropped.push_back(*it);
                it = _nodes.erase(it);
            } else {
                ++it;
            }
        }
        if (dropped.empty()) {
            break;
        }
    }
    _sweepScheduled = false;
}

} // namespace detail

// ---- Subscription -------------------------------------------------------------------------------------------

Subscription::Subscription(QObject* owner, std::weak_ptr<detail::Graph> graph, Deliver deliver)
    : QObject(owner), _graph(std::move(graph)), _deliver(std::move(deliver))
{
}

Subscription::~Subscription()
{
    // The lock fails once the graph is being destroyed, and there is nothing left to detach from.
    if (auto graph = _graph.lock()) {
        graph->detach(*this);
    }
}

} // namespace korvel::state
