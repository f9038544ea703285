#include "pages/commerce/plans_controller.h"

#include "panel/api_fixture.h"

#include <QSignalSpy>

namespace korvel::commerce::test {
namespace {

using panel::test::ApiFixture;
using standin::HttpRequest;
using standin::PanelServer;
using testing::awaitTask;
using testing::start;
using testing::waitUntil;

class RecordingPlansHost : public PlansHost {
public:
    QStringList snacks;
    QStringList opened;
    int sessionExpiries = 0;

    void showErrorSnackBar(const QString& text) override { snacks.append(text); }
    void openPlanDetail(const PlanDetail& plan, const QString& periodType, qint64 months) override
    {
        // Joins name, period type and months into one string, such as "Monthly month_price 1", so
        // a single comparison covers the three arguments.
        opened.append(QStringLiteral("%1 %2 %3").arg(plan.planName, periodType).arg(months));
    }
    QCoro::Task<> sessionExpired() override
    {
        ++sessionExpiries;
        co_return;
    }
};

// The argument order is month, one-time, year, unlike the order of the options: plan(100, 900,
// 1000) has a month price of 100, a one-time price of 900 and a year price of 1000.
Plan plan(std::optional<qint64> month, std::optional<qint64> onetime, std::optional<qint64> year = std::nullopt)
{
    Plan p;
    p.name = QStringLiteral("P");
    p.monthPrice = month;
    p.onetimePrice = onetime;
    p.yearPrice = year;
    return p;
}

TEST(PlanPriceOptions, OnePerPresentPriceInPeriodOrder)
{
    struct Case {
        const char* name;
        Plan plan;
        QList<qint64> months;
        bool periodic;
        bool onetime;
    };
    // A price of 0 is a present price and gives an option; a missing one gives none. The one-time
    // option has 0 months and comes last, hence {1, 12, 0}.
    const Case cases[] = {
        {"only one-time", plan(std::nullopt, 900), {0}, false, true},
        {"free month", plan(0, std::nullopt), {1}, true, false},
        {"no price at all", plan(std::nullopt, std::nullopt), {}, false, false},
        {"year, month and one-time", plan(100, 900, 1000), {1, 12, 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<qint64> months;
        for (const PlanPriceOption& o : priceOptionsFor(c.plan)) {
            months.append(o.months);
            EXPECT_EQ(o.suffix, u'/' + o.label);
        }
        EXPECT_EQ(months, c.months);
        EXPECT_EQ(hasPeriodicPrice(c.plan), c.periodic);
        EXPECT_EQ(hasOnetimePrice(c.plan), c.onetime);
    }
    const auto only = priceOptionsFor(plan(std::nullopt, 900));
    ASSERT_EQ(only.size(), 1);
    // Compares the whole option, including the type that is later handed on when the detail is
    // opened.
    EXPECT_EQ(only[0], (PlanPriceOption{"One-time", "/One-time", 900, 0, "onetime_price"}));
}

TEST(PlanContent, ParsedAsHtmlOrFeatureLines)
{
    struct Case {
        const char* name;
        QString text;
        ParsedContent expected;
    };
    // Kept in a variable because it is both input and result: valid JSON with nothing to show
    // comes back as its raw text.
    const QString blankDescription = QStringLiteral(R"({"description": "  ", "features": []})");
    // A list gives features, and so does a map with a filled feature list, whose description is
    // trimmed. Without features the description alone becomes HTML. "123" parses as JSON but is
    // neither list nor map, so it stays text, and real HTML keeps its outer spaces.
    const Case cases[] = {
        {"empty", QString(), HtmlContent{}},
        {"spaces", QStringLiteral("   "), HtmlContent{}},
        {"list", QStringLiteral(R"([{"feature": "Fast"}])"),
         FeatureContent{Json::parse(R"([{"feature":"Fast"}])"), {}}},
        {"map with features", QStringLiteral(R"({"description": " d ", "features": [{"label": "x"}]})"),
         FeatureContent{Json::parse(R"([{"label":"x"}])"), QStringLiteral("d")}},
        {"description without features", QStringLiteral(R"({"description": "d", "features": []})"),
         HtmlContent{QStringLiteral("d")}},
        {"blank description, no features", blankDescription, HtmlContent{blankDescription}},
        {"a number", QStringLiteral("123"), HtmlContent{QStringLiteral("123")}},
        {"html untrimmed", QStringLiteral(" <b>x</b> "), HtmlContent{QStringLiteral(" <b>x</b> ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(parsePlanContent(c.text) == c.expected);
    }
    EXPECT_EQ(featureLineText(Json{{"feature", "A"}, {"label", "B"}}), u"A");
    EXPECT_EQ(featureLineText(Json{{"label", "B"}}), u"B");
    // A bare string is not a map, so there is no line at all, which differs from a line with empty
    // text.
    EXPECT_FALSE(featureLineText(Json("text")));
}

// A feature line's text: "feature" trimmed while it holds something, else "label" as it is, else nothing.
TEST(PlanContent, FeatureLineTextFallsBackFromABlankFeatureToItsLabel)
{
    struct Case {
        const char* name;
        Json element;
        std::optional<QString> text;
    };
    // The label keeps its spaces while the feature loses them, and a number is turned into text. A
    // map with neither gives an empty string, but an element that is no map gives no value; the
    // comparison below tells these two apart.
    const Case cases[] = {
        {"feature", Json{{"feature", "Fast"}}, QStringLiteral("Fast")},
        {"feature trimmed", Json{{"feature", "  200 GB \n"}, {"label", "L"}}, QStringLiteral("200 GB")},
        {"empty feature", Json{{"feature", ""}, {"label", "30 days"}}, QStringLiteral("30 days")},
        {"blank feature", Json{{"feature", "   "}, {"label", " 5 devices "}}, QStringLiteral(" 5 devices ")},
        {"null feature", Json{{"feature", nullptr}, {"label", "L"}}, QStringLiteral("L")},
        {"number feature", Json{{"feature", 5}}, QStringLiteral("5")},
        {"blank feature, no label", Json{{"feature", " "}}, QString()},
        {"neither", Json::object(), QString()},
        {"no map", Json::array({"x"}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(featureLineText(c.element), c.text);
    }
}

// Signs in before a test starts and keeps one controller for the whole test.
class PlansTabTest : public ApiFixture {
protected:
    PlansTabTest() { api.setToken(QStringLiteral("t")); }

    void servePlans(const Json& plans)
    {
        panel.enqueueApi(QStringLiteral("/user/plan/fetch"), PanelServer::classicOk(plans));
    }

    RecordingPlansHost host;
    // Declared after the host it is given, so it is destroyed first and never outlives it.
    PlansController controller{api, host};
};

// One plan for each outcome: a month price with content, a one-time price with blank content, and
// neither price nor content. A single reply thus covers the three filters.
const Json kPlans = Json::array({
    Json{{"id", 1}, {"group_id", 1}, {"name", "Monthly"}, {"month_price", 1000}, {"content", "<p>fast</p>"}},
    Json{{"id", 2}, {"group_id", 1}, {"name", "Once"}, {"onetime_price", 5000}, {"content", " "}},
    Json{{"id", 3}, {"group_id", 1}, {"name", "Soon"}},
});

TEST_F(PlansTabTest, PlansAreSplitByFilter)
{
    // Loading is the initial state, before a fetch has been started, so an empty list is not taken
    // for a final answer.
    EXPECT_TRUE(controller.isLoading());
    servePlans(kPlans);
    awaitTask(controller.fetchPlans());
    EXPECT_FALSE(controller.isLoading());
    const auto names = [&](PlanFilter f) {
        QStringList n;
        for (const Plan& p : controller.plans(f)) {
            n.append(p.name);
        }
        return n;
    };
    EXPECT_EQ(names(PlanFilter::all), (QStringList{"Monthly", "Once", "Soon"}));
    EXPECT_EQ(names(PlanFilter::periodic), QStringList{"Monthly"});
    EXPECT_EQ(names(PlanFilter::onetime), QStringList{"Once"});
    // A plan without a price is listed under the filter for all plans but has nothing to choose.
    EXPECT_TRUE(controller.options(3).isEmpty());
    EXPECT_TRUE(controller.content(1).has_value());
    ASSERT_TRUE(controller.content(2).has_value());
    // Blank content is present and parses to empty HTML, whereas the plan that was sent without
    // content has no entry.
    EXPECT_TRUE(*controller.content(2) == ParsedContent(HtmlContent{}));
    EXPECT_FALSE(controller.content(3).has_value());
}

TEST_F(PlansTabTest, AFailedFetchShowsItsText)
{
    // The status is 200 but the body is not JSON, so the failure comes from reading the reply.
    // Loading has to end here too, or the page would wait for ever.
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"), standin::HttpReply::text("<html>", 200, "text/html"));
    awaitTask(controller.fetchPlans());
    EXPECT_EQ(controller.errorMessage(), u"Failed to get plan info");
    EXPECT_FALSE(controller.isLoading());
}

TEST_F(PlansTabTest, DetailOpensWithThePeriodAndLoadingMarksAreOnePerPlan)
{
    servePlans(kPlans);
    awaitTask(controller.fetchPlans());
    QSignalSpy marks(&controller, &PlansController::loadingPlanIdsChanged);
    controller.setPlanLoading(5, true);
    controller.setPlanLoading(5, true);
    controller.setPlanLoading(5, false);
    controller.setPlanLoading(5, false);
    // Four calls but two signals: setting a mark that is already set, or clearing one that is
    // gone, announces nothing.
    EXPECT_EQ(marks.count(), 2);

    // The detail reply is a single object, not a list as for the plans.
    servePlans(Json{{"id", 1}, {"name", "Monthly"}, {"month_price", 1000}});
    // start() runs the task up to its wait for the panel and returns while it is pending, so the
    // plan's mark is visible on the next line.
    auto first = start(controller.fetchAndShowPlanDetail(1, QStringLiteral("month_price"), 1));
    EXPECT_TRUE(controller.loadingPlanIds().contains(1));
    // A second press on the same plan while it loads does nothing.
    awaitTask(controller.fetchAndShowPlanDetail(1, QStringLiteral("month_price"), 1));
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    // One entry proves that the second press opened nothing, neither at once nor after the first
    // had finished.
    EXPECT_EQ(host.opened, QStringList{"Monthly month_price 1"});
    EXPECT_TRUE(controller.loadingPlanIds().isEmpty());

    panel.enqueueApi(QStringLiteral("/user/plan/fetch"), PanelServer::classicFailure(QStringLiteral("x"), 404));
    awaitTask(controller.fetchAndShowPlanDetail(99, QStringLiteral("onetime_price"), 0));
    ASSERT_EQ(host.snacks.size(), 1);
    // The text is built from the status code; the panel's own message "x" does not appear in it.
    EXPECT_EQ(host.snacks.front(), u"Failed to get plan info: Failed to get plan detail: 404");
    // The mark has to go after a failure as well, otherwise the plan would ignore later presses.
    EXPECT_TRUE(controller.loadingPlanIds().isEmpty());
}

TEST_F(PlansTabTest, RefreshIgnoresPressesWhileItRuns)
{
    servePlans(kPlans);
    auto running = start(controller.handleRefresh());
    EXPECT_TRUE(controller.isRefreshing());
    // Returns while the first refresh is still pending, without waiting for it or starting
    // another.
    awaitTask(controller.handleRefresh());
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_FALSE(controller.isRefreshing());
    // A single request for two calls: the second was dropped, not queued.
    EXPECT_EQ(panel.apiRequests(QStringLiteral("/user/plan/fetch")).size(), 1);
}

} // namespace
} // namespace korvel::commerce::test
