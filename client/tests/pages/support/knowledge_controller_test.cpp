#include "pages/support/knowledge_controller.h"

#include "pages/support/ticket_desk.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

namespace korvel::support {
namespace {

using korvel::testing::awaitTask;
using standin::HttpRequest;
using standin::PanelServer;
using testing::TicketDesk;

TEST(KnowledgeLanguageTest, FromTheLanguageSetting)
{
    // Outside Chinese, the part before the underscore is the code, so de_DE gives de. For Chinese,
    // the last part decides: zh_TW and zh_Hant_TW give zh-TW, while zh and zh_HK give zh-CN. An
    // unset setting or one with four parts falls back to zh-CN.
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {std::nullopt, "zh-CN"},         {QStringLiteral("en"), "en"},         {QStringLiteral("en_US"), "en"},
        {QStringLiteral("ja"), "ja"},    {QStringLiteral("ko"), "ko"},         {QStringLiteral("ru"), "ru"},
        {QStringLiteral("vi"), "vi"},    {QStringLiteral("zh_CN"), "zh-CN"},   {QStringLiteral("zh_TW"), "zh-TW"},
        {QStringLiteral("zh"), "zh-CN"}, {QStringLiteral("zh_HK"), "zh-CN"},   {QStringLiteral("zh_Hant_TW"), "zh-TW"},
        {QStringLiteral("de_DE"), "de"}, {QStringLiteral("a_b_c_d"), "zh-CN"},
    };
    for (const auto& [setting, code] : cases) {
        EXPECT_EQ(knowledgeLanguage(setting), QString::fromLatin1(code))
            << setting.value_or(QStringLiteral("none")).toStdString();
    }
}

TEST(KnowledgeRelativeTimeTest, MinutesHoursDaysThenTheDate)
{
    // A fixed "now" keeps the ages exact, however long the test takes to run.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const qint64 t = now.toSecsSinceEpoch();
    struct Case {
        qint64 updatedAt;
        QString text;
    };
    // Units are rounded down: 30 s is 0 minutes, and 3 h 59 min is 3 hours. Days run up to 6, and
    // from 7 on the local date is shown. The 2-day case is given in milliseconds and must read the
    // same as seconds would.
    const Case cases[] = {
        {t - 30, QStringLiteral("0 minutes ago")},
        {t - 59 * 60, QStringLiteral("59 minutes ago")},
        {t - (3 * 3600 + 59 * 60), QStringLiteral("3 hours ago")},
        {(t - 2 * 86'400) * 1000, QStringLiteral("2 days ago")},
        {t - 6 * 86'400, QStringLiteral("6 days ago")},
        {t - 7 * 86'400,
         QDateTime::fromSecsSinceEpoch(t - 7 * 86'400).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))},
        // A panel clock ahead of ours counts as now, never as a negative age.
        {t + 3 * 86'400, QStringLiteral("0 minutes ago")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(knowledgeRelativeTime(c.updatedAt, now), c.text) << c.updatedAt;
    }
}

TEST(KnowledgeLinkTest, OnlyWebAndMailLinksAreHandedOn)
{
    QList<QUrl> opened;
    // The opener accepts whatever it gets, so a false result in the cases below comes from the
    // link check and not from the opener.
    const auto opener = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    // An empty link and the relative docs/page have no scheme, so they are refused along with
    // file, javascript and tel.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/help", true},
        {"http://example.com", true},
        {"mailto:help@example.com", true},
        {"", false},
        {"docs/page", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"tel:123", false},
    };
    for (const auto& [link, handed] : cases) {
        opened.clear();
        EXPECT_EQ(KnowledgeDetailController::handleLinkTap(QUrl(QString::fromLatin1(link)), opener), handed) << link;
        // The number of opener calls is checked next to the return value, so a refused link must
        // not reach the opener at all.
        EXPECT_EQ(opened.size(), handed ? 1 : 0) << link;
    }
}

class KnowledgeControllerTest : public ::testing::Test {
protected:
    KnowledgeControllerTest() : desk(clock)
    {
        // One endpoint serves both pages: a request with an id gets the article, one without gets
        // the list.
        desk.panel.handleApi(QStringLiteral("/user/knowledge/fetch"), [this](const HttpRequest& request) {
            // The language is noted before the failure check, so requests that are answered with a
            // failure are recorded too.
            languages << request.query.queryItemValue(QStringLiteral("language"));
            if (failure) {
                return PanelServer::classicFailure(*failure, 200);
            }
            if (request.query.hasQueryItem(QStringLiteral("id"))) {
                return PanelServer::classicOk(article);
            }
            return PanelServer::classicOk(list);
        });
    }

    ManualClock clock{1'000'000};
    TicketDesk desk;
    Json list = Json::object();
    Json article = Json::object();
    // While this holds a message, list and article requests both fail with it; reset() lets them
    // succeed again.
    std::optional<QString> failure;
    QStringList languages;
    std::optional<QString> locale;
    LocaleSetting setting = [this] { return locale; };
};

TEST_F(KnowledgeControllerTest, ListsCategoriesInReplyOrderInTheUsersLanguage)
{
    // Windows comes before Android, so sorting the keys by name would break the order expected
    // below. Android has no articles but still counts as a category.
    list = Json{
        {"Windows", Json::array({Json{{"id", 3}, {"category", "Windows"}, {"title", "Install"}, {"updated_at", 1}}})},
        {"Android", Json::array()}};
    locale = QStringLiteral("zh_TW");
    KnowledgeListController controller(desk.api, setting);
    // The controller reports loading from its construction on, before the first refresh() is
    // called.
    EXPECT_TRUE(controller.isLoading());
    awaitTask(controller.refresh());
    EXPECT_FALSE(controller.isLoading());
    ASSERT_TRUE(controller.hasCategories());
    EXPECT_EQ(controller.knowledgeList()->categories.keys(),
              (QList<QString>{QStringLiteral("Windows"), QStringLiteral("Android")}));
    EXPECT_EQ(languages, QStringList{QStringLiteral("zh-TW")});

    // The setting is read again at every load.
    locale.reset();
    awaitTask(controller.refresh());
    EXPECT_EQ(languages.last(), QStringLiteral("zh-CN"));
}

TEST_F(KnowledgeControllerTest, EmptyRepliesHaveNoCategories)
{
    // An empty result may come as an array or as an object. Neither is an error, and both leave
    // the page without categories.
    for (const Json& data : {Json::array(), Json::object()}) {
        list = data;
        KnowledgeListController controller(desk.api, setting);
        awaitTask(controller.refresh());
        EXPECT_FALSE(controller.error());
        EXPECT_FALSE(controller.hasCategories());
    }
}

TEST_F(KnowledgeControllerTest, AFailureHidesTheListUntilARetrySucceeds)
{
    list = Json{{"Windows", Json::array({Json{{"id", 3}, {"title", "Install"}}})}};
    KnowledgeListController controller(desk.api, setting);
    awaitTask(controller.refresh());
    // The "Exception: " prefix is removed before the message is shown.
    failure = QStringLiteral("Exception: Not allowed");
    awaitTask(controller.refresh());
    EXPECT_EQ(controller.error(), QStringLiteral("Not allowed"));
    failure.reset();
    awaitTask(controller.refresh());
    EXPECT_FALSE(controller.error());
    EXPECT_TRUE(controller.hasCategories());
}

TEST_F(KnowledgeControllerTest, AnArticleLoadsInTheUsersLanguage)
{
    article = Json{{"id", 3},
                   {"title", "Install"},
                   {"category", "Windows"},
                   {"body", "# Steps\n1. Download"},
                   {"updated_at", 1'700'000'000}};
    locale = QStringLiteral("en_US");
    // The controller is built for article 3, and its request must carry an id, or the handler
    // would answer with the list.
    KnowledgeDetailController controller(3, desk.api, setting);
    awaitTask(controller.refresh());
    // An assertion that stops the test, because the next check reads through the detail.
    ASSERT_TRUE(controller.detail());
    EXPECT_EQ(controller.detail()->title, QStringLiteral("Install"));
    EXPECT_EQ(languages, QStringList{QStringLiteral("en")});
}

TEST_F(KnowledgeControllerTest, AnOutcomeAfterThePageWentIsDropped)
{
    list = Json::object();
    auto* controller = new KnowledgeListController(desk.api, setting);
    // The refresh is started without waiting for it, so the controller can be deleted while the
    // task is still open.
    auto pending = korvel::testing::start(controller->refresh());
    delete controller;
    // The task must still run to its end once its controller is gone. The error is read only after
    // that, when it is final.
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return pending->done; }));
    EXPECT_FALSE(pending->error);
}

} // namespace
} // namespace korvel::support
