/*
 * Checks the ticket and plan calls of the panel API on both panel kinds, and the adapters that
 * turn Tessiv rows into the older JSON shape. Two fixtures, one for each kind, set a token first.
 * A test then queues a reply for a path, awaits the call and compares the result, the failure text
 * or the request that was sent. The adapter tests need no server: they pass rows straight in and
 * read the converted map.
 */
#include "panel/api_fixture.h"
#include "panel/tessiv_adapters.h"

namespace korvel::panel::test {
namespace {

class ClassicSupport : public ApiFixture {
protected:
    ClassicSupport() { api.setToken(QStringLiteral("t")); }
};

class TessivSupport : public ApiFixture {
protected:
    TessivSupport() : ApiFixture(PanelKind::tessiv) { api.setToken(QStringLiteral("t")); }
};

TEST_F(ClassicSupport, TicketMutationsReadTheirData)
{
    struct Case {
        const char* name;
        // Sent as the data of a successful reply. Numbers and texts have to read like booleans: 1
        // and "1" are true, 0 and "0" are false.
        Json data;
        bool result;
    };
    const Case cases[] = {
        {"true", true, true}, {"1", 1, true},         {"text 1", "1", true},
        {"0", 0, false},      {"text 0", "0", false}, {"false", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.enqueueApi(QStringLiteral("/user/ticket/reply"), PanelServer::classicOk(c.data));
        // A false in the data is an ordinary result here and does not make the task fail.
        EXPECT_EQ(awaitTask(api.replyTicket(4, QStringLiteral("hello"))), c.result);
    }
    const QUrlQuery sent = panel.apiRequests(QStringLiteral("/user/ticket/reply")).front().form();
    EXPECT_EQ(sent.queryItemValue("id"), u"4");

    // One refusal, two outcomes: creating a ticket passes the panel's message on, while closing
    // one replaces it with a fixed text.
    const HttpReply refused = HttpReply::json(Json{{"message", "Too many tickets"}, {"data", false}}, 500);
    panel.enqueueApi(QStringLiteral("/user/ticket/save"), refused);
    EXPECT_EQ(failureText(api.createTicket(QStringLiteral("s"), 1, QStringLiteral("m"))), u"Too many tickets");
    panel.enqueueApi(QStringLiteral("/user/ticket/close"), refused);
    EXPECT_EQ(failureText(api.closeTicket(4)), u"Failed to close ticket, server returned abnormal data");

    // A reply without data fails with the panel's msg, even though its HTTP status is not an
    // error.
    panel.enqueueApi(QStringLiteral("/user/ticket/fetch"), HttpReply::json(Json{{"msg", "Sign in again"}}));
    EXPECT_EQ(failureText(api.fetchTickets()), u"Sign in again");
    // The list call needs an array. A single ticket map is reported as abnormal data and is not
    // wrapped into a list.
    panel.enqueueApi(QStringLiteral("/user/ticket/fetch"), PanelServer::classicOk(Json{{"id", 1}}));
    EXPECT_EQ(failureText(api.fetchTickets()), u"Failed to get ticket list, server returned abnormal data");
}

// A refusal in an envelope answered with HTTP 200 is a refusal.
TEST_F(TessivSupport, TicketRefusalsFailWithThePanelsText)
{
    struct Case {
        const char* name;
        QString path;
        // Makes a new task at each call, because a row runs twice: once refused and once accepted.
        std::function<QCoro::Task<bool>()> call;
    };
    // Create and close share a path, so each row uses up its two queued replies before the next
    // row starts.
    const Case cases[] = {
        {"create", QStringLiteral("public/ticket/"),
         [this] { return api.createTicket(QStringLiteral("s"), 2, QStringLiteral("m")); }},
        {"reply", QStringLiteral("public/ticket/follow"), [this] { return api.replyTicket(4, QStringLiteral("m")); }},
        {"close", QStringLiteral("public/ticket/"), [this] { return api.closeTicket(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.enqueueApi(c.path, PanelServer::tessivEnvelope(500, nullptr, QStringLiteral("Ticket is closed")));
        EXPECT_EQ(failureText(c.call()), u"Ticket is closed");
        panel.enqueueApi(c.path, PanelServer::tessivEnvelope(200, true));
        EXPECT_TRUE(awaitTask(c.call()));
    }
    // Rows run in order, so the first request on this path is the refused create and the last is
    // the accepted close.
    const QList<HttpRequest> sent = panel.apiRequests(QStringLiteral("public/ticket/"));
    // The 2 passed to createTicket is dropped, since the body holds nothing but title and
    // description.
    EXPECT_EQ(sent.front().json(), (Json{{"title", "s"}, {"description", "m"}})); // no priority
    EXPECT_EQ(sent.back().method, u"PUT");
    // Closing is an update by PUT that carries the id and status 1.
    EXPECT_EQ(sent.back().json(), (Json{{"id", 4}, {"status", 1}}));
}

TEST(TessivTicketAdapters, StatusMessagesAndReplyStatus)
{
    // 3 becomes 2, 4 and 7 become 1, and a negative status becomes 0, while 0, 1 and 2 stay as
    // they are. A status sent as text is trimmed and read as a number.
    const std::pair<Json, int> statuses[] = {{3, 2}, {4, 1}, {7, 1}, {-1, 0}, {0, 0}, {1, 1}, {2, 2}, {" 3 ", 2}};
    for (const auto& [tessiv, classic] : statuses) {
        EXPECT_EQ(TessivAdapters::ticketRowToLegacyJson(Json{{"status", tessiv}})["status"], classic) << tessiv.dump();
    }
    const Json row{{"id", 9},
                   {"user_id", 5},
                   {"title", "VPN"},
                   {"description", "It fails"},
                   {"created_at", 100},
                   {"status", 0},
                   {"follow",
                    {{{"id", 1}, {"from", " Customer "}, {"type", 2}, {"content", "Any news?"}, {"created_at", 110}},
                     {{"id", 2}, {"from", "Alice (support)"}, {"type", 2}, {"content", "Fixed"}, {"created_at", 120}},
                     "not a row"}}};
    const Json ticket = TessivAdapters::ticketRowToLegacyJson(row);
    // The description becomes the first message, with id 0, and the two follow maps come after it:
    // 1 + 2 = 3. The bare text in the list is skipped.
    ASSERT_EQ(ticket["message"].size(), 3u);
    EXPECT_EQ(ticket["message"][0]["id"], 0);
    EXPECT_EQ(ticket["message"][0]["is_me"], true);
    // Who wrote a message is read from the trimmed "from", not from "type": both follow rows have
    // type 2, yet only this one is the user's.
    EXPECT_EQ(ticket["message"][1]["is_me"], true);
    // The follow row has no updated_at, so its created_at of 110 fills both.
    EXPECT_EQ(ticket["message"][1]["updated_at"], 110);
    EXPECT_EQ(ticket["message"][2]["is_me"], false);
    // The reply status goes by the type of the last follow row: 2 gives 1. Changing that row to
    // type 1 below gives 0, although the earlier row still has type 2.
    EXPECT_EQ(ticket["reply_status"], 1);
    Json answered = row;
    answered["follow"][1]["type"] = 1;
    EXPECT_EQ(TessivAdapters::ticketRowToLegacyJson(answered)["reply_status"], 0);
    // A closed ticket has reply status 0, whatever its last follow row says.
    Json closed = row;
    closed["status"] = 4;
    EXPECT_EQ(TessivAdapters::ticketRowToLegacyJson(closed)["reply_status"], 0);
    EXPECT_TRUE(TessivAdapters::ticketRowToLegacyJson(Json{{"description", "  "}})["message"].empty());
}

TEST(TessivPlanAdapters, PricesByWholeBillingUnits)
{
    // A tier's discount is the percentage still to be paid, and it applies only at exactly its
    // quantity. Three months cost 3 * 1000 * 90% = 2700 and twelve cost 12 * 1000 * 80% = 9600.
    // Six and thirty-six months have no tier of their own, so they cost the full 6000 and 36000.
    const Json monthly{{"unit_price", 1000},
                       {"unit_time", "Month"},
                       {"show", true},
                       {"discount", {{{"quantity", 3}, {"discount", 90}}, {{"quantity", 12}, {"discount", 80}}}}};
    const Json plan = TessivAdapters::subscribeRowToLegacyPlanJson(monthly);
    EXPECT_EQ(plan["month_price"], 1000);
    EXPECT_EQ(plan["quarter_price"], 2700);
    EXPECT_EQ(plan["half_year_price"], 6000);
    EXPECT_EQ(plan["year_price"], 9600);
    EXPECT_EQ(plan["three_year_price"], 36000);
    // One option for the single unit and one for each of the two tiers. An option's list price is
    // taken before the discount, 3 * 1000, and a tier of 80 is shown as 20 percent off.
    ASSERT_EQ(plan["billing_options"].size(), 3u);
    EXPECT_EQ(plan["billing_options"][1]["list_price"], 3000);
    EXPECT_EQ(plan["billing_options"][2]["tier_discount_off_percent"], 20.0);

    // A plan priced per year has no month price, and its year price is one unit, not twelve.
    const Json yearly{{"unit_price", 12000},
                      {"unit_time", "Year"},
                      {"show", true},
                      {"discount", {{"quantity", 2}, {"discount", "85.5"}}}};
    // The discount may also be a single map with its percentage as text: two years cost 2 * 12000
    // * 85.5% = 20520. Periods shorter than the billing unit are null, because a unit is not
    // split.
    const Json perYear = TessivAdapters::subscribeRowToLegacyPlanJson(yearly);
    EXPECT_TRUE(perYear["month_price"].is_null());
    EXPECT_TRUE(perYear["half_year_price"].is_null());
    EXPECT_EQ(perYear["year_price"], 12000);
    EXPECT_EQ(perYear["two_year_price"], 20520);
    EXPECT_EQ(perYear["three_year_price"], 36000);
    EXPECT_EQ(perYear["billing_options"][0]["months"], 12);

    // A price of 0 is a real price and must not turn into null. With no unit_time the unit counts
    // as a month.
    const Json free = TessivAdapters::subscribeRowToLegacyPlanJson(Json{{"unit_price", 0}});
    EXPECT_EQ(free["month_price"], 0);
    EXPECT_FALSE(free.contains("billing_options"));
    EXPECT_FALSE(free.contains("unit_price"));

    // An empty result marks a period that cannot be used: a quantity of 0, one that is no number,
    // or a name in the wrong case.
    EXPECT_FALSE(TessivAdapters::periodTypeToQuantity(QStringLiteral("tessiv_q_0")));
    EXPECT_FALSE(TessivAdapters::periodTypeToQuantity(QStringLiteral("tessiv_q_x")));
    EXPECT_FALSE(TessivAdapters::periodTypeToQuantity(QStringLiteral("Month_price")));
    EXPECT_EQ(TessivAdapters::periodTypeToQuantity(QStringLiteral("half_year_price")), 6);
}

TEST_F(ClassicSupport, PlanFailuresSpeakOfPlans)
{
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"), HttpReply::text("<html>", 200, "text/html"));
    EXPECT_EQ(failureText(api.fetchPlans()), u"Failed to get plan info");
    // The panel's text is known to the client and comes out in English. The unknown "x" further
    // down gives way to a text with the status code, 404.
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"),
                     PanelServer::classicFailure(QString::fromUtf8("订阅计划不存在"), 400));
    EXPECT_EQ(failureText(api.fetchPlanDetail(3)), u"Subscription plan does not exist");
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"), PanelServer::classicFailure(QStringLiteral("x"), 404));
    EXPECT_EQ(failureText(api.fetchPlanDetail(3)), u"Failed to get plan detail: 404");
    // Failed calls must leave the in-flight count as well, or it would never return to 0.
    EXPECT_EQ(api.inFlightCount(), 0);
}

TEST_F(TessivSupport, OneCatalogueRequestServesListAndDetail)
{
    // Pro has the lower sort value and must come first although it is listed second. The row whose
    // show is "no" is left out of the list.
    const Json rows = Json::array({Json{{"id", 1}, {"name", "Basic"}, {"show", 1}, {"sort", 2}, {"unit_price", 500}},
                                   Json{{"id", 2}, {"name", "Pro"}, {"show", 1}, {"sort", 1}, {"unit_price", 900}},
                                   Json{{"id", 3}, {"name", "Hidden"}, {"show", "no"}, {"unit_price", 100}}});
    // The handler can answer repeated requests, so a needless second one would not fail by itself;
    // only the request count below reveals it.
    panel.handleApi(QStringLiteral("public/subscribe/list"),
                    [rows](const HttpRequest&) { return PanelServer::tessivEnvelope(200, rows); });
    const PlanResponse plans = awaitTask(api.fetchPlans());
    ASSERT_EQ(plans.plans.size(), 2);
    EXPECT_EQ(plans.plans[0].name, u"Pro");
    EXPECT_EQ(awaitTask(api.fetchPlanDetail(1)).planName, u"Basic");
    EXPECT_EQ(panel.apiRequests(QStringLiteral("public/subscribe/list")).size(), 1);
    // A hidden plan is still found by id, on the panel.
    EXPECT_EQ(awaitTask(api.fetchPlanDetail(3)).planName, u"Hidden");
    // An id found in no row fails with the text for a missing plan.
    EXPECT_EQ(failureText(api.fetchPlanDetail(99)), u"Subscription plan does not exist");
}

} // namespace
} // namespace korvel::panel::test
