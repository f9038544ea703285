/*
 * Runs the gift card controller against a panel fixture and checks what it sends, what it tells
 * the user and what it leaves in the field. Every GiftCardTest case runs once per panel family,
 * with replies built in that family's shape. A test queues the reply for a route first, then sets
 * a code and redeems, and afterwards reads the recorded requests. The service callbacks write into
 * the fixture's lists and counter, which is how a test sees the outcome.
 */
#include "pages/commerce/gift_card_controller.h"

#include "panel/api_fixture.h"
#include "panel_server/rewards_routes.h"

namespace korvel::commerce::test {
namespace {

using panel::test::ApiFixture;
using standin::HttpReply;
using standin::PanelServer;
using standin::RewardsRoute;
using testing::awaitTask;
using testing::start;
using testing::waitUntil;

class GiftCardTest : public ApiFixture, public ::testing::WithParamInterface<PanelKind> {
protected:
    GiftCardTest() : ApiFixture(GetParam())
    {
        api.setToken(QStringLiteral("t"));
        GiftCardController::Services s;
        s.api = &api;
        // Reads the member at call time, so a test can change the switch without building a new
        // controller.
        s.exchange = [this] { return exchange; };
        s.snack = [this](const QString& text, SnackTone tone) {
            snacks.append(text);
            tones.append(tone);
        };
        s.onRedeemed = [this] { ++redeemed; };
        controller = std::make_unique<GiftCardController>(s);
    }

    bool tessiv() const { return GetParam() == PanelKind::tessiv; }
    HttpReply ok(const Json& data) const
    {
        return tessiv() ? PanelServer::tessivEnvelope(200, data) : PanelServer::classicOk(data);
    }

    std::optional<qint64> exchange = 1;
    QStringList snacks;
    QList<SnackTone> tones;
    int redeemed = 0;
    // Declared last and so destroyed first, while the lists and the counter its callbacks write to
    // still exist.
    std::unique_ptr<GiftCardController> controller;
};

TEST_P(GiftCardTest, BlankCodesAreRefusedWithoutARequest)
{
    controller->setCode(QStringLiteral("   "));
    // The clear button goes by the raw text: three blanks count as input here, although redeeming
    // refuses them.
    EXPECT_TRUE(controller->showsClearButton());
    awaitTask(controller->redeem());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Please input the gift card code")});
    EXPECT_TRUE(standin::rewardsRequests(panel, RewardsRoute::giftCard).isEmpty());
    EXPECT_FALSE(controller->isRedeeming());
    controller->setCode({});
    EXPECT_FALSE(controller->showsClearButton());
}

TEST_P(GiftCardTest, RedeemsTrimmedThroughTheChosenCall)
{
    struct Case {
        const char* name;
        std::optional<qint64> exchange;
        RewardsRoute route;
    };
    const Case cases[] = {
        {"switch 1", 1, RewardsRoute::giftCard},
        {"switch 3", 3, RewardsRoute::giftCard},
        {"switch 2: the Xboard kind", 2, RewardsRoute::xboardGiftCard},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        exchange = k.exchange;
        snacks.clear();
        // The count runs on through the loop, so each case checks for one more: 0 to 1, 1 to 2, 2
        // to 3.
        const int before = redeemed;
        // Switches 1 and 3 share a route; without clearing, the second case would find two
        // requests instead of one.
        panel.clearRequests();
        if (k.route == RewardsRoute::xboardGiftCard) {
            standin::serveRewards(panel, k.route, HttpReply::json(Json{{"status", "success"}, {"message", "ok"}}));
        } else {
            standin::serveRewards(panel, k.route, ok(true));
        }
        controller->setCode(QStringLiteral("  GIFT-1 "));
        // Started without waiting, because the busy flag can only be seen while the call is still
        // running.
        auto running = start(controller->redeem());
        EXPECT_TRUE(controller->isRedeeming());
        ASSERT_TRUE(waitUntil([&] { return running->done; }));
        EXPECT_FALSE(controller->isRedeeming());
        ASSERT_EQ(standin::rewardsRequests(panel, k.route).size(), 1);
        const Json body = standin::rewardsRequests(panel, k.route).front().json();
        // Comparing the whole dump also rules out extra fields, not just a wrong key or untrimmed
        // blanks.
        EXPECT_EQ(
            body.dump(),
            (k.route == RewardsRoute::xboardGiftCard ? Json{{"code", "GIFT-1"}} : Json{{"giftcard", "GIFT-1"}}).dump());
        EXPECT_EQ(snacks, QStringList{QStringLiteral("Redeem gift card successfully")});
        EXPECT_TRUE(controller->code().isEmpty());
        EXPECT_EQ(redeemed, before + 1);
    }
}

TEST_P(GiftCardTest, ARefusedCodeStaysForCorrection)
{
    standin::serveRewards(panel, RewardsRoute::giftCard,
                          HttpReply::json(Json{{"data", false}, {"message", "Card already used"}}));
    controller->setCode(QStringLiteral("USED"));
    awaitTask(controller->redeem());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Card already used")});
    EXPECT_EQ(tones.last(), SnackTone::error);
    EXPECT_EQ(controller->code(), u"USED");
    EXPECT_EQ(redeemed, 0);
    EXPECT_FALSE(controller->isRedeeming());

    // The code "USED" is still in the field, so it is the missing token that gets refused here,
    // not a blank code.
    api.setToken(std::nullopt);
    awaitTask(controller->redeem());
    EXPECT_EQ(snacks.last(), u"Not logged in, unable to redeem gift card");
}

INSTANTIATE_TEST_SUITE_P(BothPanels, GiftCardTest, ::testing::Values(PanelKind::v2board, PanelKind::tessiv),
                         [](const auto& info) {
                             return std::string(info.param == PanelKind::tessiv ? "Tessiv" : "Classic");
                         });

TEST(GiftCardOffer, OnlyWithALoadedSwitchOtherThanZero)
{
    EXPECT_FALSE(GiftCardController::isOffered(std::nullopt));
    EXPECT_FALSE(GiftCardController::isOffered(0));
    EXPECT_TRUE(GiftCardController::isOffered(1));
    EXPECT_TRUE(GiftCardController::isOffered(2));
}

} // namespace
} // namespace korvel::commerce::test
