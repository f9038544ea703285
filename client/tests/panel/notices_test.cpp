/*
 * Checks how notices are fetched, kept, filtered and marked as read, against a scripted panel and
 * a clock that the tests move by hand. A fetch test queues a reply, calls api.fetchNotices and
 * then compares the titles with the number of requests the panel has seen, which tells a kept list
 * from a fresh one. Replies must be queued before the fetch that needs them, and a delayed reply
 * needs the clock moved by its delay before the result is awaited. The filter and popup tests at
 * the end call their functions directly, without a panel.
 */
#include "panel/api_fixture.h"
#include "panel/notice_client.h"
#include "panel_server/commerce_routes.h"
#include "storage/preferences.h"

#include <QTemporaryDir>

namespace korvel::panel::test {
namespace {

using standin::CommerceRoute;

// The fetch tests serve lists of a single notice, so the default time of 0 leaves no order to
// settle.
Json notice(const char* title, qint64 createdAt = 0)
{
    return Json{{"title", title}, {"show", 1}, {"created_at", createdAt}, {"tags", Json::array({"VavoViriz"})}};
}

QStringList titles(const QList<Json>& notices)
{
    QStringList out;
    for (const Json& n : notices) {
        out << qstr(n["title"]);
    }
    return out;
}

// Signed in from the start, because a fetch without a token fails before it can show anything
// about keeping or sharing.
class NoticesTest : public ApiFixture {
protected:
    NoticesTest() { api.setToken(QStringLiteral("token-a")); }

    QString path() const { return standin::commercePath(panel.kind(), CommerceRoute::notices); }
    // The count runs on through a test, so the expected numbers below are totals and not counts
    // per step.
    int requests() const { return panel.countTo(panel.apiPath(path())); }
    void serve(const Json& list, qint64 delayMs = 0)
    {
        panel.enqueueApi(path(), PanelServer::classicOk(list).delayed(delayMs));
    }
};

TEST_F(NoticesTest, SharedKeptSixtySecondsAndForcedRefreshJoinsARunningRequest)
{
    // The delay keeps this request open while the second and the forced call arrive.
    serve(Json::array({notice("one")}), 100);
    auto first = start(api.fetchNotices());
    auto second = start(api.fetchNotices());
    // The request must have reached the panel before the forced call starts; otherwise the test
    // would not show a refresh joining a running request.
    ASSERT_TRUE(waitUntil([&] { return requests() == 1; }));
    auto forced = start(api.fetchNotices(true));
    clock.advance(100);
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done && forced->done; }));
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(titles(*forced->value), QStringList{"one"});

    clock.advance(30'000);
    QList<Json> cached = awaitTask(api.fetchNotices());
    cached.clear(); // a copy: the kept list stays whole
    EXPECT_EQ(titles(awaitTask(api.fetchNotices())), QStringList{"one"});
    EXPECT_EQ(requests(), 1);

    serve(Json::array({notice("two")}));
    // 30'000 + 31'000 = 61'000 ms since the list was kept, just past the sixty seconds, so this
    // fetch asks again.
    clock.advance(31'000);
    EXPECT_EQ(titles(awaitTask(api.fetchNotices())), QStringList{"two"});
    // No time has passed since "two" was kept, so it is the forced flag that brings "three"; the
    // total is then one request for each list.
    serve(Json::array({notice("three")}));
    EXPECT_EQ(titles(awaitTask(api.fetchNotices(true))), QStringList{"three"});
    EXPECT_EQ(requests(), 3);
}

// The previous account's notices must not come back after a sign-out and a new sign-in, even when their request
// answers late.
TEST_F(NoticesTest, ALateAnswerIsNotKeptForTheNextSession)
{
    serve(Json::array({notice("old account")}), 500);
    auto late = start(api.fetchNotices());
    // The request has to leave under the first token before the sign-out, or the answer would not
    // belong to the old session.
    ASSERT_TRUE(waitUntil([&] { return requests() == 1; }));
    api.setToken(std::nullopt);
    api.clearNoticesCache();
    api.setToken(QStringLiteral("token-b"));
    // The old answer arrives now, after the clear and the new sign-in. Had it been kept, the next
    // fetch would give "old account" and the count would stay at 1.
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return late->done; }));

    serve(Json::array({notice("new account")}));
    EXPECT_EQ(titles(awaitTask(api.fetchNotices())), QStringList{"new account"});
    EXPECT_EQ(requests(), 2);
    // Nor without the clear: another token is another session.
    api.setToken(QStringLiteral("token-c"));
    // Neither a clear nor a move of the clock comes before this fetch, so the changed token alone
    // makes it ask again.
    serve(Json::array({notice("third")}));
    EXPECT_EQ(titles(awaitTask(api.fetchNotices())), QStringList{"third"});
}

TEST_F(NoticesTest, ClassicReplies)
{
    // A 404 counts as having no notices, not as a failure.
    panel.enqueueApi(path(), HttpReply::json(Json{{"message", "gone"}}, 404));
    EXPECT_TRUE(awaitTask(api.fetchNotices()).isEmpty());
    EXPECT_TRUE(awaitTask(api.fetchNotices()).isEmpty()); // the empty list is kept too
    EXPECT_EQ(requests(), 1);

    panel.enqueueApi(path(), PanelServer::classicFailure(QStringLiteral("Sign in first")));
    EXPECT_EQ(failureText(api.fetchNotices(true)), u"Sign in first");
    // A map where a list is expected fails with the client's own text, unlike the refusal above,
    // which passes on the panel's.
    panel.enqueueApi(path(), PanelServer::classicOk(Json{{"a", 1}}));
    EXPECT_EQ(failureText(api.fetchNotices(true)), u"Failed to get notice info, server returned abnormal data");
    EXPECT_TRUE(awaitTask(api.fetchNotices()).isEmpty()); // a failure leaves the kept list as it was

    api.setToken(std::nullopt);
    EXPECT_EQ(failureText(api.fetchNotices(true)), u"Not logged in, unable to get notice info");
}

class TessivNotices : public ApiFixture {
protected:
    TessivNotices() : ApiFixture(PanelKind::tessiv) { api.setToken(QStringLiteral("t")); }
};

TEST_F(TessivNotices, AnnouncementsBecomeNoticesNewestFirst)
{
    // The rows mix types on purpose: ids and show come as numbers, text or booleans, and the times
    // are out of order.
    const Json rows = Json::array({
        Json{{"id", 1}, {"title", "popup"}, {"show", true}, {"popup", true}, {"created_at", 100}},
        Json{{"id", "2"},
             {"title", "pinned"},
             {"show", "1"},
             {"pinned", 1},
             {"created_at", 300},
             {"tags", Json::array({"pinned", " news ", nullptr, ""})}},
        Json{{"id", 3}, {"title", "hidden"}, {"show", false}, {"created_at", 500}},
        Json{{"id", 4}, {"title", "no show"}, {"created_at", 200}, {"tags", "VavoViriz"}},
    });
    panel.enqueueApi(QStringLiteral("public/announcement/list"),
                     PanelServer::tessivEnvelope(200, Json{{"announcements", rows}}));
    const QList<Json> notices = awaitTask(api.fetchNotices());
    // The hidden row drops out although it is the newest; the others follow by time, 300, 200,
    // 100. A row without show stays.
    ASSERT_EQ(titles(notices), (QStringList{"pinned", "no show", "popup"}));
    // Given tags are trimmed and lose null and empty entries, then the client tag and "pinned" are
    // added. The added one is not merged with the "pinned" already there, so it appears twice.
    EXPECT_EQ(notices[0]["tags"], Json::array({"pinned", "news", "Drevik", "pinned"}));
    EXPECT_EQ(notices[0]["id"], 2);
    // A missing show becomes 0, which is why the client filter below leaves this row out.
    EXPECT_EQ(notices[1]["show"], 0);
    EXPECT_EQ(notices[2]["tags"], Json::array({"Drevik"}));
    EXPECT_TRUE(notices[2]["img_url"].is_null());
    EXPECT_EQ(titles(filterNoticesForCurrentClient(notices)), (QStringList{"pinned", "popup"}));
    const HttpRequest sent = panel.apiRequests(QStringLiteral("public/announcement/list")).front();
    EXPECT_EQ(sent.query.queryItemValue("size"), u"50");

    panel.enqueueApi(QStringLiteral("public/announcement/list"),
                     PanelServer::tessivEnvelope(500, nullptr, QStringLiteral("Maintenance"), 503));
    EXPECT_EQ(failureText(api.fetchNotices(true)), u"Maintenance");
}

TEST(NoticeFilters, ShownClientTagsAndOrder)
{
    const QList<Json> notices = {
        Json{{"title", "a"}, {"show", true}, {"created_at", 100}, {"tags", Json::array({"VavoViriz"})}},
        Json{{"title", "b"}, {"show", 1}, {"created_at", 300}, {"tags", Json::array({"Drevik"})}},
        Json{{"title", "c"}, {"show", 1}, {"created_at", 200}, {"tags", Json::array({"vavoviriz"})}},
        Json{{"title", "d"}, {"show", 0}, {"created_at", 400}, {"tags", Json::array({"Drevik"})}},
        Json{{"title", "e"}, {"show", "1"}, {"created_at", 500}, {"tags", Json::array({"Drevik"})}},
    };
    // The shown filter takes true and the number 1 but not the text "1", and keeps the given
    // order.
    EXPECT_EQ(titles(filterShownNotices(notices)), (QStringList{"a", "b", "c"}));
    // The client filter also sorts newest first: b at 300 comes before a at 100. The tag of c
    // differs in case and does not match.
    EXPECT_EQ(titles(filterNoticesForCurrentClient(notices)), (QStringList{"b", "a"}));
    EXPECT_FALSE(noticeHasClientTag(Json()));
    EXPECT_FALSE(noticeHasClientTag(Json::array({" Drevik"})));
}

TEST(NoticePopup, ReadOncePerDayAndIdentity)
{
    EXPECT_EQ(noticePopupLastReadPrefsKey(QStringLiteral("  me@x.test ")), u"notice_popup_last_read_date_me@x.test");
    EXPECT_EQ(noticePopupLastReadPrefsKey(QStringLiteral("   ")), u"notice_popup_last_read_date");

    QTemporaryDir dir;
    storage::Preferences preferences(dir.filePath(QStringLiteral("prefs.json")));
    ManualClock clock;
    const QString me = QStringLiteral("me@x.test");
    EXPECT_FALSE(awaitTask(hasReadNoticePopupToday(preferences, me, clock)));
    // Marked with blanks around the account and read without them: both lead to the same key.
    awaitTask(markNoticePopupReadToday(preferences, QStringLiteral(" me@x.test "), clock));
    EXPECT_TRUE(awaitTask(hasReadNoticePopupToday(preferences, me, clock)));
    // Without an account the key has no suffix, so the mark of one account does not count here.
    EXPECT_FALSE(awaitTask(hasReadNoticePopupToday(preferences, QString(), clock)));
    clock.advance(24 * 3600 * 1000);
    EXPECT_FALSE(awaitTask(hasReadNoticePopupToday(preferences, me, clock)));
}

} // namespace
} // namespace korvel::panel::test
