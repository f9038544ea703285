/*
 * Checks how locale names are normalized, matched and put together. A name such as en-us is
 * brought to the underscore form, and the search for a usable name moves on to broader or
 * alternative forms until the caller's predicate accepts one. Names built from separate language,
 * script and country codes get retired codes replaced by current ones.
 */
#include "l10n/locale_name.h"

#include <gtest/gtest.h>

namespace korvel::l10n {
namespace {

TEST(LocaleNameTest, CanonicalShortAndDeprecatedForms)
{
    struct Case {
        const char* name;
        const char* canonical;
        const char* shortName;
    };
    // The canonical form raises the region's case but leaves the language as written, so EN stays
    // EN; the short form lowers it, so ZH_CN gives zh.
    const Case cases[] = {
        {"en", "en", "en"},
        {"EN", "EN", "en"},
        {"en-us", "en_US", "en"},
        {"en_US", "en_US", "en"},
        {"zh-cn", "zh_CN", "zh"},
        {"ZH_CN", "ZH_CN", "zh"},
        {"zh_Hant_TW", "zh_Hant_TW", "zh"},
        {"fil_PH", "fil_PH", "fil"},
        {"e", "e", "e"},
        {"abcdef", "abcdef", "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canonicalizedLocale(c.name), QString(c.canonical));
        EXPECT_EQ(shortLocale(c.name), QString(c.shortName));
    }
    EXPECT_EQ(deprecatedLocale("iw"), "he");
    EXPECT_EQ(deprecatedLocale("he"), "iw");
    EXPECT_EQ(deprecatedLocale("in"), "id");
    EXPECT_EQ(deprecatedLocale("nb"), "no");
    EXPECT_EQ(deprecatedLocale("fil"), "tl");
    // A code without a partner comes back unchanged, although localeName below turns mo into ro.
    EXPECT_EQ(deprecatedLocale("mo"), "mo");
}

TEST(LocaleNameTest, VerificationTriesTheFormsInOrder)
{
    const QStringList names{"en", "he", "zh_CN", "fallback"};
    const auto exists = [&](const QString& n) { return names.contains(n); };
    EXPECT_EQ(verifiedLocale("en", exists), "en");
    EXPECT_EQ(verifiedLocale("en-gb", exists), "en");
    EXPECT_EQ(verifiedLocale("zh-cn", exists), "zh_CN");
    // Neither iw_IL nor iw is in the list, so the match comes from the language's other code.
    EXPECT_EQ(verifiedLocale("iw_IL", exists), "he");
    EXPECT_EQ(verifiedLocale("fr", exists), "fallback");
    const auto onlyEnglish = [](const QString& n) { return n == "en"; };
    // The predicate refuses the name fallback too, so nothing is left to return.
    EXPECT_EQ(verifiedLocale("zh_HK", onlyEnglish), std::nullopt);
}

TEST(LocaleNameTest, LocaleNamesUseTheCurrentCodes)
{
    EXPECT_EQ(localeName({"en", std::nullopt, "US"}), "en_US");
    EXPECT_EQ(localeName({"zh", "Hant", "TW"}), "zh_Hant_TW");
    EXPECT_EQ(localeName({"iw", std::nullopt, std::nullopt}), "he");
    EXPECT_EQ(localeName({"in", std::nullopt, "ID"}), "id_ID");
    EXPECT_EQ(localeName({"mo", std::nullopt, "ZR"}), "ro_CD");
    EXPECT_EQ(localeName({"de", std::nullopt, "DD"}), "de_DE");
    EXPECT_EQ(currentCountryCode("BU"), "MM");
    EXPECT_EQ(currentCountryCode("US"), "US");
    EXPECT_EQ(currentLanguageCode("jw"), "jv");
    EXPECT_EQ(currentLanguageCode("yuu"), "yug");
    EXPECT_EQ(currentLanguageCode("he"), "he");
}

} // namespace
} // namespace korvel::l10n
