#include "pages/commerce/traffic_detail_controller.h"

#include "panel/api_fixture.h"

namespace korvel::commerce::test {
namespace {

using panel::test::ApiFixture;
using standin::PanelServer;
using testing::awaitTask;
using testing::start;
using testing::waitUntil;

class TrafficTest : public ApiFixture {
protected:
    TrafficTest() { api.setToken(QStringLiteral("t")); }

    TrafficDetailController& make()
    {
        TrafficDetailController::Services s;
        s.api = &api;
        s.clock = &clock;
        s.sessionExpired = [this]() -> QCoro::Task<> {
            ++expiries;
            co_return;
        };
        controller = std::make_unique<TrafficDetailController>(s);
        return *controller;
    }

    void serve(const standin::HttpReply& reply) { panel.enqueueApi(QStringLiteral("/user/stat/getTrafficLog"), reply); }

    int expiries = 0;
    std::unique_ptr<TrafficDetailController> controller;
};

TEST(TrafficFormats, TheSharedByteFormatterAndDates)
{
    EXPECT_EQ(TrafficDetailController::formatBytes(1023), u"1023B");
    EXPECT_EQ(TrafficDetailController::formatBytes(1024), u"1KB");
    // 1200 / 1024 is about 1.17, shown with one decimal as 1.2; the whole 1KB above carries no
    // decimal.
    EXPECT_EQ(TrafficDetailController::formatBytes(1200), u"1.2KB");
    const QString seconds = TrafficDetailController::formatDate(1700000000);
    // Seconds and milliseconds of the same moment must give the same ten-character date.
    EXPECT_EQ(seconds, TrafficDetailController::formatDate(1700000000000));
    EXPECT_EQ(seconds.size(), 10);
}

TEST_F(TrafficTest, LoadsTheDaysAndReportsFailures)
{
    auto& c = make();
    serve(PanelServer::classicOk(
        Json::array({Json{{"u", 600}, {"d", 600}, {"record_at", 1700000000}, {"server_rate", "1.5"}}})));
    awaitTask(c.fetchTrafficLogs());
    EXPECT_FALSE(c.isLoading());
    ASSERT_EQ(c.trafficLogs().size(), 1);
    EXPECT_EQ(c.trafficLogs().front().serverRate, u"1.5");

    // The message is nothing but the prefix. Stripping it would leave an empty error, so the
    // controller has to supply a text of its own.
    serve(PanelServer::classicFailure(QStringLiteral("Exception: "), 200));
    awaitTask(c.fetchTrafficLogs());
    ASSERT_TRUE(c.errorMessage());
    EXPECT_FALSE(c.errorMessage()->isEmpty());
    EXPECT_FALSE(c.errorMessage()->contains(u"Exception: "));
}

TEST_F(TrafficTest, RefreshIgnoresPressesAndEndsHalfASecondLater)
{
    auto& c = make();
    serve(PanelServer::classicOk(Json::array()));
    auto running = start(c.handleRefresh());
    EXPECT_TRUE(c.isRefreshing());
    // The second call returns while the first is still running, and only one answer was queued.
    awaitTask(c.handleRefresh());
    ASSERT_TRUE(waitUntil([&] { return clock.hasTimerDueAt(TrafficDetailController::kRefreshSettleMs); }));
    EXPECT_TRUE(c.trafficLogs().isEmpty());
    EXPECT_FALSE(c.errorMessage());
    // One millisecond short of the settle time the refresh still counts as running; the next one
    // ends it.
    clock.advance(TrafficDetailController::kRefreshSettleMs - 1);
    EXPECT_TRUE(c.isRefreshing());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_FALSE(c.isRefreshing());
}

} // namespace
} // namespace korvel::commerce::test
