// The event hub: each event decoded by its type and handed to the listeners in order; bad data and failing
// listeners are logged without stopping the others.

#include "base/errors.h"
#include "core/core_event_manager.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using testing::LogCapture;

// Writes every call to a shared log under its name.
class RecordingListener : public CoreEventListener {
public:
    // Holds the list by reference. Both listeners of the fixture write to the same one, so it also
    // shows their order relative to each other.
    RecordingListener(QString name, QStringList& log) : _name(std::move(name)), _log(log) {}

    void onLog(const Log& log) override { record("log " + enumName(log.logLevel) + " " + log.payload); }
    void onDelay(const Delay& delay) override
    {
        record(QStringLiteral("delay %1 %2").arg(delay.name).arg(delay.value.value_or(0)));
    }
    void onRequest(const TrackerInfo& connection) override { record("request " + connection.id); }
    void onLoaded(const QString& providerName) override { record("loaded " + providerName); }
    void onCrash(const QString& message) override { record("crash " + message); }
    void onGeoUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error) override
    {
        // The two flags print as 1 or 0 and a missing error as "none", so updating without
        // skipping gives "geo GEOIP 1 0 none".
        record(QStringLiteral("geo %1 %2 %3 %4").arg(type).arg(updating).arg(skipped).arg(error.value_or("none")));
    }

    bool failing = false;

private:
    void record(const QString& line)
    {
        if (failing) {
            // Thrown before the line is added, so a failing listener leaves no trace in the log.
            throw StateError("listener failed");
        }
        _log << _name + ": " + line;
    }

    QString _name;
    QStringList& _log;
};

// The listeners refer to `log`, so it is declared before them. The hub is declared after the
// listeners it points to and is destroyed first.
class EventManagerTest : public ::testing::Test {
protected:
    EventManagerTest()
    {
        hub.addListener(&first);
        hub.addListener(&second);
    }

    // Hands the event to the hub directly, with no transport or core involved.
    void send(CoreEventType type, Json data) { hub.sendEvent(CoreEvent{type, std::move(data)}); }

    QStringList log;
    RecordingListener first{"first", log};
    RecordingListener second{"second", log};
    CoreEventManager hub;
};

TEST_F(EventManagerTest, EventsAreDecodedByTypeAndReachEveryListenerInOrder)
{
    // With one listener left, each event gives one line, and the expected list also proves that a
    // removed listener hears nothing.
    hub.removeListener(&second);
    send(CoreEventType::log, {{"LogLevel", "error"}, {"Payload", "boom"}});
    send(CoreEventType::delay, {{"name", "JP"}, {"url", "http://t"}, {"value", 80}});
    send(CoreEventType::request, {{"id", "c1"},
                                  {"metadata", Json::object()},
                                  {"chains", Json::array()},
                                  {"rule", "MATCH"},
                                  {"rulePayload", ""},
                                  {"start", "2024-01-01T00:00:00Z"}});
    send(CoreEventType::loaded, "provider");
    send(CoreEventType::crash, "core done");
    // Leaves out "skipped" and "error", which must decode as false and no error instead of failing
    // the event.
    send(CoreEventType::geoUpdate, {{"type", "GEOIP"}, {"updating", true}});
    send(CoreEventType::geoUpdate, {{"type", "ASN"}, {"updating", false}, {"skipped", true}, {"error", "offline"}});
    EXPECT_EQ(log,
              (QStringList{"first: log error boom", "first: delay JP 80", "first: request c1", "first: loaded provider",
                           "first: crash core done", "first: geo GEOIP 1 0 none", "first: geo ASN 0 1 offline"}));
}

TEST_F(EventManagerTest, BadDataAndFailingListenersAreLoggedAndTheRestServed)
{
    LogCapture logs;
    // Data that cannot be decoded is logged once for each listener, so this line makes two errors.
    send(CoreEventType::log, "not an object");
    first.failing = true;
    send(CoreEventType::loaded, "provider");
    first.failing = false;
    send(CoreEventType::geoUpdate, {{"type", "GEOIP"}, {"updating", "yes"}});
    send(CoreEventType::crash, "after");
    EXPECT_EQ(log, (QStringList{"second: loaded provider", "first: crash after", "second: crash after"}));
    const QStringList errors = logs.texts(LogLevel::error);
    // Two for the bad log event, one for the failing listener and two for the bad geoUpdate: 2 + 1
    // + 2 = 5. That puts the listener's error at index 2 and the first geoUpdate error at index 3.
    ASSERT_EQ(errors.size(), 5);
    EXPECT_TRUE(errors[0].startsWith("Unable to dispatch Core event log: "));
    EXPECT_EQ(errors[2], "Unable to dispatch Core event loaded: listener failed");
    EXPECT_TRUE(errors[3].startsWith("Unable to dispatch Core event geoUpdate: "));
}

TEST_F(EventManagerTest, ADisposedHubDropsEventsAndListeners)
{
    hub.dispose();
    send(CoreEventType::crash, "dropped");
    RecordingListener late{"late", log};
    // Adding to a disposed hub must be harmless and without effect; `late` writes to the same
    // list, so the one check for an empty log covers it too.
    hub.addListener(&late);
    send(CoreEventType::crash, "dropped too");
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
} // namespace korvel::core
