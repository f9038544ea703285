#include "panel/network_access.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <deque>

namespace korvel::panel {
namespace {

// Hands each request the proxy its sender chose. Qt asks at once for a request without a body, and for the others
// one turn of the event loop later in the order they were sent: so the request being sent comes first, then the
// oldest one still waiting for its address.
class ProxyRouter : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        std::optional<std::optional<QNetworkProxy>> chosen;
        {
            const QMutexLocker lock(&_mutex);
            auto it = _waiting.find(query.url());
            if (it != _waiting.end()) {
                std::deque<Waiting>& queue = *it;
                auto pick = queue.begin();
                if (_sending != 0 && _sendingThread == QThread::currentThread()) {
                    pick =
                        std::find_if(queue.begin(), queue.end(), [this](const Waiting& w) { return w.id == _sending; });
                    if (pick == queue.end()) {
                        pick = queue.begin();
                    }
                }
                chosen = pick->proxy;
                queue.erase(pick);
                if (queue.empty()) {
                    _waiting.erase(it);
                }
            }
        }
        if (chosen && *chosen) {
            return {**chosen};
        }
        // A request sent past sendRequest, or one its sender left to the application's setting.
        return QNetworkProxyFactory::proxyForQuery(query);
    }

    quint64 expect(const QUrl& url, const std::optional<QNetworkProxy>& proxy)
    {
        const QMutexLocker lock(&_mutex);
        const quint64 id = ++_lastId;
        _waiting[url].push_back(Waiting{id, proxy});
        return id;
    }

    // A request that ended before Qt asked for it must not hand its proxy to a later one.
    void forget(const QUrl& url, quint64 id)
    {
        const QMutexLocker lock(&_mutex);
        auto it = _waiting.find(url);
        if (it == _waiting.end()) {
            return;
        }
        std::deque<Waiting>& queue = *it;
        queue.erase(std::remove_if(queue.begin(), queue.end(), [id](const Waiting& w) { return w.id == id; }),
                    queue.end());
        if (queue.empty()) {
            _waiting.erase(it);
        }
    }

    void beginSending(quint64 id)
    {
        const QMutexLocker lock(&_mutex);
        _sending = id;
        _sendingThread = QThread::currentThread();
    }

    void endSending()
    {
        const QMutexLocker lock(&_mutex);
        _sending = 0;
        _sendingThread = nullptr;
    }

private:
    struct Waiting {
        quint64 id;
        std::optional<QNetworkProxy> proxy;
    };

    QMutex _mutex;
    QHash<QUrl, std::deque<Waiting>> _waiting;
    quint64 _lastId = 0;
    quint64 _sending = 0;
    QThread* _sendingThread = nullptr;
};

ProxyRouter* routerOf(QNetworkAccessManager& manager) { return dynamic_cast<ProxyRouter*>(manager.proxyFactory()); }

} // namespace

QNetworkAccessManager* makeNetworkAccess(QObject* parent)
{
    auto* manager = new QNetworkAccessManager(parent);
    manager->setProxyFactory(new ProxyRouter);
    return manager;
}

QNetworkAccessManager* sharedNetworkAccess()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        return nullptr;
    }
    // A child of the application: it ends with it, and a later application makes a new one.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = makeNetworkAccess(app);
    }
    return shared;
}

QNetworkReply* sendRequest(QNetworkAccessManager& manager, const QNetworkRequest& request, const QByteArray& method,
                           const QByteArray& body, const std::optional<QNetworkProxy>& proxy, QObject* owner)
{
    ProxyRouter* router = routerOf(manager);
    const QUrl url = request.url();
    const quint64 id = router ? router->expect(url, proxy) : 0;
    if (router) {
        router->beginSending(id);
    }
    QNetworkReply* reply = nullptr;
    if (method == "GET") {
        reply = manager.get(request);
    } else if (method == "HEAD") {
        reply = manager.head(request);
    } else {
        reply = manager.sendCustomRequest(request, method, body);
    }
    if (router) {
        router->endSending();
        const QPointer<QNetworkAccessManager> guard(&manager);
        const auto forget = [guard, url, id] {
            if (guard) {
                if (ProxyRouter* r = routerOf(*guard)) {
                    r->forget(url, id);
                }
            }
        };
        QObject::connect(reply, &QNetworkReply::finished, reply, forget);
        QObject::connect(reply, &QObject::destroyed, &manager, forget);
    }
    reply->setParent(owner);
    return reply;
}

} // namespace korvel::panel
