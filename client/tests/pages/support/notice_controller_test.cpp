/*
 * Checks the notice page: which notices are listed, how forced refreshes are limited, what a
 * failed load leaves behind, and how the fields and body of a notice become text or HTML. A plain
 * fetch loads through the controller alone, while a forced one first runs the client refresh
 * callback, which the fixture counts. Panel replies are queued, so a test must serve one before
 * each load that sends a request. The static helpers at the end need neither panel nor clock.
 */
#include "pages/support/notice_controller.h"

#include "pages/support/ticket_desk.h"
#include "support/event_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvel::support {
namespace {

using korvel::testing::awaitTask;
using standin::PanelServer;
using testing::TicketDesk;

Json notice(const char* title, bool show = true)
{
    // The show flag is written as 1 or 0 here; the first test adds a notice with a real false, and
    // both forms must hide it.
    return Json{{"id", 1}, {"title", title}, {"content", "Body"}, {"show", show ? 1 : 0}};
}

class NoticeControllerTest : public ::testing::Test {
protected:
    NoticeControllerTest()
        : desk(clock),
          controller(
              desk.api,
              [this]() -> QCoro::Task<> {
                  ++clientRefreshes;
                  // Passing true goes past the cached notices, so the panel is asked again.
                  co_await desk.api.fetchNotices(true);
              },
              clock),
          snacks(&controller, &NoticeController::snackBar)
    {
    }

    void serve(const Json& notices)
    {
        desk.panel.enqueueApi(QStringLiteral("/user/notice/fetch"), PanelServer::classicOk(notices));
    }
    int requests() const { return desk.countOf("/user/notice/fetch"); }

    ManualClock clock{1'000'000};
    TicketDesk desk;
    int clientRefreshes = 0;
    NoticeController controller;
    QSignalSpy snacks;
};

TEST_F(NoticeControllerTest, ShowsOnlyNoticesWithTheShowFlagInPanelOrder)
{
    // B stands before A, so sorting by title would fail the checks below. Two of the four notices
    // are hidden.
    serve(Json::array({notice("B"), notice("Hidden", false), notice("A"), Json{{"title", "Zero"}, {"show", false}}}));
    awaitTask(controller.fetchNotices());
    ASSERT_EQ(controller.notices().size(), 2);
    EXPECT_EQ(NoticeController::titleOf(controller.notices()[0]), QStringLiteral("B"));
    EXPECT_EQ(NoticeController::titleOf(controller.notices()[1]), QStringLiteral("A"));
    EXPECT_FALSE(controller.isLoading());
    // An unforced fetch must leave the client refresh alone.
    EXPECT_EQ(clientRefreshes, 0);
}

TEST_F(NoticeControllerTest, ForcedRefreshesAreRefusedWithin2Seconds)
{
    serve(Json::array({notice("A")}));
    awaitTask(controller.fetchNotices());
    // The first forced refresh is always accepted; it goes past the cache through the client notices.
    serve(Json::array({notice("A"), notice("B")}));
    awaitTask(controller.fetchNotices(true));
    EXPECT_EQ(clientRefreshes, 1);
    EXPECT_EQ(controller.notices().size(), 2);
    // One request for the first load and one for the forced refresh: showing the new list after
    // the client refresh costs no third.
    EXPECT_EQ(requests(), 2);

    clock.advance(1'500);
    awaitTask(controller.fetchNotices(true));
    EXPECT_EQ(clientRefreshes, 1);
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][0].toString(), QStringLiteral("Do not refresh frequently"));

    // 1500 + 500 ms reaches the 2000 ms limit, which is accepted. The refusal at 1500 ms did not
    // restart the window, or this refresh would come only 500 ms into it.
    clock.advance(500);
    serve(Json::array({notice("A")}));
    awaitTask(controller.fetchNotices(true));
    EXPECT_EQ(clientRefreshes, 2);
    EXPECT_EQ(snacks.count(), 1);
}

TEST_F(NoticeControllerTest, AFailedRefreshHidesTheListAndTheNextLoadCollapsesEveryCard)
{
    serve(Json::array({notice("A"), notice("B")}));
    awaitTask(controller.fetchNotices());
    // Cards are expanded by their position in the list, so a reload could put another notice under
    // an open position. That is why a successful load collapses them.
    controller.toggleExpanded(1);
    EXPECT_TRUE(controller.isExpanded(1));
    EXPECT_FALSE(controller.isExpanded(0));

    desk.panel.enqueueApi(QStringLiteral("/user/notice/fetch"),
                          PanelServer::classicFailure(QStringLiteral("Exception: Panel down"), 200));
    awaitTask(controller.fetchNotices(true));
    // The "Exception: " prefix is cut from the panel's message.
    EXPECT_EQ(controller.error(), QStringLiteral("Panel down"));
    EXPECT_FALSE(controller.isLoading()); // the list stayed, behind the error view
    EXPECT_EQ(controller.notices().size(), 2);

    // Retry within 2 s of that refresh is refused as well.
    awaitTask(controller.fetchNotices(true));
    EXPECT_EQ(snacks.count(), 1);

    // A failed refresh opens the window just like a successful one, so the full time has to pass
    // before the retry gets through.
    clock.advance(NoticeController::kRefreshWindowMs);
    serve(Json::array({notice("A"), notice("B")}));
    awaitTask(controller.fetchNotices(true));
    EXPECT_FALSE(controller.error());
    EXPECT_FALSE(controller.isExpanded(1));
}

TEST_F(NoticeControllerTest, RetryAfterAFailedFirstLoadIsAcceptedAtOnce)
{
    desk.panel.enqueueApi(QStringLiteral("/user/notice/fetch"),
                          PanelServer::classicFailure(QStringLiteral("Down"), 200));
    awaitTask(controller.fetchNotices());
    EXPECT_EQ(controller.error(), QStringLiteral("Down"));
    serve(Json::array({notice("A")}));
    // Only forced refreshes open the window. The failed first load was unforced, so this retry
    // passes without any time going by and without a message.
    awaitTask(controller.fetchNotices(true));
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_EQ(controller.notices().size(), 1);
}

TEST(NoticeFieldsTest, TitleDateAndContent)
{
    // A notice without a title gets a general heading, one without created_at has no date, and one
    // without content gives an empty text.
    EXPECT_EQ(NoticeController::titleOf(Json{{"content", "x"}}), QStringLiteral("Notice center"));
    EXPECT_FALSE(NoticeController::dateOf(Json{{"title", "x"}}));
    const qint64 seconds = 1'700'000'000;
    // Seconds and milliseconds for the same moment must give the same date: 1700000000 and
    // 1700000000000 are one instant.
    EXPECT_EQ(NoticeController::dateOf(Json{{"created_at", seconds}}),
              NoticeController::dateOf(Json{{"created_at", seconds * 1000}}));
    EXPECT_EQ(NoticeController::dateOf(Json{{"created_at", seconds}}),
              QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(NoticeController::contentOf(Json{{"title", "x"}}), QString());
}

TEST(NoticeContentTest, MarkdownDetection)
{
    struct Case {
        const char* text;
        bool markdown;
    };
    // Markers count by their place and form. List items and rules are found on later lines too, a
    // heading needs a space after '#', and the single star in 2 * 3 = 6 is no emphasis. HTML alone
    // is not Markdown, but HTML around **bold** is.
    const Case cases[] = {
        {"", false},
        {"   \n  ", false},
        {"Plain words only", false},
        {"# Heading", true},
        {"A **bold** word", true},
        {"An *emphasis* word", true},
        {"[link](https://example.com)", true},
        {"![img](https://example.com/a.png)", true},
        {"intro\n- item", true},
        {"intro\n12. item", true},
        {"above\n---\nbelow", true},
        {"```\ncode\n```", true},
        {"use `inline` code", true},
        {"> quoted", true},
        {"| a | b |", true},
        {"<p>Only HTML</p>", false},
        {"<p>HTML with **bold**</p>", true},
        {"2 * 3 = 6", false},
        {"#hashtag", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoticeController::isMarkdownContent(QString::fromUtf8(c.text)), c.markdown) << c.text;
    }
}

TEST(NoticeContentTest, HtmlOfTheBody)
{
    // HTML passes through unchanged, and other text without Markdown is wrapped in one paragraph.
    // Blank text is wrapped as well, with its spaces kept.
    EXPECT_EQ(NoticeController::contentHtml(QStringLiteral("<p>Hello</p>")), QStringLiteral("<p>Hello</p>"));
    EXPECT_EQ(NoticeController::contentHtml(QStringLiteral("Plain words")), QStringLiteral("<p>Plain words</p>"));
    EXPECT_EQ(NoticeController::contentHtml(QStringLiteral("  ")), QStringLiteral("<p>  </p>"));
    const QString converted = NoticeController::contentHtml(QStringLiteral("A **bold** word"));
    // Either tag shows bold text, so the test does not depend on which one the converter writes.
    EXPECT_TRUE(converted.contains(QStringLiteral("<strong>bold</strong>"))
                || converted.contains(QStringLiteral("<b>bold</b>")))
        << converted.toStdString();
}

} // namespace
} // namespace korvel::support
