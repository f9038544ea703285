// The panel client and the configuration service together: a host that keeps failing is left for another host
// that the freshly fetched configuration names.

#include "panel/api_service.h"
#include "panel/config_fixture.h"

namespace korvel::panel::test {
namespace {

const QString kInfo = QStringLiteral("/user/info");

class ConfigFailoverTest : public ConfigFixture {};

TEST_F(ConfigFailoverTest, AFailingHostIsLeftForTheOtherHostOfTheConfiguration)
{
    PanelServer other(PanelKind::v2board, clock);
    other.handleApi(kInfo, [](const HttpRequest&) { return PanelServer::classicOk(Json{{"host", "other"}}); });
    // Every answer of the first host breaks off after its headers: a transient failure.
    panel.handleApi(kInfo, [](const HttpRequest&) {
        HttpReply reply = HttpReply::text("{\"data\":{}}");
        reply.cutAfterBodyBytes = 0;
        return reply;
    });
    makeService({source(QStringLiteral("/s0"), document(QStringLiteral("s0"), {&panel, &other}))});
    ApiService api(*service, fallbackProxy, environment, clock);
    service->setBaseUrlUpdater([&api](const std::optional<QString>& url) { api.changeApiBase(url); });
    api.changeApiBase(panel.apiBase());
    // Only the replay chain's own waits are on the clock here.
    api.http().options().connectTimeoutMs = 0;
    api.http().options().sendTimeoutMs = 0;
    api.http().options().receiveTimeoutMs = 0;

    RequestOptions request;
    request.path = kInfo;
    const ClassicReplyRule rule{ClassicReplyRule::Variant::message, QStringLiteral("server error")};
    auto info = start(api.classicRequest(request, rule));
    for (const qint64 wait : {1'000, 2'000, 3'000}) {
        ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; })) << "the chain does not wait";
        clock.advance(wait);
    }
    ASSERT_TRUE(waitUntil([&] { return info->done; }));
    ASSERT_FALSE(info->error);
    EXPECT_EQ((*info->value)["data"]["host"], "other");
    EXPECT_EQ(panel.apiRequests(kInfo).size(), 4);
    EXPECT_EQ(currentApiBaseUrl(), other.apiBase());
    EXPECT_EQ(currentLabel(), u"s0");
    EXPECT_TRUE(service->isHostReady());
    service->setBaseUrlUpdater({});
}

} // namespace
} // namespace korvel::panel::test
