#include "l10n/message_lookup.h"

#include "base/errors.h"

#include <gtest/gtest.h>

namespace korvel::l10n {
namespace {

const QList<MessageKey> kKeys{
    {"retryWithCount", {"attempt", "limit"}},
    {"title", {}},
    {"twice", {"name"}},
};

MessageLookup catalogue(const char* messages)
{
    return MessageLookup::fromJson(QByteArray(R"({"locale": "xx", "messages": )") + messages + "}", kKeys);
}

TEST(MessageLookupTest, PlacesArgumentsByPosition)
{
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
    EXPECT_EQ(c.message("retryWithCount", {"2", "1"}), "2 of 1 tries");
    EXPECT_EQ(c.message("retryWithCount", {"11", "1"}), "11 of 1 tries");
    EXPECT_THROW(catalogue(R"({"twice": {"function": "m1", "text": "{name}", "one": "{nobody}"}})"), FormatError);
}

TEST(MessageLookupTest, LookupFallsBackToTheGivenText)
{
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
}

} // namespace
} // namespace korvel::l10n
