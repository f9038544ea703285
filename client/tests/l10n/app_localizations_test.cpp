/*
 * Checks that loading a locale switches the texts of the whole process, and what the lookups
 * answer when a locale has no catalogue. The current locale is shared state that outlives a test,
 * so the tests load the locale they need before they read a text. A Localization object adds a
 * layer over that state and drops it again when it ends. The later tests follow the locale from
 * the platform through the delegate's choice of a supported one, and into helpers that build ages
 * and labels from the current texts.
 */
#include "l10n/app_localizations.h"

#include "base/errors.h"
#include "l10n/ago_texts.h"
#include "l10n/labelled.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/localization.h"
#include "l10n/messages_all.h"

#include <QObject>

#include <memory>

#include <gtest/gtest.h>

namespace korvel::l10n {
namespace {

// Takes the country before the script, because most cases need no script, while LocaleParts is
// filled as language, script, country. So locale("zh", "TW", "Hant") becomes {"zh", "Hant", "TW"}.
utils::LocaleParts locale(const char* language, std::optional<QString> country = std::nullopt,
                          std::optional<QString> script = std::nullopt)
{
    return {language, script, country};
}

TEST(AppLocalizationsTest, LoadMakesTheLocaleNameCurrent)
{
    struct Case {
        utils::LocaleParts locale;
        const char* name;
    };
    // The name is normalised on the way: an empty country adds no underscore, the old code "iw"
    // turns into "he", a lowercase "us" is raised to "US", and a script goes between language and
    // country.
    const Case cases[] = {
        {locale("zh", "TW"), "zh_TW"},
        {locale("en", "US"), "en_US"},
        {locale("zh"), "zh"},
        {locale("zh", "HK"), "zh_HK"},
        {locale("ja", ""), "ja"},
        {locale("iw"), "he"},
        {locale("zh", "TW", "Hant"), "zh_Hant_TW"},
        {locale("en", "us"), "en_US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppLocalizations& l = AppLocalizations::load(c.locale);
        EXPECT_EQ(currentLocaleName(), c.name);
        EXPECT_EQ(AppLocalizations::current(), &l);
    }
}

TEST(AppLocalizationsTest, EnglishTextsWithAndWithoutTheCatalogue)
{
    // There is no catalogue for "fr", yet the getters still answer in English. Looking a text up
    // by its key behaves differently, as the next test shows.
    for (const char* language : {"en", "fr"}) {
        SCOPED_TRACE(language);
        const AppLocalizations& l = AppLocalizations::load(locale(language, "US"));
        EXPECT_EQ(l.retryWithCount(2, 5), "Retry (2/5)");
        // The arguments go in by position and are not put in order, even when the count exceeds
        // the total.
        EXPECT_EQ(l.retryWithCount(5, 2), "Retry (5/2)");
        EXPECT_EQ(l.remainingDaysPrefix("3"), "Remaining 3 days,renew now");
        EXPECT_EQ(l.daysAgo(1), "1 day ago");
        // The singular belongs to the number 1 alone, not to numbers that end in 1.
        EXPECT_EQ(l.daysAgo(11), "11 days ago");
        EXPECT_EQ(l.iHavePaidCountdown(9), "I have paid (9s)");
        // This getter takes no argument and supplies the 3 itself, as the next one supplies the
        // platform name.
        EXPECT_EQ(l.requestFailedRetries(), "Request failed, retried 3 times");
        EXPECT_EQ(l.updateApiNoDownloadLink(), "Update API did not provide download link for Windows platform");
        EXPECT_EQ(l.serverErrorWithStatus(502), "Server error (502)");
        EXPECT_EQ(l.captchaLoadFailedWithStatus(404), "Failed to load captcha (404)");
        EXPECT_EQ(l.getSubscribeFailedWithLocalUpdateFailed("a", "b"),
                  "Failed to get subscription info: a. Local profile update also failed: b");
        EXPECT_EQ(l.landingProxyDeleteConfirm("US 1"), "Are you sure you want to delete \"US 1\"?");
        // The blank at the end is part of the text, since a value follows it directly.
        EXPECT_EQ(l.createTime(), "Create time: ");
        EXPECT_EQ(l.paidTime(), "Paid time: ");
        EXPECT_EQ(l.checkinDesc(),
                  "Tap the button below to complete today's check-in\nand get a random traffic reward!");
        EXPECT_EQ(l.confirmLogout(), "Yes");
        EXPECT_EQ(l.ko(), "한국어");
        EXPECT_EQ(l.delete_(), "Delete");
        EXPECT_EQ(l.year(), "Yearly");
        EXPECT_EQ(l.yearPrice(), "Yearly");
    }
}

TEST(AppLocalizationsTest, TextAsKeyLookups)
{
    const AppLocalizations& l = AppLocalizations::load(locale("en"));
    EXPECT_EQ(l.byKey("zh_TW"), "中文繁体");
    EXPECT_EQ(l.byKey("ko"), "한국어");
    EXPECT_EQ(l.byKey("rule"), "Smart");
    EXPECT_EQ(l.byKey("dashboard"), "Home");
    EXPECT_EQ(l.byKey("fruitSaladScheme"), "FruitSalad");
    // "Default" is not in the key list, which starts at "HistoryDoc", so the lookup hands the text
    // back unchanged.
    EXPECT_EQ(l.byKey("Default"), "Default");
    AppLocalizations::load(locale("fr"));
    // The reference obtained for "en" now answers from "fr", which has no catalogue, so the key
    // itself comes back instead of "Smart".
    EXPECT_EQ(l.byKey("rule"), "rule");
}

TEST(AppLocalizationsTest, AKeptInstanceFollowsTheCurrentLocale)
{
    const AppLocalizations& english = AppLocalizations::load(locale("en"));
    EXPECT_EQ(english.byKey("global"), "Global");
    const AppLocalizations& later = AppLocalizations::load(locale("xx"));
    // Each of the two loads gives its own instance, yet both read the current locale at the time
    // of the call, so the older one changes its answers too.
    EXPECT_NE(&later, &english);
    EXPECT_EQ(english.byKey("global"), "global");
    // The region has no catalogue of its own, so the one for "en" answers.
    AppLocalizations::load(locale("en", "GB"));
    EXPECT_EQ(english.byKey("global"), "Global");
}

TEST(AppLocalizationsTest, ALocalizationStartsFromTheOneItCoversAndTakesItsLoadsAway)
{
    const AppLocalizations& english = AppLocalizations::load(locale("en", "US"));
    {
        // Held by pointer so that it can be ended before the one declared after it, which plain
        // scoping would not allow.
        auto inner = std::make_unique<Localization>();
        EXPECT_EQ(&Localization::installed(), inner.get());
        EXPECT_EQ(currentLocaleName(), "en_US");
        EXPECT_EQ(AppLocalizations::current(), &english);
        EXPECT_EQ(english.byKey("global"), "Global");

        // This load lands in the inner localization, so the outer one still has "en_US" to return
        // to.
        const AppLocalizations& other = AppLocalizations::load(locale("xx"));
        EXPECT_EQ(currentLocaleName(), "xx");
        EXPECT_EQ(english.byKey("global"), "global");
        // One ended before a later one leaves the later one installed.
        Localization later;
        inner.reset();
        EXPECT_EQ(&Localization::installed(), &later);
        // The later one took over "xx" when it was created, so it keeps that locale although the
        // one it copied from is gone.
        EXPECT_EQ(currentLocaleName(), "xx");
        EXPECT_EQ(AppLocalizations::current(), &other);
    }
    // With both gone the outermost state shows again, with the same instance as before and not a
    // fresh load of the same locale.
    EXPECT_EQ(currentLocaleName(), "en_US");
    EXPECT_EQ(AppLocalizations::current(), &english);
    EXPECT_EQ(english.byKey("global"), "Global");
}

TEST(AppLocalizationsTest, ProcessWideInstancesAreBoundOnce)
{
    AppLocalizations::load(locale("en"));
    const AppLocalizations& bound = appLocalizations();
    AppLocalizations::load(locale("en"));
    // A further load makes another instance current, but the process-wide reference stays on the
    // one it was first bound to. Callers may therefore keep it.
    EXPECT_EQ(&appLocalizations(), &bound);
    EXPECT_EQ(appLocalizations().defaultText(), "Default");
    EXPECT_EQ(currentAppLocalizations().dashboard(), "Home");
}

TEST(AppLocalizationsTest, OfFindsTheNearestScope)
{
    const AppLocalizations& l = AppLocalizations::load(locale("en"));
    QObject root;
    QObject child(&root);
    QObject stranger;
    // Without a scope the two lookups differ: maybeOf answers null, and of throws.
    EXPECT_EQ(AppLocalizations::maybeOf(&child), nullptr);
    EXPECT_THROW(AppLocalizations::of(&child), StateError);
    AppLocalizations::installScope(&root);
    // The scope sits on the parent and is found from the child; an object is also searched itself,
    // and one outside the tree finds nothing.
    EXPECT_EQ(AppLocalizations::maybeOf(&child), &l);
    EXPECT_EQ(&AppLocalizations::of(&root), &l);
    EXPECT_EQ(AppLocalizations::maybeOf(&stranger), nullptr);
}

TEST(AppLocalizationsTest, LocaleOfThePlatform)
{
    EXPECT_EQ(localeOf(QLocale(QLocale::English, QLocale::UnitedStates)), locale("en", "US"));
    EXPECT_EQ(localeOf(QLocale(QLocale::Chinese, QLocale::Taiwan)), locale("zh", "TW"));
    // The C locale names no real language, so it is read as American English.
    EXPECT_EQ(localeOf(QLocale::c()), locale("en", "US"));
}

TEST(AppLocalizationDelegateTest, SupportsTheLanguagesOfTheSevenLocales)
{
    const AppLocalizationDelegate delegate;
    struct Case {
        utils::LocaleParts locale;
        bool supported;
    };
    // The language alone decides: "zh_HK" and "en_GB" count as supported although the resolver
    // below maps both to another locale.
    const Case cases[] = {
        {locale("zh", "HK"), true}, {locale("zh", "TW"), true}, {locale("en", "GB"), true},
        {locale("vi"), true},       {locale("fr"), false},      {locale("in"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.language.toStdString());
        EXPECT_EQ(delegate.isSupported(c.locale), c.supported);
    }
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationDelegate()));
    EXPECT_EQ(AppLocalizationDelegate::supportedLocales().size(), 7);
    delegate.load(locale("ru"));
    EXPECT_EQ(currentLocaleName(), "ru");
}

TEST(AppLocalizationDelegateTest, ResolvesTheLocaleInEffectToASupportedOne)
{
    struct Case {
        utils::LocaleParts wanted;
        utils::LocaleParts inEffect;
    };
    // An exact match wins, whatever the case of the country. Failing that, the language picks the
    // supported locale, so "zh_HK" and plain "zh" both give "zh_CN" and "ja_JP" gives "ja". A
    // language outside the list, the C locale and an empty one end at "en".
    const Case cases[] = {
        {locale("zh", "TW"), locale("zh", "TW")},
        {locale("zh", "tw"), locale("zh", "TW")},
        {locale("zh", "HK"), locale("zh", "CN")},
        {locale("zh"), locale("zh", "CN")},
        {locale("en", "GB"), locale("en")},
        {locale("ja", "JP"), locale("ja")},
        {locale("fr", "FR"), locale("en")},
        {locale("C"), locale("en")},
        {locale(""), locale("en")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted.language.toStdString() + "_" + c.wanted.country.value_or("").toStdString());
        EXPECT_EQ(AppLocalizationDelegate::resolve(c.wanted), c.inEffect);
    }
    // The texts of a system locale without a catalogue are English, not the keys.
    const AppLocalizations& l = AppLocalizations::load(AppLocalizationDelegate::resolve(locale("fr", "FR")));
    EXPECT_EQ(l.byKey("dashboard"), "Home");
}

TEST(AgoTextsTest, RelativeAgesComeFromTheCurrentTexts)
{
    const AppLocalizations& l = AppLocalizations::load(locale("en"));
    const date_ext::AgoTexts texts = agoTexts(l);
    // A fixed moment stands in for the clock, so the ages come out the same on every run.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    EXPECT_EQ(date_ext::lastUpdateTimeDesc(now.addDays(-400), now, texts), "1 year ago");
    EXPECT_EQ(date_ext::lastUpdateTimeDesc(now.addSecs(-3 * 3600), now, texts), "3 hours ago");
    // Below a full minute no number is shown; 59 seconds is the last value on that side.
    EXPECT_EQ(date_ext::lastUpdateTimeDesc(now.addSecs(-59), now, texts), "Just now");
    // These units are called directly because the ages above do not reach them.
    EXPECT_EQ(texts.minutesAgo(5), "5 minutes ago");
    EXPECT_EQ(texts.monthsAgo(2), "2 months ago");
    EXPECT_EQ(texts.daysAgo(2), "2 days ago");
}

TEST(LabelledTest, TheColonOfTheCurrentLanguage)
{
    struct Case {
        utils::LocaleParts locale;
        const char* joined;
    };
    // Japanese and both Chinese locales take the full-width colon with no blank after it, while
    // Korean goes with the ASCII colon and a blank.
    const Case cases[] = {
        {locale("en"), "A: 1"},     {locale("ru"), "A: 1"},           {locale("vi"), "A: 1"},
        {locale("ko"), "A: 1"},     {locale("zh", "CN"), "A\uFF1A1"}, {locale("zh", "TW"), "A\uFF1A1"},
        {locale("ja"), "A\uFF1A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        AppLocalizations::load(c.locale);
        EXPECT_EQ(labelled(QStringLiteral("A"), QStringLiteral("1")), QString::fromUtf8(c.joined));
    }
    // The locale outlasts this test, so English is put back after the last case.
    AppLocalizations::load(locale("en"));
}

} // namespace
} // namespace korvel::l10n
