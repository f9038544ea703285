/*
 * Checks the login page's toolbar at two levels: the controller, which reads and writes the
 * language and theme settings in a state container, and the widget, whose customer service button
 * depends on the remote configuration. The settings tests write through the controller and read
 * the container back, or the other way round. The last test puts the toolbar on a page of a real
 * navigator, because the chat view opens there as a side sheet.
 */
#include "pages/account/login_toolbar.h"

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/sheets.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::account {
namespace {

// Returns a list instead of a single value, so that two entries marked at once, or none, would
// also fail the comparison.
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
    // "system" is not stored as a locale of its own; choosing it leaves the setting unset.
    EXPECT_FALSE(container.read(providers::appSettingProvider).locale);

    controller.chooseLocale(QStringLiteral("zh_TW"));
    EXPECT_EQ(container.read(providers::appSettingProvider).locale, QStringLiteral("zh_TW"));
    EXPECT_EQ(selected(controller.localeEntries()), QStringList{"zh_TW"});
    EXPECT_EQ(controller.currentLocaleLabel(), QStringLiteral("中文繁体"));

    AppSettingProps props = container.read(providers::appSettingProvider);
    // Written straight into the container with a hyphen. The entry is named "zh_CN", so the match
    // has to accept both separators.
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
    // The setting made first must survive the second write, since both values live in the same
    // state object.
    EXPECT_EQ(container.read(providers::themeSettingProvider).themeMode, AppThemeMode::dark);
    // A lower bound: each of the two writes has to be announced, but extra signals do no harm.
    EXPECT_GE(changes, 2);
}

TEST(LoginToolbar, CustomerServiceShowsWhenAConfigurationNamesIt)
{
    state::Container container;
    bool named = false;
    LoginToolbarController controller(&container, [&] { return named; });
    LoginPageToolbar toolbar(&controller, true);
    // Qt reports a child of a hidden parent as not visible, so without this the later check for a
    // visible button could not pass.
    toolbar.show();
    EXPECT_FALSE(toolbar.customerServiceButton()->isVisible());
    named = true;
    // The callback is just a question the controller asks; a changed answer shows up once the
    // controller is told about it.
    controller.remoteConfigChanged();
    EXPECT_TRUE(toolbar.customerServiceButton()->isVisible());
    EXPECT_EQ(toolbar.languageButton()->text(), QString());
}

// The toolbar on a page of a real navigator in a wide window.
class ToolbarPage : public navigation::Route {
public:
    explicit ToolbarPage(LoginToolbarController* controller) : _controller(controller) {}
    // Null until the navigator has the page build its widget, so a test must wait before using it.
    LoginPageToolbar* toolbar = nullptr;

protected:
    QWidget* createWidget(QWidget* host) override
    {
        auto* page = new QWidget(host);
        toolbar = new LoginPageToolbar(_controller, true, page);
        return page;
    }

private:
    LoginToolbarController* _controller;
};

TEST(LoginToolbar, CustomerServiceOpensTheChatViewInASideSheetOrShowsTheMessage)
{
    state::Container container;
    std::optional<RemoteConfig> config;
    LoginToolbarController controller(&container, [&] { return config.has_value(); });
    ManualClock clock;
    QWidget window;
    navigation::Navigator root(&window, clock);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&root);
    window.resize(1000, 700);
    auto* page = new ToolbarPage(&controller);
    korvel::testing::start(root.push(page));
    window.show();
    // Waits for the page's widget and for the layout, because the sheet's width is measured
    // against a window of 1000 by 700.
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return page->toolbar && root.size() == QSize(1000, 700); }));
    LoginPageToolbar* toolbar = page->toolbar;
    QStringList messages;
    QStringList built;
    // These hooks replace the toolbar's own sources and effects, so the test needs no real chat
    // view and can record the messages.
    toolbar->remoteConfig = [&] { return config; };
    toolbar->showMessage = [&](const QString& text) { messages << text; };
    toolbar->buildCustomerServiceView = [&](QWidget* parent) {
        built << QStringLiteral("chat");
        auto* view = new QLabel(QStringLiteral("chat"), parent);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return view;
    };

    // A configuration without a usable value: the launcher's message, no sheet.
    config = RemoteConfig{};
    toolbar->customerServiceButton()->click();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(built.isEmpty());
    EXPECT_EQ(root.currentRoute(), page);

    // A Crisp site: the chat view in a side sheet at most 450 wide, not the browser.
    config->customerServiceEndpoint = QStringLiteral("site-id");
    toolbar->customerServiceButton()->click();
    auto* sheet = qobject_cast<navigation::SideSheetRoute*>(root.currentRoute());
    ASSERT_TRUE(sheet);
    // Moves the clock past the entry animation, so that the width is read at its final value.
    clock.advance(navigation::SideSheetRoute::kEnterMs);
    ASSERT_TRUE(sheet->content());
    EXPECT_EQ(sheet->content()->width(), LoginPageToolbar::kCustomerServiceSheetMaxWidth);
    EXPECT_EQ(LoginPageToolbar::kCustomerServiceSheetMaxWidth, 450);
    EXPECT_EQ(built, QStringList{QStringLiteral("chat")});
    // Still the one message from the empty configuration; opening the sheet adds none.
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
} // namespace korvel::account
