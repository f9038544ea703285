/*
 * Checks how a locale name leads to a message catalogue and how a text is then looked up in it.
 * The first tests use the program's own catalogues through free functions that share one current
 * locale name, so a lookup depends on the name set before it. The fixture tests run a registry of
 * their own over two small catalogues: a finder hands them out and notes each name it is asked
 * for, so the number of requests shows what the registry has kept.
 */
#include "l10n/messages_all.h"

#include <gtest/gtest.h>

namespace korvel::l10n {
namespace {

TEST(MessagesAllTest, InitializeMessagesFindsTheCatalogueNames)
{
    struct Case {
        const char* name;
        bool found;
    };
    // Case and separator are forgiven within limits: "EN" and "zh-cn" are found, "ZH_CN" is not.
    // Chinese needs a known region, since "zh" and "zh_HK" both miss.
    const Case cases[] = {
        {"en", true},     {"en_US", true},       {"EN", true},    {"ja_JP", true}, {"ko-KR", true}, {"ru", true},
        {"vi_VN", true},  {"zh_CN", true},       {"zh-cn", true}, {"zh_TW", true}, {"zh", false},   {"zh_HK", false},
        {"ZH_CN", false}, {"zh_Hant_TW", false}, {"fr", false},   {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(initializeMessages(c.name), c.found);
    }
    EXPECT_TRUE(initializeMessages("en_US")); // a second time changes nothing
}

TEST(MessagesAllTest, TheEnglishCatalogueIsPartOfTheProgram)
{
    EXPECT_TRUE(messagesExistFor("en"));
    EXPECT_FALSE(messagesExistFor("en_US"));
    EXPECT_FALSE(messagesExistFor("fr"));
    ASSERT_NE(findGeneratedMessagesFor("en_GB"), nullptr);
    EXPECT_EQ(findGeneratedMessagesFor("en_GB")->localeName(), "en");
    EXPECT_EQ(findExact("en"), findExact("en")); // made once
    EXPECT_EQ(findExact("en_US"), nullptr);
}

TEST(MessagesAllTest, LookupUsesTheCurrentLocalesCatalogue)
{
    ASSERT_TRUE(initializeMessages("en"));
    setCurrentLocaleName("en_US");
    EXPECT_EQ(lookupMessage("ignored", "createTime"), "Create time: ");
    EXPECT_EQ(lookupMessage("zh_TW"), "中文繁体");
    EXPECT_EQ(lookupMessage("Default"), "Default");
    EXPECT_EQ(lookupMessage("caller's text", "noSuchKey"), "caller's text");
    // Without a French catalogue even a key that English knows gives back the caller's text, so
    // there is no silent switch to English here.
    setCurrentLocaleName("fr");
    EXPECT_EQ(lookupMessage("caller's text", "createTime"), "caller's text");
    EXPECT_EQ(lookupMessage("zh_TW"), "zh_TW");
}

// A registry over made-up catalogues, to follow the registration and caching rules.
class MessageRegistryTest : public ::testing::Test {
protected:
    const QList<MessageKey> keys{{"hello", {}}};
    const MessageLookup xx = MessageLookup::fromJson(R"({"locale": "xx", "messages": {"hello": "Hi"}})", keys);
    const MessageLookup zz = MessageLookup::fromJson(R"({"locale": "zz_ZZ", "messages": {"hello": "Yo"}})", keys);
    QStringList asked;
    // The finder returns pointers to the fixture's own catalogues. They are declared before the
    // registry and so outlive it.
    MessageRegistry::Finder finder = [this](const QString& name) -> const MessageLookup* {
        asked << name;
        return name == "xx" ? &xx : name == "zz_ZZ" ? &zz : nullptr;
    };
    MessageRegistry registry;
};

TEST_F(MessageRegistryTest, RegistersUnderTheNameAndItsCanonicalForm)
{
    registry.addLocale("zz-zz", finder);
    EXPECT_EQ(asked, QStringList{"zz_ZZ"});
    EXPECT_EQ(registry.lookup("Hello", "hello", {}, "zz-zz"), "Yo");
    EXPECT_EQ(registry.lookup("Hello", "hello", {}, "zz_ZZ"), "Yo");
    registry.addLocale("zz-zz", finder);
    EXPECT_EQ(asked.size(), 1); // registered once
}

TEST_F(MessageRegistryTest, ANameWithoutCatalogueGivesTheCallersText)
{
    registry.addLocale("yy", finder);
    EXPECT_EQ(registry.lookup("Hello", "hello", {}, "yy"), "Hello");
    registry.addLocale("xx", finder);
    EXPECT_EQ(registry.lookup("Hello", "hello", {}, "xx_XX"), "Hi"); // the short name finds it
    // A catalogue registered in the meantime must not answer for a name that has none.
    EXPECT_EQ(registry.lookup("Hello", "hello", {}, "yy"), "Hello");
}

TEST_F(MessageRegistryTest, ALaterRegistrationReplacesAResolvedMiss)
{
    // This miss comes first on purpose: if the registry kept it after addLocale, the second lookup
    // would still say "Hello".
    EXPECT_EQ(registry.lookup("Hello", "hello", {}, "xx"), "Hello");
    registry.addLocale("xx", finder);
    EXPECT_EQ(registry.lookup("Hello", "hello", {}, "xx"), "Hi");
}

} // namespace
} // namespace korvel::l10n
