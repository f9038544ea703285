/*
 * Checks that a logged line is masked, prefixed with "[APP] " and printed through Qt's message
 * handler, and that an attached sink receives it as well. Delivery to the sink goes through the
 * application's event loop, so the tests must process events before they look at what arrived. The
 * message handler and the sink are process-wide, which is why a test that replaces one puts it
 * back before it ends.
 */
#include "util/common_print.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace korvel {
namespace {

struct Case {
    const char* in;
    const char* out;
};

// The console line of CommonPrint.log, caught from Qt's message handler.
QString printed(const QString& text)
{
    // Qt takes a plain function pointer as handler, so the lambda cannot capture and has to write
    // to a static. If nothing were printed, the text of the previous call would be returned.
    static QString last;
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) { last = msg; });
    CommonPrint::log(text);
    qInstallMessageHandler(previous);
    return last;
}

TEST(CommonPrint, MasksRealLogLines)
{
    const Case cases[] = {
        {"download profile https://panel.example.com/api/v1/client/subscribe?token=0f9a8b7c6d5e4f3a2b1c",
         "[APP] download profile ****"},
        {"request failed: HTTPS://API.EXAMPLE.NET/passport/auth/login (timeout)",
         "[APP] request failed: **** (timeout)"},
        {"<a href=\"https://x.example.org/q?a=1\">", "[APP] <a href=\"****\">"},
        {"connect [2001:db8:85a3::8a2e:370:7334]:443 refused", "[APP] connect [2001:****:****:****]:443 refused"},
        {"[DNS] resolve www.example.com --> 93.184.216.34", "[APP] [DNS] resolve **** --> 93.***.***.*4"},
        {"[DNS] cache hit cdn.example.net", "[APP] [DNS] cache hit ****"},
        {"mixed port 127.0.0.1:7890 ready", "[APP] mixed port 127.0.0.1:7890 ready"},
        {"host api.example.net unreachable from 203.0.113.45", "[APP] host **** unreachable from 203.***.***.*5"},
        {"init result: ", "[APP] init result: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(printed(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

class RecordingSink : public AppLogSink {
public:
    // Atomic because logging threads may ask isAttached() while the test's thread changes it. The
    // entries need no lock as long as lines arrive on the application's thread alone, which
    // onOtherThreads verifies.
    std::atomic<bool> attached = false;
    int onOtherThreads = 0;
    struct Entry {
        LogLevel logLevel;
        QString payload;
    };
    QList<Entry> entries;

    bool isAttached() const override { return attached; }
    void addAppLog(LogLevel logLevel, const QString& line) override
    {
        onOtherThreads += QThread::currentThread() != QCoreApplication::instance()->thread();
        entries.append({logLevel, line});
    }
};

TEST(CommonPrint, ReachesInAppLogOnlyAfterAttach)
{
    RecordingSink sink;
    CommonPrint::setSink(&sink);

    CommonPrint::log(QStringLiteral("before attach"));
    // Attaching now must not bring the earlier line back: whether a line goes to the sink is
    // settled when it is logged, not when events are processed.
    sink.attached = true;
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.entries.isEmpty());

    CommonPrint::log(QStringLiteral("node 8.8.8.8 down"), LogLevel::warning);
    EXPECT_TRUE(sink.entries.isEmpty()); // appended on a later turn of the event loop
    QCoreApplication::processEvents();
    ASSERT_EQ(sink.entries.size(), 1);
    EXPECT_EQ(sink.entries[0].payload, u"[APP] node 8.***.***.*8 down");
    EXPECT_EQ(sink.entries[0].logLevel, LogLevel::warning);

    // The sink lives on this stack frame, so it has to be unregistered before the frame ends.
    CommonPrint::setSink(nullptr);
}

// Threads log while the application attaches the sink and later takes it away and destroys it: lines arrive on
// the application's thread only, and nothing asks the sink anything once setSink(nullptr) has returned.
TEST(CommonPrint, ThreadsLogWhileTheSinkComesAndGoes)
{
    // Swallows the console output, which the worker loops would otherwise flood.
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    std::atomic<bool> stop = false;
    std::atomic<qint64> logged = 0;
    std::vector<std::thread> threads;
    auto sink = std::make_unique<RecordingSink>();
    CommonPrint::setSink(sink.get());
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (!stop) {
                CommonPrint::log(QStringLiteral("worker line"));
                ++logged;
            }
        });
    }
    sink->attached = true;
    // One limit of ten seconds covers both waiting loops, so lost deliveries end in a failed check
    // and not in a hang.
    const QDeadlineTimer deadline(10'000);
    while (sink->entries.size() < 200 && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
    }
    EXPECT_GE(sink->entries.size(), 200);
    // The order matters: unregister first, then read the plain counter, then destroy the sink
    // while the workers are still logging.
    CommonPrint::setSink(nullptr);
    EXPECT_EQ(sink->onOtherThreads, 0);
    sink.reset();
    // At most one call per worker can already be under way here, so with four workers at least 196
    // of the next 200 lines start after the sink is gone.
    const qint64 afterReset = logged + 200; // the workers go on logging past the sink's end
    while (logged < afterReset && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
    }
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    // Drains what the workers may have queued, so that nothing is carried over into a later test.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
}

TEST(CommonPrint, LogFileName) { EXPECT_EQ(utils::logFile(QDate(2024, 3, 7)), u"Korvel_2024-03-07.log"); }

} // namespace
} // namespace korvel
