#pragma once

// The hub through which the events the core pushes reach their listener, the core manager. Each event is
// decoded by its type and handed to every listener in registration order; a listener that fails, or data of
// the wrong shape, is logged and the hub goes on with the next listener.

#include "models/core_params.h"
#include "models/core_records.h"

#include <QList>
#include <QString>
#include <optional>

namespace korvel::core {

// The listener's operations are not awaited: asynchronous work inside them is the listener's own.
class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;

    virtual void onLog(const Log& log) = 0;
    virtual void onDelay(const Delay& delay) = 0;
    // A new connection.
    virtual void onRequest(const TrackerInfo& connection) = 0;
    // A proxy or rule provider finished loading.
    virtual void onLoaded(const QString& providerName) = 0;
    // The core ended unexpectedly.
    virtual void onCrash(const QString& message) = 0;
    virtual void onGeoUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error) = 0;
};

class CoreEventManager {
public:
    // Not owned; remove it before it goes. Ignored once disposed.
    void addListener(CoreEventListener* listener);
    void removeListener(CoreEventListener* listener);
    // Delivers the event at once; dropped once disposed.
    void sendEvent(const CoreEvent& event);
    // Forgets every listener and drops every later event.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    void deliver(CoreEventListener& listener, const CoreEvent& event);

    QList<CoreEventListener*> _listeners;
    bool _disposed = false;
};

} // namespace korvel::core
