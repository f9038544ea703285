/*
 * Checks message catalogues from their JSON text to the finished message. Loading compares each
 * entry with the key table, which names a message's parameters, and throws FormatError where the
 * two disagree. A loaded catalogue then fills the placeholders from a list of arguments, and
 * lookup adds a default text for keys it does not find. Most cases share one small key table and
 * wrap their messages in the same outer object.
 */
#include "l10n/message_lookup.h"

#include "base/errors.h"

#include <gtest/gtest.h>

namespace korvel::l10n {
namespace {

// The order of the parameter names decides which argument fills which placeholder: with attempt
// before limit, the arguments 2 and 5 mean attempt 2 and limit 5.
const QList<MessageKey> kKeys{
    {"retryWithCount", {"attempt", "limit"}},
    {"title", {}},
    {"twice", {"name"}},
};

// The argument is the JSON value of "messages", braces included. Starting from a QByteArray makes
// + join the pieces, since two plain character pointers cannot be added.
MessageLookup catalogue(const char* messages)
{
    return MessageLookup::fromJson(QByteArray(R"({"locale": "xx", "messages": )") + messages + "}", kKeys);
}

TEST(MessageLookupTest, PlacesArgumentsByPosition)
{
    // The text names limit first, yet the values follow the key table, so 2 and 5 give "5 / 2".
    const MessageLookup c = catalogue(R"({"retryWithCount": {"function": "m0", "text": "{limit} / {attempt}"},
                                          "title": "Title", "twice": {"function": "m1", "text": "{name}={name}"}})");
    EXPECT_EQ(c.localeName(), "xx");
    EXPECT_EQ(c.message("retryWithCount", {"2", "5"}), "5 / 2");
    EXPECT_EQ(c.message("twice", {"a\n\"b\""}), "a\n\"b\"=a\n\"b\"");
    EXPECT_EQ(c.message("title", {}), "Title");
    EXPECT_EQ(c.message("missing", {}), std::nullopt);
}

TEST(MessageLookupTest, TheOneFormServesAFirstArgumentOfOne)
{
    const MessageLookup c = catalogue(R"({"retryWithCount": {"function": "m0", "text": "{attempt} of {limit} tries",
                                                             "one": "{attempt} of {limit} try"}})");
    EXPECT_EQ(c.message("retryWithCount", {"1", "1"}), "1 of 1 try");
    // The limit of 1 does not select the singular, and neither does 11 below, which merely begins
    // with 1.
    EXPECT_EQ(c.message("retryWithCount", {"2", "1"}), "2 of 1 tries");
    EXPECT_EQ(c.message("retryWithCount", {"11", "1"}), "11 of 1 tries");
    // Placeholders of the "one" form are checked while loading, even if no message is ever
    // requested.
    EXPECT_THROW(catalogue(R"({"twice": {"function": "m1", "text": "{name}", "one": "{nobody}"}})"), FormatError);
}

TEST(MessageLookupTest, LookupFallsBackToTheGivenText)
{
    // "Default text" is absent from the key table; a plain string still loads under such a key.
    const MessageLookup c = catalogue(R"({"title": "Title", "Default text": "Translated"})");
    EXPECT_EQ(c.lookup("English", "title", {}), "Title");
    EXPECT_EQ(c.lookup("English", "missing", {}), "English");
    EXPECT_EQ(c.lookup("Default text", "", {}), "Translated"); // the text serves as the key
    EXPECT_EQ(c.lookup("No such key", "", {}), "No such key");
}

TEST(MessageLookupTest, RejectsMalformedCatalogues)
{
    const char* bad[] = {
        R"(["not an object"])",
        R"({"title": 3})",
        R"({"title": {"function": "m0", "text": "plain key with arguments"}})",
        R"({"twice": {"function": "m1", "text": "{other}"}})",
        R"({"twice": {"function": "m1"}})",
    };
    for (const char* messages : bad) {
        SCOPED_TRACE(messages);
        EXPECT_THROW(catalogue(messages), FormatError);
    }
    EXPECT_THROW(MessageLookup::fromJson("{\"locale\": \"xx\", \"messages\": {", kKeys), FormatError);
    EXPECT_THROW(MessageLookup::fromJson(R"({"messages": {}})", kKeys), FormatError);
    // These are whole files, because most of the errors lie outside the messages or in the outer
    // object that the helper would supply.
    const char* badFiles[] = {
        R"({"locale": ["xx"], "messages": {}})",
        R"({"locale": "xx", "messages": ["title"]})",
        R"({"locale": "xx"})",
        R"({"locale": "xx", "messages": {"twice": {"text": {"nested": "{name}"}}}})",
        R"({"locale": "xx", "messages": {"twice": {"text": "{name}", "one": 1}}})",
        R"({"locale": "xx", "messages": {}} trailing)",
        R"("xx")",
    };
    for (const char* file : badFiles) {
        SCOPED_TRACE(file);
        EXPECT_THROW(MessageLookup::fromJson(file, kKeys), FormatError);
    }
}

// What the catalogue does not read, at any depth, changes nothing of what it does.
TEST(MessageLookupTest, PassesOverWhatItDoesNotRead)
{
    // The names "messages", "text" and "title" recur at other depths here: the null inside
    // "generator" must not replace the real messages, nor the title inside "more" the real title.
    const MessageLookup c = MessageLookup::fromJson(
        R"({"generator": {"version": [1, {"text": "not a message"}], "messages": null}, "locale": "xx",
            "messages": {"twice": {"function": {"args": ["name"], "text": 3}, "text": "{name}+{name}", "note": [null]},
                         "title": "T\u00eftle \"quoted\""}, "more": [{"messages": {"title": "other"}}]})",
        kKeys);
    EXPECT_EQ(c.localeName(), "xx");
    EXPECT_EQ(c.message("twice", {"a"}), "a+a");
    EXPECT_EQ(c.message("title", {}), QStringLiteral("T\u00eftle \"quoted\""));
    EXPECT_EQ(c.message("text", {}), std::nullopt);
}

} // namespace
} // namespace korvel::l10n
