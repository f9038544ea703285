#include "pages/account/login_toolbar.h"

#include "l10n/app_localizations.h"
#include "providers/setting_providers.h"
#include "state/container.h"

#include <gtest/gtest.h>

#include <QToolButton>

namespace korvel::account {
namespace {

QStringList selected(const QList<LocaleEntry>& entries)
{
    QStringList out;
    for (const LocaleEntry& e : entries) {
        if (e.selected) {
            out << e.value;
        }
    }
    return out;
}

TEST(LoginToolbar, LanguageFollowsTheStoredLocale)
{
    state::Container container;
    LoginToolbarController controller(&container, {});
    const QList<LocaleEntry> entries = controller.localeEntries();
    ASSERT_EQ(entries.size(), 8);
    EXPECT_EQ(entries.first().label, l10n::currentAppLocalizations().defaultText());
    EXPECT_EQ(selected(entries), QStringList{"system"});
    EXPECT_TRUE(controller.currentLocaleLabel().isEmpty());

    controller.chooseLocale(QStringLiteral("system"));
    EXPECT_FALSE(container.read(providers::appSettingProvider).locale);

    controller.chooseLocale(QStringLiteral("zh_TW"));
    EXPECT_EQ(container.read(providers::appSettingProvider).locale, QStringLiteral("zh_TW"));
    EXPECT_EQ(selected(controller.localeEntries()), QStringList{"zh_TW"});
    EXPECT_EQ(controller.currentLocaleLabel(), QStringLiteral("中文繁体"));

    AppSettingProps props = container.read(providers::appSettingProvider);
    props.locale = QStringLiteral("zh-CN");
    container.notifier(providers::appSettingProvider).setState(props);
    EXPECT_EQ(selected(controller.localeEntries()), QStringList{"zh_CN"});
}

TEST(LoginToolbar, ThemeModeAndPureBlackChangeOnlyTheirOwnValue)
{
    state::Container container;
    LoginToolbarController controller(&container, {});
    int changes = 0;
    QObject::connect(&controller, &LoginToolbarController::changed, [&] { ++changes; });
    controller.chooseThemeMode(AppThemeMode::dark);
    EXPECT_EQ(container.read(providers::themeSettingProvider).themeMode, AppThemeMode::dark);
    controller.setPureBlack(true);
    EXPECT_TRUE(container.read(providers::themeSettingProvider).pureBlack);
    EXPECT_EQ(container.read(providers::themeSettingProvider).themeMode, AppThemeMode::dark);
    EXPECT_GE(changes, 2);
}

TEST(LoginToolbar, CustomerServiceShowsWhenAConfigurationNamesIt)
{
    state::Container container;
    bool named = false;
    LoginToolbarController controller(&container, [&] { return named; });
    LoginPageToolbar toolbar(&controller, true);
    toolbar.show();
    EXPECT_FALSE(toolbar.customerServiceButton()->isVisible());
    named = true;
    controller.remoteConfigChanged();
    EXPECT_TRUE(toolbar.customerServiceButton()->isVisible());
    EXPECT_EQ(toolbar.languageButton()->text(), QString());
}

} // namespace
} // namespace korvel::account
