// The Chinese and Japanese catalogues through AppLocalizations: a locale change switches the texts at once, and the
// templates, language names and labels read as those languages write them.

#include "l10n/app_localizations.h"
#include "l10n/messages_all.h"

#include <gtest/gtest.h>

namespace korvel::l10n {
namespace {

// Builds the parts from language and country alone; the field between them stays unset. Without a
// country the name is the bare language, which is enough for "ja" and "en" but not for "zh".
utils::LocaleParts locale(const char* language, std::optional<QString> country = std::nullopt)
{
    return {language, std::nullopt, country};
}

TEST(TranslatedCataloguesTest, SwitchingTheLocaleSwitchesTheTextsOfAnInstanceAlreadyHeld)
{
    // The reference is taken once, under English, and read again after each later load. It can
    // follow the locale only if a text is resolved when its accessor is called, not when the
    // instance is obtained.
    const AppLocalizations& held = AppLocalizations::load(locale("en"));
    struct Step {
        utils::LocaleParts locale;
        const char* settings;
        const char* retry;
    };
    // The order matters. Simplified Chinese comes back after three other locales, which would
    // expose a text kept from an earlier step, and the bare "zh" follows it directly, so leftover
    // Chinese texts would show up where English is expected.
    const Step steps[] = {
        {locale("zh", "CN"), "设置", "重试 (1/3)"},
        {locale("ja"), "設定", "再試行 (1/3)"},
        {locale("zh", "TW"), "設置", "重試 (1/3)"},
        {locale("en", "US"), "Settings", "Retry (1/3)"},
        {locale("zh", "CN"), "设置", "重试 (1/3)"},
        // Chinese without a region names no catalogue: English throughout.
        {locale("zh"), "Settings", "Retry (1/3)"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.settings);
        const AppLocalizations& loaded = AppLocalizations::load(s.locale);
        // The held and the freshly loaded instance have to agree, whichever of them a caller kept.
        EXPECT_EQ(held.settings(), s.settings);
        EXPECT_EQ(loaded.settings(), s.settings);
        EXPECT_EQ(held.retryWithCount(1, 3), s.retry);
    }
}

TEST(TranslatedCataloguesTest, ArgumentMessagesPlaceTheirValues)
{
    // A locale is loaded before current() is dereferenced. The same reference then serves all
    // three languages below, because a load changes what its accessors return.
    AppLocalizations::load(locale("zh", "CN"));
    const AppLocalizations& l = *AppLocalizations::current();
    EXPECT_EQ(l.requestFailedRetries(), "请求失败，已重试3次");
    EXPECT_EQ(l.updateApiNoDownloadLink(), "更新接口未提供Windows平台的下载链接");
    EXPECT_EQ(l.pleaseWaitSeconds(10), "请稍候 10 秒后再刷新");
    // The quotation marks belong to the template, not to the value: straight quotes here, corner
    // brackets in the traditional text further down, around the same "US 1".
    EXPECT_EQ(l.landingProxyDeleteConfirm("US 1"), "确定要删除 \"US 1\" 吗？");
    // Two values in one sentence: A has to land in the first gap and B in the second, so swapped
    // arguments would be noticed.
    EXPECT_EQ(l.getSubscribeFailedWithLocalUpdateFailed("A", "B"), "获取节点信息失败: A，本地配置更新也失败: B");
    EXPECT_EQ(l.details("订单"), "订单详情");

    AppLocalizations::load(locale("zh", "TW"));
    EXPECT_EQ(l.requestFailedRetries(), "請求失敗，已重試3次");
    EXPECT_EQ(l.updateApiNoDownloadLink(), "更新接口未提供Windows平台的下載鏈接");
    EXPECT_EQ(l.retryWithCount(2, 5), "重試 (2/5)");
    EXPECT_EQ(l.yearsAgo(3), "3 年前");
    EXPECT_EQ(l.daysAgo(2), "2 天前");
    EXPECT_EQ(l.details("訂單"), "訂單詳情");
    EXPECT_EQ(l.pleaseWaitSeconds(10), "請稍候 10 秒後再刷新");
    EXPECT_EQ(l.landingProxyDeleteConfirm("US 1"), "確定要刪除「US 1」嗎？");

    AppLocalizations::load(locale("ja"));
    EXPECT_EQ(l.retryWithCount(2, 5), "再試行 (2/5)");
    EXPECT_EQ(l.getSubscribeFailedWithLocalUpdateFailed("A", "B"),
              "サブスクリプション情報の取得に失敗: A。ローカルプロファイルの更新も失敗: B");
    // This message reads in English under the Japanese locale as well; the value is still filled
    // in.
    EXPECT_EQ(l.invalidSubRule("X"), "X is an invalid SUB_RULE");
    EXPECT_EQ(l.daysAgo(3), "3 日前");
    EXPECT_EQ(l.pleaseWaitSeconds(10), "10秒待ってから更新してください");
    EXPECT_EQ(l.details("注文"), "注文詳細");
    // The number is written without a thousands separator: 1200 stays "1200".
    EXPECT_EQ(l.planStockRemaining(1200), "残り 1200");
    EXPECT_EQ(l.serverErrorWithStatus(502), "サーバーエラー (502)");
    EXPECT_EQ(l.requestFailedRetries(), "リクエスト失敗、3回再試行しました");
    EXPECT_EQ(l.updateApiNoDownloadLink(), "更新APIがWindowsプラットフォームのダウンロードリンクを提供していません");
}

TEST(TranslatedCataloguesTest, KeysWithoutAnAccessorAnswerThroughTheLookup)
{
    struct Case {
        const char* language;
        std::optional<QString> country;
        const char* invalidProxy;
        const char* guideFirstLine;
    };
    const Case cases[] = {
        {"zh", "CN", "X 是一个无效的代理", "1. 打开 系统设置 > 隐私与安全性"},
        {"zh", "TW", "X 是一個無效的代理", "1. 打開 系統設定 > 隱私與安全性"},
        {"ja", std::nullopt, "X は無効なプロキシです", "1. システム設定 > プライバシーとセキュリティを開く"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        AppLocalizations::load(locale(c.language, c.country));
        // The first argument is the English text that a failed lookup would return. It differs
        // from every expected value, so a missing key cannot pass unnoticed.
        EXPECT_EQ(lookupMessage("X is an invalid proxy", "invalidProxy", {"X"}), c.invalidProxy);
        // Three numbered lines, an empty line, the closing sentence; the value stands in the third line.
        const QStringList lines = lookupMessage("guide", "locationPermissionGuide", {"Korvel"}).split('\n');
        // split keeps empty parts, so three steps, the blank line and the closing sentence make 3
        // + 1 + 1 = 5. The assertion stops the test before the indexing below could run past the
        // end.
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines[0], c.guideFirstLine);
        EXPECT_TRUE(lines[2].contains(QLatin1String("Korvel")));
        EXPECT_TRUE(lines[3].isEmpty());
    }
}

TEST(TranslatedCataloguesTest, LanguageNamesAndLabelsThatCallersContinue)
{
    struct Case {
        const char* language;
        std::optional<QString> country;
        const char* simplified;
        const char* traditional;
        const char* createTime;
    };
    const Case cases[] = {
        {"zh", "CN", "中文简体", "中文繁体", "创建时间:"},
        {"zh", "TW", "中文简体", "中文繁體", "創建時間:"},
        {"ja", std::nullopt, "中文简体", "中文繁体", "作成日時:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const AppLocalizations& l = AppLocalizations::load(locale(c.language, c.country));
        // Language names do not simply follow the interface language: the simplified name is the
        // same in all three catalogues, while the traditional one is written differently under
        // zh_TW.
        EXPECT_EQ(l.byKey("zh_CN"), c.simplified);
        EXPECT_EQ(l.byKey("zh_TW"), c.traditional);
        EXPECT_EQ(l.byKey("en"), "English");
        EXPECT_EQ(l.ko(), "한국어");
        // The order list puts the time right after the label.
        EXPECT_EQ(l.createTime(), c.createTime);
        // The payment link follows after one blank that the caller adds.
        EXPECT_TRUE(l.openPaymentPageFailed().endsWith(':'));
        // Shown alone or followed by ": " and the failure, so none carries a separator of its own.
        for (const QString& text : {l.failedGetOrderInfo(), l.failedGetPaymentMethod(), l.checkOrderStatusFailed()}) {
            // Both colon forms are tested, since a Chinese or Japanese text could end in the
            // full-width one and the caller's ": " would then follow a second separator.
            EXPECT_FALSE(text.endsWith(':') || text.endsWith(u'：') || text.endsWith(' ')) << text.toStdString();
        }
    }
}

} // namespace
} // namespace korvel::l10n
