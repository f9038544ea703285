/*
 * Runs callPanel against a test panel server and checks how each ending of a call is reported:
 * done with a value, failed with a text, or gone because the session ended or the owner was
 * deleted. A test queues a reply, awaits the task from fetchTraffic and reads the PanelReply it
 * gives. Failures that need no server are thrown from small local coroutines instead. The session
 * hook made in setup counts its runs in expiries, so loops that expect it to run set the count
 * back to 0 for each case.
 */
#include "pages/screen/panel_call.h"

#include "panel/api_fixture.h"

#include <memory>

namespace korvel::screen::test {
namespace {

using panel::test::ApiFixture;
using standin::HttpReply;
using standin::PanelServer;
using testing::awaitTask;
using testing::start;
using testing::waitUntil;

// Replies have to be queued under the path that fetchTrafficLogs requests.
const QString kTrafficPath = QStringLiteral("/user/stat/getTrafficLog");

class PanelCallTest : public ApiFixture {
protected:
    PanelCallTest()
    {
        api.setToken(QStringLiteral("t"));
        owner = std::make_unique<QObject>();
    }

    PanelCallSetup setup(bool withSessionHook = true)
    {
        PanelCallSetup s;
        if (withSessionHook) {
            // The hook is a coroutine whose captured this lives in the closure, not in the
            // coroutine's frame, so the closure has to stay alive until the task has ended.
            s.sessionExpired = [this]() -> QCoro::Task<> {
                ++expiries;
                co_return;
            };
        }
        s.doing = QStringLiteral("the test's call");
        return s;
    }

    QCoro::Task<PanelReply<QList<TrafficLog>>> fetchTraffic(bool withSessionHook = true)
    {
        // The owner's pointer is taken when this is called. A task already running keeps the old
        // one if a test replaces or deletes the owner.
        return callPanel(owner.get(), api.fetchTrafficLogs(), setup(withSessionHook));
    }

    std::unique_ptr<QObject> owner;
    int expiries = 0;
};

QCoro::Task<int> throwing(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
    // Never reached, but it makes this a coroutine. Without it the exception would leave the call
    // itself, before callPanel had a task to await.
    co_return 0;
}

TEST_F(PanelCallTest, ASuccessGivesTheValue)
{
    panel.enqueueApi(kTrafficPath, PanelServer::classicOk(Json::array({Json{{"u", 1}, {"d", 2}, {"record_at", 3}}})));
    const PanelReply<QList<TrafficLog>> reply = awaitTask(fetchTraffic());
    EXPECT_EQ(reply.end, PanelCallEnd::done);
    ASSERT_TRUE(reply.value);
    ASSERT_EQ(reply.value->size(), 1);
    EXPECT_EQ(reply.value->front().d, 2);
    EXPECT_EQ(expiries, 0);
}

TEST_F(PanelCallTest, AnEndedSessionGoesToLoginAndEndsTheCall)
{
    for (const QString& said :
         {QStringLiteral("Unauthenticated"), QStringLiteral("未登录"), QStringLiteral("token is expired")}) {
        SCOPED_TRACE(said.toStdString());
        expiries = 0;
        panel.enqueueApi(kTrafficPath, PanelServer::classicFailure(said));
        const PanelReply<QList<TrafficLog>> reply = awaitTask(fetchTraffic());
        EXPECT_TRUE(reply.gone());
        // There is no text to show, since the hook takes over; it runs once for each ended call.
        EXPECT_TRUE(reply.error.isEmpty());
        EXPECT_EQ(expiries, 1);
    }
}

TEST_F(PanelCallTest, WithoutASessionHookAnEndedSessionIsAFailureLikeAnyOther)
{
    // The same words that end a session above are an ordinary failure here, and their text is
    // passed on.
    panel.enqueueApi(kTrafficPath, PanelServer::classicFailure(QStringLiteral("token is expired"), 200));
    const PanelReply<QList<TrafficLog>> reply = awaitTask(fetchTraffic(false));
    EXPECT_TRUE(reply.failed());
    EXPECT_EQ(reply.error, u"token is expired");
}

TEST_F(PanelCallTest, AFailureShowsItsTextWithoutTheExceptionWord)
{
    panel.enqueueApi(kTrafficPath, PanelServer::classicFailure(QStringLiteral("Exception: Plan sold out"), 200));
    const PanelReply<QList<TrafficLog>> reply = awaitTask(fetchTraffic());
    EXPECT_TRUE(reply.failed());
    EXPECT_EQ(reply.error, u"Plan sold out");
    EXPECT_FALSE(reply.value);
    EXPECT_EQ(expiries, 0);
}

TEST_F(PanelCallTest, FailureTexts)
{
    const struct {
        const char* name;
        std::exception_ptr failure;
        QString text;
    } cases[] = {
        {"the word taken out wherever it stands", std::make_exception_ptr(Error("Exception: a Exception: b")),
         QStringLiteral("a b")},
        {"other text kept as it is", std::make_exception_ptr(std::runtime_error(" spaced ")),
         QStringLiteral(" spaced ")},
        {"no std::exception: no text", std::make_exception_ptr(42), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelFailureText(c.failure, QStringLiteral("a test")), c.text);
        // The same exception also goes through a whole call, which must end with the same text as
        // the direct conversion.
        const PanelReply<int> reply = awaitTask(callPanel(owner.get(), throwing(c.failure), setup()));
        EXPECT_TRUE(reply.failed());
        EXPECT_EQ(reply.error, c.text);
    }
    EXPECT_EQ(expiries, 0);
}

TEST_F(PanelCallTest, AnOwnerDeletedMidCallIsNotTouched)
{
    const struct {
        const char* name;
        HttpReply reply;
        int expiries;
    } cases[] = {
        {"success", PanelServer::classicOk(Json::array()), 0},
        {"failure", PanelServer::classicFailure(QStringLiteral("boom")), 0},
        // The session is the account's: login follows even with the screen gone.
        {"ended session", PanelServer::classicFailure(QStringLiteral("Unauthenticated")), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expiries = 0;
        // The previous case deleted its owner, so each one needs a new one.
        owner = std::make_unique<QObject>();
        HttpReply late = c.reply;
        panel.enqueueApi(kTrafficPath, late.delayed(1000));
        auto running = start(fetchTraffic());
        // The reply's timer exists only once the request has reached the server. Deleting the
        // owner after that is what makes it happen in the middle of the call.
        ASSERT_TRUE(waitUntil([&] { return clock.hasTimerDueAt(clock.nowMs() + 1000); }));
        owner.reset();
        clock.advance(1000);
        ASSERT_TRUE(waitUntil([&] { return running->done; }));
        ASSERT_FALSE(running->error);
        // All three replies end as gone without a text; only the hook's count tells the ended
        // session from the others.
        EXPECT_TRUE(running->value->gone());
        EXPECT_TRUE(running->value->error.isEmpty());
        EXPECT_EQ(expiries, c.expiries);
    }
}

TEST_F(PanelCallTest, AVoidCallEndsAsDoneOrFailed)
{
    const auto ok = []() -> QCoro::Task<> { co_return; };
    // A call without a value has the same endings and the same treatment of its error text.
    const PanelReply<void> done = awaitTask(callPanel(owner.get(), ok(), setup()));
    EXPECT_EQ(done.end, PanelCallEnd::done);
    const auto fails = []() -> QCoro::Task<> {
        throw Error("Exception: refused");
        co_return;
    };
    const PanelReply<void> failed = awaitTask(callPanel(owner.get(), fails(), setup()));
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.error, u"refused");
}

} // namespace
} // namespace korvel::screen::test
