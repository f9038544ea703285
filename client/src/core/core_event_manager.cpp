/*
 * Passes one event at a time, synchronously, to the registered listeners. sendEvent walks a copy
 * of the list and calls deliver, which checks and decodes the JSON by event type and then calls
 * the matching operation. The disposed flag and the live list are checked again before each
 * listener, because a listener may change both during the round.
 */
#include "core/core_event_manager.h"

#include "util/common_print.h"

namespace korvel::core {

namespace {

const Json& requireKind(const Json& data, bool (Json::*is)() const noexcept, const char* what)
{
    if (!(data.*is)()) {
        throw TypeError(QStringLiteral("Expected %1, got %2").arg(QLatin1String(what), jsonValueText(data)));
    }
    return data;
}

QString requireText(const Json& data) { return qstr(requireKind(data, &Json::is_string, "text")); }

} // namespace

void CoreEventManager::addListener(CoreEventListener* listener)
{
    // Adding the same listener twice has no effect, so it gets each event once.
    if (!_disposed && !_listeners.contains(listener)) {
        _listeners.append(listener);
    }
}

void CoreEventManager::removeListener(CoreEventListener* listener) { _listeners.removeAll(listener); }

void CoreEventManager::sendEvent(const CoreEvent& event)
{
    if (_disposed) {
        return;
    }
    // Listeners may add or remove entries while the loop runs, and the copy keeps the iteration
    // valid; one added during a round first hears the next event.
    const QList<CoreEventListener*> listeners = _listeners;
    for (CoreEventListener* listener : listeners) {
        // A listener removed by an earlier one in this round may already be gone.
        if (_disposed) {
            return;
        }
        if (!_listeners.contains(listener)) {
            continue;
        }
        // Decoding happens inside the try and anew for each listener, so malformed data with two
        // listeners is logged twice.
        try {
            deliver(*listener, event);
        } catch (const std::exception& e) {
            CommonPrint::log(QStringLiteral("Unable to dispatch Core event %1: %2")
                                 .arg(enumName(event.type), QString::fromUtf8(e.what())),
                             LogLevel::error);
        }
    }
}

void CoreEventManager::deliver(CoreEventListener& listener, const CoreEvent& event)
{
    const Json& data = event.data;
    switch (event.type) {
    case CoreEventType::log:
        listener.onLog(readRecord<Log>(data));
        return;
    case CoreEventType::delay:
        listener.onDelay(readRecord<Delay>(data));
        return;
    case CoreEventType::request:
        listener.onRequest(readRecord<TrackerInfo>(data));
        return;
    case CoreEventType::loaded:
        listener.onLoaded(requireText(data));
        return;
    case CoreEventType::crash:
        listener.onCrash(requireText(data));
        return;
    case CoreEventType::geoUpdate: {
        requireKind(data, &Json::is_object, "an object");
        // A missing key reads as null: that means no error and not skipped, while a missing type
        // or updating throws before the listener is called.
        const auto field = [&data](const char* key) { return data.contains(key) ? data[key] : Json(); };
        const Json skipped = field("skipped");
        const Json error = field("error");
        const std::optional<QString> errorText = error.is_null() ? std::nullopt : std::optional(requireText(error));
        listener.onGeoUpdate(
            requireText(field("type")), requireKind(field("updating"), &Json::is_boolean, "a boolean").get<bool>(),
            !skipped.is_null() && requireKind(skipped, &Json::is_boolean, "a boolean").get<bool>(), errorText);
        return;
    }
    }
}

void CoreEventManager::dispose()
{
    // Also ends a round in progress when a listener calls this, since sendEvent checks the flag
    // before the next one.
    _disposed = true;
    _listeners.clear();
}

} // namespace korvel::core
