#include "pages/support/more_controller.h"

#include "http_server/http_server.h"
#include "pages/support/ticket_desk.h"
#include "support/event_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvel::support {
namespace {

using korvel::testing::awaitTask;
using standin::HttpReply;
using standin::HttpServer;
using testing::TicketDesk;

Json link(const char* text, bool listed)
{
    Json l{{"text", text}, {"icon", ""}, {"link", std::string("https://example.com/") + text}};
    // An unlisted link has no needConnected entry at all, and visibleLinks() leaves such a link
    // out.
    if (listed) {
        l["needConnected"] = true;
    }
    return l;
}

class MoreControllerTest : public ::testing::Test {
protected:
    MoreControllerTest()
        : desk(clock),
          controller(
              desk.api, [this] { return config; },
              [this](const QUrl& url) {
                  opened << url.toString();
                  // Tests set openAnswer to false to play a system that cannot open the link.
                  return openAnswer;
              },
              clock),
          snacks(&controller, &MoreController::snackBar)
    {
        RemoteConfig remote;
        remote.moreLinksSource = links.url(QStringLiteral("/more.json"));
        // This runs after the controller is built, which works because the callback reads config
        // when it is called.
        config = remote;
    }

    // Queues one reply. A test queues one for each request it expects, and none before a refresh
    // that should be refused.
    void serveLinks(const Json& document) { links.enqueue(QStringLiteral("/more.json"), HttpReply::json(document)); }
    int linkRequests() const { return links.countTo(QStringLiteral("/more.json")); }

    ManualClock clock{1'000'000};
    TicketDesk desk;
    HttpServer links{clock};
    std::optional<RemoteConfig> config;
    QStringList opened;
    bool openAnswer = true;
    MoreController controller;
    QSignalSpy snacks;
};

TEST_F(MoreControllerTest, LoadsTheLinkDocumentAndTheCarousel)
{
    serveLinks(
        Json{{"groups", Json::array({Json{{"name", "Apps"}, {"list", Json::array({link("a", true), link("b", false)})}},
                                     Json{{"name", "Hidden"}, {"list", Json::array({link("c", false)})}}})}});
    // The second item has no image, so only one of the two is left after the load.
    config->carouselItems = {Carousel{QStringLiteral("https://img/1.png"), QStringLiteral("https://x")},
                             Carousel{QString(), QStringLiteral("https://dropped")}};
    EXPECT_EQ(controller.body(), MoreController::Body::loading);
    awaitTask(controller.load());
    EXPECT_EQ(controller.body(), MoreController::Body::content);
    ASSERT_TRUE(controller.moreLinkConfig());
    // Both groups stay in the document although Hidden has nothing to show; filtering happens per
    // group in visibleLinks().
    ASSERT_EQ(controller.moreLinkConfig()->linkGroups.size(), 2);
    const QList<MoreLink> apps = MoreController::visibleLinks(controller.moreLinkConfig()->linkGroups[0]);
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].label, QStringLiteral("a"));
    EXPECT_TRUE(MoreController::visibleLinks(controller.moreLinkConfig()->linkGroups[1]).isEmpty());
    EXPECT_EQ(controller.carouselItems().size(), 1);
    EXPECT_FALSE(controller.showsNoLinksHint());
}

TEST_F(MoreControllerTest, WhatTheBodyShows)
{
    struct Case {
        const char* name;
        bool more;
        std::optional<Json> document; // none: the source answers 500
        bool carousel;
        MoreController::Body body;
        bool hint;
    };
    const Json noGroups{{"groups", Json::array()}};
    const Json unlisted{{"groups", Json::array({Json{{"name", "G"}, {"list", Json::array({link("x", false)})}}})}};
    // A failed source wins over a carousel. Otherwise groups or a carousel make content, and
    // having neither makes empty. The hint follows the groups and not the visible links: unlisted
    // links still turn it off, while a carousel alone leaves it on.
    const Case cases[] = {
        {"no More value and no carousel", false, std::nullopt, false, MoreController::Body::empty, true},
        {"no More value but a carousel", false, std::nullopt, true, MoreController::Body::content, true},
        {"a document without groups", true, noGroups, false, MoreController::Body::empty, true},
        {"groups whose links are all unlisted", true, unlisted, false, MoreController::Body::content, false},
        {"the source fails", true, std::nullopt, true, MoreController::Body::error, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own server, so no reply or request carries over from the case before.
        HttpServer server(clock);
        RemoteConfig remote;
        if (c.more) {
            remote.moreLinksSource = server.url(QStringLiteral("/more.json"));
            server.enqueue(QStringLiteral("/more.json"),
                           c.document ? HttpReply::json(*c.document) : HttpReply::text("down", 500));
        }
        if (c.carousel) {
            remote.carouselItems = {Carousel{QStringLiteral("https://img/1.png"), QString()}};
        }
        // The configuration is captured by value, and the opener is left empty because no link is
        // opened here.
        MoreController more(
            desk.api, [remote] { return std::optional<RemoteConfig>(remote); }, {}, clock);
        awaitTask(more.load());
        EXPECT_EQ(more.body(), c.body);
        EXPECT_EQ(more.showsNoLinksHint(), c.hint);
        if (c.body == MoreController::Body::error) {
            EXPECT_EQ(more.error(), QStringLiteral("Cannot get config, please try again later"));
        }
    }
}

TEST_F(MoreControllerTest, RefreshAndRetryAreRefusedWithin1000Ms)
{
    serveLinks(Json{{"groups", Json::array()}});
    awaitTask(controller.load());
    serveLinks(Json{{"groups", Json::array()}});
    // Accepted right after load(), which shows that a plain load does not open the window.
    awaitTask(controller.refreshWithDebounce());
    EXPECT_EQ(linkRequests(), 2);

    // 999 ms after the accepted refresh is still inside the window, so no request goes out and a
    // message appears instead.
    clock.advance(999);
    awaitTask(controller.refreshWithDebounce());
    EXPECT_EQ(linkRequests(), 2);
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][0].toString(), QStringLiteral("Refresh too frequent, please try again later"));

    // Pull-to-refresh is never refused and does not move the window.
    serveLinks(Json{{"groups", Json::array()}});
    awaitTask(controller.load());
    EXPECT_EQ(linkRequests(), 3);

    // This makes exactly 1000 ms since the accepted refresh, the first moment that is allowed
    // again. Had the refused attempt restarted the window, this one would be refused too.
    clock.advance(1);
    serveLinks(Json{{"groups", Json::array()}});
    awaitTask(controller.refreshWithDebounce());
    EXPECT_EQ(linkRequests(), 4);
    EXPECT_EQ(snacks.count(), 1);
}

TEST_F(MoreControllerTest, OnlyWebLinksLeaveTheClient)
{
    controller.openLink(QStringLiteral("https://example.com/a"));
    controller.openLink(QStringLiteral("http://example.com/b"));
    controller.openLink(QStringLiteral("file:///etc/passwd"));
    controller.openLink(QStringLiteral("javascript:alert(1)"));
    controller.openLink(QStringLiteral("ms-settings:network"));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://example.com/a"), QStringLiteral("http://example.com/b")}));
    // One message for each of the three refused links; the two opened ones add none.
    EXPECT_EQ(snacks.count(), 3);

    // Here the scheme is fine and the opener itself reports failure, which must also be shown.
    openAnswer = false;
    controller.openLink(QStringLiteral("https://example.com/c"));
    EXPECT_EQ(snacks.last()[0].toString(), QStringLiteral("Unable to open link"));
}

TEST(MoreTilesTest, TilesPerRowFollowTheWidth)
{
    // The upper bounds belong to the smaller count: 380 still gives 3 tiles and 381 gives 4. The
    // count goes from 5 straight to 7 above 900, with no step of 6.
    const std::pair<double, int> cases[] = {{300, 3}, {380, 3}, {381, 4},  {600, 4}, {601, 5},
                                            {900, 5}, {901, 7}, {1200, 7}, {1201, 8}};
    for (const auto& [width, tiles] : cases) {
        EXPECT_EQ(MoreController::tilesPerRow(width), tiles) << width;
    }
}

} // namespace
} // namespace korvel::support
