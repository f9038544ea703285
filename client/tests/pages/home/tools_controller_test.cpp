// The tools view's state: the language choice (a dismissed dialog changes nothing), the language names, and the
// developer-mode switch reaching the view at once.

#include "pages/home/tools_controller.h"

#include "l10n/app_localizations.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "state/container.h"

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

class ToolsControllerTest : public ::testing::Test {
protected:
    ToolsControllerTest() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

    void setLocale(std::optional<QString> tag)
    {
        AppSettingProps settings = container.read(providers::appSettingProvider);
        settings.locale = std::move(tag);
        container.notifier(providers::appSettingProvider).setState(settings);
    }

    // No pages: the More selection is empty.
    state::Container container{QList<state::Override>{providers::navigationItemsSourceProvider.overrideWithValue(
        providers::NavigationItemsSource([](bool, bool, bool) { return QList<NavigationItem>{}; }))}};
};

TEST_F(ToolsControllerTest, ChoosingALanguageStoresItsTagAndADismissalChangesNothing)
{
    ToolsController tools(container);
    const QList<std::optional<QString>>& tags = toolsLocaleTags();
    ASSERT_EQ(tags.size(), 8);

    tools.chooseLocale(static_cast<int>(tags.indexOf(QStringLiteral("zh_CN"))));
    EXPECT_EQ(tools.locale(), QStringLiteral("zh_CN"));
    EXPECT_EQ(tools.localeIndex(), 6);

    tools.chooseLocale(std::nullopt);
    EXPECT_EQ(tools.locale(), QStringLiteral("zh_CN"));

    tools.chooseLocale(0);
    EXPECT_FALSE(tools.locale());
    EXPECT_EQ(tools.localeIndex(), 0);

    tools.chooseLocale(99);
    EXPECT_FALSE(tools.locale());
}

TEST_F(ToolsControllerTest, AnUnknownStoredTagCountsAsTheDefault)
{
    setLocale(QStringLiteral("xx"));
    ToolsController tools(container);
    EXPECT_EQ(tools.localeIndex(), 0);
}

TEST_F(ToolsControllerTest, LanguageNames)
{
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    EXPECT_EQ(toolsLocaleLabel(std::nullopt, texts), texts.defaultText());
    EXPECT_EQ(toolsLocaleLabel(QStringLiteral("ja"), texts), QStringLiteral("日本語"));
    EXPECT_EQ(toolsLocaleLabel(QStringLiteral("zh_CN"), texts), texts.byKey(QStringLiteral("zh_CN")));
}

TEST_F(ToolsControllerTest, TheDeveloperSwitchIsToldAtOnce)
{
    ToolsController tools(container);
    int changes = 0;
    QObject::connect(&tools, &ToolsController::changed, [&] { ++changes; });
    AppSettingProps settings = container.read(providers::appSettingProvider);
    settings.developerMode = true;
    container.notifier(providers::appSettingProvider).setState(settings);
    EXPECT_TRUE(tools.developerMode());
    EXPECT_GE(changes, 1);
}

} // namespace
} // namespace korvel::home
