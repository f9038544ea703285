// Each translated catalogue speaks its own language: a text may repeat the English one only where the catalogue
// keeps it in English on purpose, and its templates put the arguments where the language wants them.

#include "l10n/app_localizations.h"
#include "l10n/message_keys.h"
#include "l10n/messages_all.h"

#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

namespace korvel::l10n {
namespace {

// The keys whose text stays the English text in a catalogue (the language names aside).
struct KeptInEnglish {
    // The catalogue's name as findExact takes it. The test for stray blanks also uses it as the
    // first half of its "locale/key" names.
    const char* locale;
    // Binding in both directions: a key listed here must still read as in English, and a key left
    // out must differ from it.
    QSet<QString> keys;
};

// One row for each translated catalogue, and none for English, which is the text the others are
// measured against. The first two tests below walk these rows to decide which catalogues to check,
// so a new catalogue is covered there only once it has a row, even if its set is empty. When a
// kept text gets translated, its key has to leave the row in the same change, or the comparison
// with English fails.
const QList<KeptInEnglish>& keptInEnglish()
{
    // Built on the first call and kept until the program ends. The rows are independent of each
    // other: "url" stands in all six, but "tun" is kept in Japanese and Russian and translated in
    // Korean and Vietnamese, so a key has to be judged for each language separately. The order of
    // the keys within a row has no effect, since they go into a set.
    static const QList<KeptInEnglish> table{
        {"ja",
         {
             "addProxyGroup",
             "addProxyProviders",
             "batteryOptimizationDesc",
             "confirmOverwriteTip",
             "contentNotEmpty",
             "ignoreBatteryOptimization",
             "includeAllProxies",
             "includeAllProxiesTip",
             "includeAllProxyProviders",
             "includeAllProxyProvidersTip",
             "invalidPolicy",
             "invalidProxyProvider",
             "invalidSubRule",
             "overwriteTypeCustom",
             "overwriteTypeCustomDesc",
             "proxyProviderDetectedAbnormal",
             "proxyProvidersEmpty",
             "proxyProvidersNotEmpty",
             "quickFill",
             "ruleActionAndDesc",
             "ruleActionDomainDesc",
             "ruleActionDomainKeywordDesc",
             "ruleActionDomainRegexDesc",
             "ruleActionDomainSuffixDesc",
             "ruleActionDscpDesc",
             "ruleActionDstPortDesc",
             "ruleActionGeoipDesc",
             "ruleActionGeositeDesc",
             "ruleActionInNameDesc",
             "ruleActionInPortDesc",
             "ruleActionInTypeDesc",
             "ruleActionInUserDesc",
             "ruleActionIpAsnDesc",
             "ruleActionIpCidr6Desc",
             "ruleActionIpCidrDesc",
             "ruleActionIpSuffixDesc",
             "ruleActionMatchDesc",
             "ruleActionNetworkDesc",
             "ruleActionNotDesc",
             "ruleActionOrDesc",
             "ruleActionProcessNameDesc",
             "ruleActionProcessNameRegexDesc",
             "ruleActionProcessPathDesc",
             "ruleActionProcessPathRegexDesc",
             "ruleActionRuleSetDesc",
             "ruleActionSrcGeoipDesc",
             "ruleActionSrcIpAsnDesc",
             "ruleActionSrcIpCidrDesc",
             "ruleActionSrcIpSuffixDesc",
             "ruleActionSrcPortDesc",
             "ruleActionSubRuleDesc",
             "ruleActionUidDesc",
             "ruleSet",
             "selectProxyProviders",
             "selectRuleSet",
             "selectSplitStrategy",
             "selectSubRule",
             "splitStrategy",
             "splitStrategyNotEmpty",
             "subRuleEmpty",
             "subRuleNotEmpty",
             "tun",
             "url",
         }},
        {"ko",
         {
             "addProxies",
             "addProxyGroup",
             "addProxyProviders",
             "additionalParameters",
             "basicInfo",
             "basicStrategy",
             "batteryOptimizationDesc",
             "batteryOptimizationStatusTip",
             "configDataDetected",
             "confirmDeleteProxyGroup",
             "confirmExitWindow",
             "confirmOverwriteTip",
             "contentNotEmpty",
             "dataChangedSave",
             "disableUDP",
             "editProxy",
             "editProxyGroup",
             "excludeProxyFilter",
             "excludeType",
             "expectedStatus",
             "hideFromList",
             "iconRecords",
             "iconUrl",
             "ignoreBatteryOptimization",
             "includeAllProxies",
             "includeAllProxiesTip",
             "includeAllProxyProviders",
             "includeAllProxyProvidersTip",
             "inputProxyGroupName",
             "inputRuleContent",
             "invalidPolicy",
             "invalidProxy",
             "invalidProxyProvider",
             "invalidSubRule",
             "matchSourceIp",
             "maxFailedTimes",
             "noRecords",
             "noResolveHostname",
             "optional",
             "overwriteTypeCustom",
             "overwriteTypeCustomDesc",
             "proxiesEmpty",
             "proxyDetectedAbnormal",
             "proxyFilter",
             "proxyGroupDetectedAbnormal",
             "proxyGroupEmpty",
             "proxyGroupNameDuplicate",
             "proxyGroupNameEmpty",
             "proxyProviderDetectedAbnormal",
             "proxyProvidersEmpty",
             "proxyProvidersNotEmpty",
             "proxyType",
             "quickFill",
             "ruleActionAndDesc",
             "ruleActionDomainDesc",
             "ruleActionDomainKeywordDesc",
             "ruleActionDomainRegexDesc",
             "ruleActionDomainSuffixDesc",
             "ruleActionDscpDesc",
             "ruleActionDstPortDesc",
             "ruleActionGeoipDesc",
             "ruleActionGeositeDesc",
             "ruleActionInNameDesc",
             "ruleActionInPortDesc",
             "ruleActionInTypeDesc",
             "ruleActionInUserDesc",
             "ruleActionIpAsnDesc",
             "ruleActionIpCidr6Desc",
             "ruleActionIpCidrDesc",
             "ruleActionIpSuffixDesc",
             "ruleActionMatchDesc",
             "ruleActionNetworkDesc",
             "ruleActionNotDesc",
             "ruleActionOrDesc",
             "ruleActionProcessNameDesc",
             "ruleActionProcessNameRegexDesc",
             "ruleActionProcessPathDesc",
             "ruleActionProcessPathRegexDesc",
             "ruleActionRuleSetDesc",
             "ruleActionSrcGeoipDesc",
             "ruleActionSrcIpAsnDesc",
             "ruleActionSrcIpCidrDesc",
             "ruleActionSrcIpSuffixDesc",
             "ruleActionSrcPortDesc",
             "ruleActionSubRuleDesc",
             "ruleActionUidDesc",
             "ruleEmpty",
             "ruleSet",
             "selectProxies",
             "selectProxyProviders",
             "selectRuleSet",
             "selectSplitStrategy",
             "selectSubRule",
             "splitStrategy",
             "splitStrategyNotEmpty",
             "subRuleEmpty",
             "subRuleNotEmpty",
             "url",
         }},
        {"ru",
         {
             "addProxyGroup",
             "addProxyProviders",
             "batteryOptimizationDesc",
             "confirmOverwriteTip",
             "contentNotEmpty",
             "email",
             "ignoreBatteryOptimization",
             "includeAllProxies",
             "includeAllProxiesTip",
             "includeAllProxyProviders",
             "includeAllProxyProvidersTip",
             "invalidPolicy",
             "invalidProxyProvider",
             "invalidSubRule",
             "logcat",
             "overwriteTypeCustom",
             "overwriteTypeCustomDesc",
             "proxyProviderDetectedAbnormal",
             "proxyProvidersEmpty",
             "proxyProvidersNotEmpty",
             "quickFill",
             "ruleActionAndDesc",
             "ruleActionDomainDesc",
             "ruleActionDomainKeywordDesc",
             "ruleActionDomainRegexDesc",
             "ruleActionDomainSuffixDesc",
             "ruleActionDscpDesc",
             "ruleActionDstPortDesc",
             "ruleActionGeoipDesc",
             "ruleActionGeositeDesc",
             "ruleActionInNameDesc",
             "ruleActionInPortDesc",
             "ruleActionInTypeDesc",
             "ruleActionInUserDesc",
             "ruleActionIpAsnDesc",
             "ruleActionIpCidr6Desc",
             "ruleActionIpCidrDesc",
             "ruleActionIpSuffixDesc",
             "ruleActionMatchDesc",
             "ruleActionNetworkDesc",
             "ruleActionNotDesc",
             "ruleActionOrDesc",
             "ruleActionProcessNameDesc",
             "ruleActionProcessNameRegexDesc",
             "ruleActionProcessPathDesc",
             "ruleActionProcessPathRegexDesc",
             "ruleActionRuleSetDesc",
             "ruleActionSrcGeoipDesc",
             "ruleActionSrcIpAsnDesc",
             "ruleActionSrcIpCidrDesc",
             "ruleActionSrcIpSuffixDesc",
             "ruleActionSrcPortDesc",
             "ruleActionSubRuleDesc",
             "ruleActionUidDesc",
             "ruleSet",
             "selectProxyProviders",
             "selectRuleSet",
             "selectSplitStrategy",
             "selectSubRule",
             "splitStrategy",
             "splitStrategyNotEmpty",
             "subRuleEmpty",
             "subRuleNotEmpty",
             "tun",
             "url",
             "userAgent",
         }},
        {"vi",
         {
             "addProxies",
             "addProxyGroup",
             "addProxyProviders",
             "additionalParameters",
             "basicInfo",
             "basicStrategy",
             "batteryOptimizationDesc",
             "batteryOptimizationStatusTip",
             "configDataDetected",
             "confirmDeleteProxyGroup",
             "confirmExitWindow",
             "confirmOverwriteTip",
             "contentNotEmpty",
             "dataChangedSave",
             "disableUDP",
             "editProxy",
             "editProxyGroup",
             "email",
             "excludeProxyFilter",
             "excludeType",
             "expectedStatus",
             "fallback",
             "hideFromList",
             "iconRecords",
             "iconUrl",
             "ignoreBatteryOptimization",
             "includeAllProxies",
             "includeAllProxiesTip",
             "includeAllProxyProviders",
             "includeAllProxyProvidersTip",
             "inputProxyGroupName",
             "inputRuleContent",
             "internet",
             "invalidPolicy",
             "invalidProxy",
             "invalidProxyProvider",
             "invalidSubRule",
             "matchSourceIp",
             "maxFailedTimes",
             "noRecords",
             "noResolveHostname",
             "optional",
             "overwriteTypeCustom",
             "overwriteTypeCustomDesc",
             "proxiesEmpty",
             "proxyDetectedAbnormal",
             "proxyFilter",
             "proxyGroupDetectedAbnormal",
             "proxyGroupEmpty",
             "proxyGroupNameDuplicate",
             "proxyGroupNameEmpty",
             "proxyProviderDetectedAbnormal",
             "proxyProvidersEmpty",
             "proxyProvidersNotEmpty",
             "proxyType",
             "quickFill",
             "ruleActionAndDesc",
             "ruleActionDomainDesc",
             "ruleActionDomainKeywordDesc",
             "ruleActionDomainRegexDesc",
             "ruleActionDomainSuffixDesc",
             "ruleActionDscpDesc",
             "ruleActionDstPortDesc",
             "ruleActionGeoipDesc",
             "ruleActionGeositeDesc",
             "ruleActionInNameDesc",
             "ruleActionInPortDesc",
             "ruleActionInTypeDesc",
             "ruleActionInUserDesc",
             "ruleActionIpAsnDesc",
             "ruleActionIpCidr6Desc",
             "ruleActionIpCidrDesc",
             "ruleActionIpSuffixDesc",
             "ruleActionMatchDesc",
             "ruleActionNetworkDesc",
             "ruleActionNotDesc",
             "ruleActionOrDesc",
             "ruleActionProcessNameDesc",
             "ruleActionProcessNameRegexDesc",
             "ruleActionProcessPathDesc",
             "ruleActionProcessPathRegexDesc",
             "ruleActionRuleSetDesc",
             "ruleActionSrcGeoipDesc",
             "ruleActionSrcIpAsnDesc",
             "ruleActionSrcIpCidrDesc",
             "ruleActionSrcIpSuffixDesc",
             "ruleActionSrcPortDesc",
             "ruleActionSubRuleDesc",
             "ruleActionUidDesc",
             "ruleEmpty",
             "ruleSet",
             "script",
             "selectProxies",
             "selectProxyProviders",
             "selectRuleSet",
             "selectSplitStrategy",
             "selectSubRule",
             "splitStrategy",
             "splitStrategyNotEmpty",
             "subRuleEmpty",
             "subRuleNotEmpty",
             "tab",
             "url",
             "userAgent",
         }},
        {"zh_CN", {"fallback", "url"}},
        {"zh_TW", {"fallback", "url"}},
    };
    // Handed out by reference, which stays valid because the table is static; callers loop over it
    // without copying the sets.
    return table;
}

// Keys whose text is the name of a language, which fit neither side of the comparison with
// English. Languages are listed under their own names, so "ko" reads 한국어 in the English catalogue
// and in the others alike, although nothing was left untranslated. The entry "zh_TW" even varies:
// Japanese has the same characters as English, while Korean and Vietnamese use the traditional
// ones. The comparison therefore passes over these keys altogether.
const QSet<QString>& languageNames()
{
    static const QSet<QString> names{"en", "ja", "ko", "ru", "vi", "zh_CN", "zh_TW"};
    return names;
}

// The message of a key with placeholder-like arguments, so that templates compare as well as plain texts.
QString sample(const MessageLookup& catalogue, const MessageKey& key)
{
    // One argument for each parameter of the key, numbered from 0. A key with two parameters gets
    // "<0>" and "<1>", so the English "retryWithCount" reads "Retry (<0>/<1>)". Because the
    // markers differ, two templates that swap their arguments also compare as different. A plain
    // text has no parameters and is asked for with an empty list.
    QStringList args;
    for (qsizetype i = 0; i < key.parameters.size(); ++i) {
        args << QStringLiteral("<%1>").arg(i);
    }
    // A key that the catalogue does not answer becomes an empty string here, which the comparison
    // below rejects before it looks at the wording.
    return catalogue.message(key.name, args).value_or(QString());
}

// Compares each translated catalogue with the English one, key by key. Both sides get the same
// marker arguments, so a difference can come only from the wording or from where the arguments
// stand. The table decides which result is right for a key, which catches a forgotten translation
// as well as a table entry that has gone out of date.
TEST(CatalogueTranslationTest, OnlyTheKeptKeysRepeatTheEnglishText)
{
    const MessageLookup* english = findExact("en");
    // The English catalogue is dereferenced for every key below, so the test stops here if it is
    // absent.
    ASSERT_NE(english, nullptr);
    for (const KeptInEnglish& row : keptInEnglish()) {
        SCOPED_TRACE(row.locale);
        const MessageLookup* catalogue = findExact(row.locale);
        ASSERT_NE(catalogue, nullptr);
        // Checked on its own because the loop after it walks the key list and would never come
        // across a misspelt or removed key in the table. Such an entry would otherwise stay there
        // unnoticed.
        for (const QString& kept : row.keys) {
            const bool known = std::any_of(messageKeys().cbegin(), messageKeys().cend(),
                                           [&](const MessageKey& k) { return k.name == kept; });
            EXPECT_TRUE(known) << kept.toStdString() << " is not a key";
        }
        for (const MessageKey& key : messageKeys()) {
            // Skipped before the lookup, so language names are not checked for an empty text here
            // either.
            if (languageNames().contains(key.name)) {
                continue;
            }
            SCOPED_TRACE(key.name.toStdString());
            const QString text = sample(*catalogue, key);
            // Ends the whole test at the first empty text, whereas the two comparisons below only
            // record a failure and carry on. One run therefore lists all the wrongly kept or
            // untranslated keys up to that point.
            ASSERT_FALSE(text.isEmpty());
            if (row.keys.contains(key.name)) {
                // Equality is required, not just allowed: once the text is translated, or the
                // English wording changes alone, this fails until the table or the catalogue
                // follows.
                EXPECT_EQ(text, sample(*english, key)) << "kept in English";
            } else {
                // A translation that happens to be spelled as in English fails too, and has to be
                // entered in the table. "email" is such an entry for Russian and Vietnamese.
                EXPECT_NE(text, sample(*english, key)) << "left untranslated";
            }
        }
    }
}

// No stray blanks, tabs or non-breaking spaces, and letters in their composed form, so texts compare and wrap as
// typed.
TEST(CatalogueTranslationTest, TextsHoldNoStrayBlanksAndComposedLetters)
{
    // Labels that the orders list puts a time right behind.
    const QSet<QString> endInBlank{"ru/createTime", "ru/paidTime"};
    // English has no row and so is not examined here. Its own "Create time: " ends in a blank, as
    // the Russian label may.
    for (const KeptInEnglish& row : keptInEnglish()) {
        SCOPED_TRACE(row.locale);
        const MessageLookup* catalogue = findExact(row.locale);
        ASSERT_NE(catalogue, nullptr);
        for (const MessageKey& key : messageKeys()) {
            SCOPED_TRACE(key.name.toStdString());
            const QString text = sample(*catalogue, key);
            // The marker arguments hold no blanks themselves, so a double one must come from the
            // template, including one formed around an argument.
            EXPECT_FALSE(text.contains(QLatin1String("  ")));
            EXPECT_FALSE(text.contains(u'\t'));
            EXPECT_FALSE(text.contains(QChar(0x00A0)));
            // The same letter can be stored in two ways: "й" is either the single code point
            // U+0439 or "и" followed by the combining breve U+0306. They look alike but compare as
            // different strings. A text that normalising to form C would change is therefore
            // refused. Russian and Vietnamese, with their many marked letters, are where this
            // matters most.
            EXPECT_EQ(text, text.normalized(QString::NormalizationForm_C));
            // The Japanese unit that follows a count carries its own blank.
            if (QString::fromLatin1(row.locale) + u'/' + key.name != QLatin1String("ja/entries")) {
                // The exception covers the leading blank alone; the Japanese unit still goes
                // through the other checks.
                EXPECT_FALSE(text.startsWith(u' '));
            }
            // The names carry the locale, so the exception for "ru/createTime" does not extend to
            // the same key in Vietnamese. Being listed permits a blank at the end but does not
            // demand one.
            if (!endInBlank.contains(QString::fromLatin1(row.locale) + u'/' + key.name)) {
                EXPECT_FALSE(text.endsWith(u' '));
            }
        }
    }
}

// One message to look up and the complete text it must produce. The whole sentence is compared, so
// a changed word, sign or blank fails just as a misplaced argument does.
struct Filled {
    const char* locale;
    const char* key;
    // In the order of the key's parameters. Numbers are passed as text, so they appear exactly as
    // written here.
    QStringList args;
    QString expected;
};

// Fills real templates with real arguments, which shows what the marker comparison above cannot:
// that the finished sentence reads properly in its language. The Russian and Korean cases
// concentrate on wording that would otherwise have to change with the number or the noun put into
// it.
TEST(CatalogueTranslationTest, TemplatesPutTheArgumentsInPlace)
{
    // Some cases are there for their edges. "1500" comes out without a thousands separator, as in
    // "Осталось 1500". An empty argument to "refreshFailed" leaves the text ending in its colon
    // and blank. "invalidPolicy" is kept in English in Korean and Russian, yet its argument is
    // still filled in. "invalidProxy" is translated in Russian although Korean keeps it in
    // English. The seconds in "iHavePaidCountdown" remain a Latin "s" in all three languages,
    // while "pleaseWaitSeconds" uses the local unit.
    const QList<Filled> cases{
        {"ko", "retryWithCount", {"2", "3"}, "재시도 (2/3)"},
        {"ko",
         "getSubscribeFailedWithLocalUpdateFailed",
         {"A", "B"},
         "구독 정보 가져오기 실패: A. 로컬 프로필 업데이트도 실패: B"},
        {"ko", "requestFailedRetries", {"3"}, "요청 실패, 3회 재시도했습니다"},
        {"ko",
         "updateApiNoDownloadLink",
         {"Windows"},
         "업데이트 API가 Windows 플랫폼의 다운로드 링크를 제공하지 않습니다"},
        {"ko", "invalidPolicy", {"X"}, "X is an invalid policy"},
        // The particle is written in both forms, whatever the argument ends with.
        {"ko", "emptyTip", {"포트"}, "포트은(는) 비워둘 수 없습니다"},
        {"ko", "pleaseWaitSeconds", {"1500"}, "1500초 후에 다시 새로고침하세요"},
        {"ko", "iHavePaidCountdown", {"5"}, "결제 완료 (5s)"},
        {"ru", "retryWithCount", {"2", "3"}, "Повторить (2/3)"},
        {"ru",
         "getSubscribeFailedWithLocalUpdateFailed",
         {"A", "B"},
         "Не удалось получить информацию о подписке: A. Локальное обновление профиля также не удалось: B"},
        {"ru", "invalidPolicy", {"X"}, "X is an invalid policy"},
        {"ru", "invalidProxy", {"X"}, "«X» — недопустимый прокси"},
        {"ru", "iHavePaidCountdown", {"5"}, "Я оплатил (5s)"},
        {"ru", "planStockRemaining", {"1500"}, "Осталось 1500"},
        {"ru", "refreshFailed", {""}, "Обновление не удалось: "},
        {"ru",
         "updateApiNoDownloadLink",
         {"Windows"},
         "API обновления не предоставил ссылку для загрузки для платформы Windows"},
        // A number stands before an abbreviated unit or after a colon, so the text reads right for any number.
        {"ru", "daysAgo", {"1"}, "1 дн. назад"},
        {"ru", "daysAgo", {"21"}, "21 дн. назад"},
        {"ru", "minutesAgo", {"2"}, "2 мин назад"},
        {"ru", "yearsAgo", {"5"}, "5 г. назад"},
        {"ru", "requestFailedRetries", {"3"}, "Запрос не выполнен, повторных попыток: 3"},
        {"ru", "selectedCountTitle", {"1"}, "Выбрано: 1"},
        {"ru", "remainingDaysPrefix", {"5"}, "Ещё 5 дн."},
        {"ru", "pleaseWaitSeconds", {"11"}, "Подождите 11 с перед обновлением"},
        // A label stays in the nominative inside quotes, whatever its gender.
        {"ru", "emptyTip", {"Порт"}, "Поле «Порт» не может быть пустым"},
        {"ru", "details", {"Соединение"}, "Соединение: подробности"},
        {"vi", "retryWithCount", {"2", "3"}, "Thử lại (2/3)"},
        {"vi",
         "getSubscribeFailedWithLocalUpdateFailed",
         {"A", "B"},
         "Lấy thông tin đăng ký thất bại: A, cập nhật cấu hình cục bộ cũng thất bại: B"},
        {"vi", "requestFailedRetries", {"3"}, "Yêu cầu thất bại, đã thử lại 3 lần"},
        {"vi",
         "updateApiNoDownloadLink",
         {"Windows"},
         "API cập nhật không cung cấp liên kết tải xuống cho nền tảng Windows"},
        {"vi", "invalidSubRule", {"X"}, "X is an invalid SUB_RULE"},
        {"vi", "iHavePaidCountdown", {"5"}, "Tôi đã thanh toán (5s)"},
        {"vi", "planStockRemaining", {"1200"}, "Còn lại 1200"},
    };
    for (const Filled& c : cases) {
        // Names the locale and the key in a failure, since several rows share a key and differ
        // only in the language.
        SCOPED_TRACE(std::string(c.locale) + "/" + c.key);
        const MessageLookup* catalogue = findExact(c.locale);
        ASSERT_NE(catalogue, nullptr);
        // The lookup yields an optional, and an empty one never equals a string. A key that is not
        // found is thus reported as a mismatch and needs no check of its own.
        EXPECT_EQ(catalogue->message(c.key, c.args), c.expected);
    }
}

// Guards the layout of a message that spans several lines, which a translator can easily upset by
// joining or dropping one. The wording is left open; what counts is the number of lines, the
// application's name in the third and a blank fourth line.
TEST(CatalogueTranslationTest, TheLocationGuideKeepsItsFiveLines)
{
    for (const char* locale : {"ko", "ru", "vi"}) {
        SCOPED_TRACE(locale);
        const MessageLookup* catalogue = findExact(locale);
        ASSERT_NE(catalogue, nullptr);
        // Splitting keeps empty parts, so the blank line counts as one of the five. If the message
        // is missing, the empty fallback splits into a single part and the size check reports it.
        const QStringList lines = catalogue->message("locationPermissionGuide", {"Korvel"}).value_or("").split(u'\n');
        // This has to stop the test, because the lines below are read by index and a shorter list
        // has no such entries.
        ASSERT_EQ(lines.size(), 5);
        EXPECT_TRUE(lines[2].contains(QLatin1String("Korvel")));
        EXPECT_TRUE(lines[3].isEmpty());
    }
}

// A system locale with a region reaches its language's catalogue, and the getters answer from it.
TEST(CatalogueTranslationTest, ARegionalLocaleReachesItsLanguagesCatalogue)
{
    // The last two members are the texts expected from the getters once the locale is loaded.
    struct Case {
        const char* language;
        const char* country;
        const char* settings;
        // Identical in every row, because a language is listed under its own name whichever
        // catalogue answers.
        const char* koreanName;
    };
    const Case cases[] = {
        {"ko", "KR", "설정", "한국어"},
        {"ru", "RU", "Настройки", "한국어"},
        {"vi", "VN", "Cài đặt", "한국어"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The parts are given as language, script and country, so the empty middle one is the
        // script. "ko" with "KR" has no catalogue of its own name and must end up at the one for
        // "ko".
        const AppLocalizations& texts = AppLocalizations::load({c.language, std::nullopt, QString(c.country)});
        // This is the check that tells the catalogues apart: each language has a different word
        // for it, and falling back to English would match none of them.
        EXPECT_EQ(texts.settings(), c.settings);
        EXPECT_EQ(texts.ko(), c.koreanName);
        // Takes the last five characters, "(1/3)", which are the same in all three languages; the
        // word in front is translated. It shows that arguments also arrive through a getter and
        // not just through a direct lookup in the catalogue.
        EXPECT_EQ(texts.retryWithCount(1, 3).right(5), "(1/3)");
    }
    // The loads above change the locale of the whole process, so English is restored for whatever
    // runs next.
    AppLocalizations::load({"en", std::nullopt, std::nullopt});
}

} // namespace
} // namespace korvel::l10n
