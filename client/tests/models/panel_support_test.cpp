/*
 * Checks support tickets and knowledge articles as read from the panel. Tickets are strict about
 * kinds, and an unloaded conversation stays distinct from an empty one, both in comparison and in
 * the written JSON. Articles are tolerant about single fields, and their categories keep the order
 * of the reply. Ticket texts go through PanelTexts, which falls back to English for keys its
 * lookup does not know.
 */
#include "models/panel_services.h"
#include "models/panel_support.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Ticket, ConversationIsNoneOrAList)
{
    // The key "message" holds the conversation. Left out it gives no value, while an empty list
    // gives a value with no entries, and the two records must compare unequal.
    const Ticket without = readRecord<Ticket>(Json::parse(R"({"id":1,"subject":"s"})"));
    const Ticket empty = readRecord<Ticket>(Json::parse(R"({"id":1,"subject":"s","message":[]})"));
    EXPECT_FALSE(without.messages.has_value());
    ASSERT_TRUE(empty.messages.has_value());
    EXPECT_TRUE(empty.messages->isEmpty());
    EXPECT_NE(without, empty);
    EXPECT_EQ(toJson(without)["message"], Json());

    // Inside the list the same key holds the text of one message. The second entry has no is_me
    // and reads as false.
    const Ticket full = readRecord<Ticket>(Json::parse(R"({"id":1,"message":[
        {"id":2,"ticket_id":1,"message":"hello","is_me":true},{"id":3,"message":"answer"}]})"));
    ASSERT_EQ(full.messages->size(), 2);
    EXPECT_TRUE(full.messages->at(0).isMe);
    EXPECT_FALSE(full.messages->at(1).isMe);
    EXPECT_EQ(readRecord<Ticket>(toJson(full)), full);
}

TEST(Ticket, StrictKinds)
{
    // One wrong element inside the conversation fails the whole ticket, and the text "true" does
    // not pass for a boolean.
    for (const char* row : {R"({"id":"5"})", R"({"subject":1})", R"({"message":{}})", R"({"message":[1]})",
                            R"({"message":[{"is_me":"true"}]})", R"({"message":[{"message":5}]})"}) {
        EXPECT_THROW(readRecord<Ticket>(Json::parse(row)), TypeError) << row;
    }
}

TEST(Ticket, StatusAndLevelTexts)
{
    // Both codes are known from 0 to 2; values on either side give Unknown. The float 1.0 is
    // accepted as 1, although text is not accepted for the ticket's id.
    struct Case {
        const char* json;
        const char* status;
        const char* level;
    } cases[] = {
        {R"({"status":1.0,"level":2})", "Closed", "High"},     {R"({"status":0,"level":0})", "Pending", "Low"},
        {R"({"status":2,"level":1})", "Processed", "Medium"},  {R"({"status":3,"level":3})", "Unknown", "Unknown"},
        {R"({"status":-1,"level":-1})", "Unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        const Ticket t = readRecord<Ticket>(Json::parse(c.json));
        EXPECT_EQ(t.statusText({}), QString::fromUtf8(c.status)) << c.json;
        EXPECT_EQ(t.levelText({}), QString::fromUtf8(c.level)) << c.json;
    }
    // The lookup knows only the closed status. For pending it returns an empty string, which
    // yields the English name and not a blank label.
    const PanelTexts chinese{
        [](const QString& key) { return key == u"ticketStatusClosed" ? QStringLiteral("已关闭") : QString(); }, {}};
    EXPECT_EQ(readRecord<Ticket>(Json::parse(R"({"status":1})")).statusText(chinese), QStringLiteral("已关闭"));
    EXPECT_EQ(readRecord<Ticket>(Json::parse(R"({"status":0})")).statusText(chinese), QStringLiteral("Pending"));
}

TEST(KnowledgeListResponse, CategoriesInReplyOrder)
{
    // The categories are deliberately not in alphabetical order. A value that is no list, such as
    // the 5, is skipped, but an empty list keeps its category, so two of three remain.
    const KnowledgeListResponse r = readRecord<KnowledgeListResponse>(Json::parse(R"({"data":{
        "Windows":[{"id":"12","category":"Windows","title":7,"updated_at":"abc"},{"id":13,"title":null}],
        "Other":5,
        "Android":[]}})"));
    ASSERT_EQ(r.categories.size(), 2);
    EXPECT_EQ(r.categories.entries()[0].first, QStringLiteral("Windows"));
    EXPECT_EQ(r.categories.entries()[1].first, QStringLiteral("Android"));
    const QList<KnowledgeItem> items = r.categories.value(QStringLiteral("Windows"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, 12);
    EXPECT_EQ(items[0].title, QStringLiteral("7"));
    EXPECT_FALSE(items[0].updatedAt.has_value());
    // A null title becomes an empty string, whereas the number 7 above becomes the text "7".
    EXPECT_EQ(items[1].title, QString());
    EXPECT_EQ(dumpJson(toJson(items[0])),
              QStringLiteral(R"({"id":12,"category":"Windows","title":"7","updated_at":null})"));

    EXPECT_TRUE(readRecord<KnowledgeListResponse>(Json::parse(R"({"data":[1]})")).categories.isEmpty());
    EXPECT_TRUE(readRecord<KnowledgeListResponse>(Json::parse("{}")).categories.isEmpty());
    // A category that is a list must hold objects only. One wrong entry throws, unlike the
    // category that is no list at all and is passed over.
    EXPECT_THROW(readRecord<KnowledgeListResponse>(Json::parse(R"({"data":{"A":[1]}})")), TypeError);
}

TEST(KnowledgeDetailResponse, DataMustBeAnObject)
{
    const KnowledgeDetail d = readRecord<KnowledgeDetailResponse>(Json::parse(R"({"data":{"id":"4","language":"en",
        "title":"Setup","body":"<h1>Setup</h1>","sort":"2","show":true,"created_at":1700000000.0}})"))
                                  .detail;
    EXPECT_EQ(d.id, 4);
    EXPECT_EQ(d.body, QStringLiteral("<h1>Setup</h1>"));
    EXPECT_EQ(d.sort, 2);
    // True is not taken as a number here, so show stays unset, while the text "2" for sort and the
    // float for created_at are both converted.
    EXPECT_FALSE(d.show.has_value());
    EXPECT_EQ(d.createdAt, 1700000000);
    // Unset fields are counted as well, since they are written as keys of their own.
    EXPECT_EQ(toJson(d).size(), 9u);
    // Without an object there is no article to show, so the detail reply throws, where the list
    // reply above turns into an empty set of categories.
    EXPECT_THROW(readRecord<KnowledgeDetailResponse>(Json::parse("{}")), TypeError);
    EXPECT_THROW(readRecord<KnowledgeDetailResponse>(Json::parse(R"({"data":"x"})")), TypeError);
}

} // namespace
} // namespace korvel
