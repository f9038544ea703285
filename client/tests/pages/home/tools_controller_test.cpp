// The tools view's state: the language choice (a dismissed dialog changes nothing), the language names, and the
// developer-mode switch reaching the view at once; the view's rows of its entries.

#include "pages/home/tools_controller.h"
#include "pages/home/tools_view.h"

#include "l10n/app_localizations.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "widgets/list_item.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

class ToolsControllerTest : public ::testing::Test {
protected:
    // The returned texts are dropped here; the tests fetch them again through current(), which
    // they dereference without a check, so loading has to come first.
    ToolsControllerTest() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

    // Writes the tag past the controller, so that even one missing from its list can be stored.
    // The settings are read, changed and set as a whole, which keeps the other fields.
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
    // Entry 0 stands for the default and has no tag, and the other seven are languages. A changed
    // list also moves the index 6 expected for zh_CN below.
    ASSERT_EQ(tags.size(), 8);

    tools.chooseLocale(static_cast<int>(tags.indexOf(QStringLiteral("zh_CN"))));
    EXPECT_EQ(tools.locale(), QStringLiteral("zh_CN"));
    EXPECT_EQ(tools.localeIndex(), 6);

    // No index means the dialog was dismissed, which is not the same as index 0: that one is a
    // real choice and removes the stored tag.
    tools.chooseLocale(std::nullopt);
    EXPECT_EQ(tools.locale(), QStringLiteral("zh_CN"));

    tools.chooseLocale(0);
    EXPECT_FALSE(tools.locale());
    EXPECT_EQ(tools.localeIndex(), 0);

    // 99 lies outside 0 to 7 and is ignored. The locale is already empty at this point, so the
    // check shows that no tag gets stored.
    tools.chooseLocale(99);
    EXPECT_FALSE(tools.locale());
}

TEST_F(ToolsControllerTest, AnUnknownStoredTagCountsAsTheDefault)
{
    // Stored before the controller is built, so the controller meets the unknown tag from its
    // start.
    setLocale(QStringLiteral("xx"));
    ToolsController tools(container);
    EXPECT_EQ(tools.localeIndex(), 0);
}

TEST_F(ToolsControllerTest, LanguageNames)
{
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    EXPECT_EQ(toolsLocaleLabel(std::nullopt, texts), texts.defaultText());
    // Japanese is named in its own script even with English loaded, while the default entry and
    // zh_CN take their names from the loaded texts.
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
    // No events are processed between the change and the checks, so the signal has to arrive
    // within setState. How many signals one change sends is left open.
    EXPECT_GE(changes, 1);
}

// Each entry's row is the one that shows its title, top to bottom in the sections' order; an entry without its page
// has no row. Developer mode switched on brings its row in above About at once.
TEST_F(ToolsControllerTest, TheViewHandsOutTheRowOfEachEntry)
{
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    ToolsPages pages;
    const auto page = [](QWidget* parent) { return new QWidget(parent); };
    // One factory serves six entries, and the parent owns the plain widgets it makes. The loopback
    // page is left unset, which is why its row is missing below. The developer page is set, so
    // that row is held back only by the switch.
    pages.theme = pages.basicConfig = pages.advancedConfig = pages.application = pages.developer = pages.about = page;
    ToolsView view(container, nullptr, pages);
    view.resize(400, 1200);
    view.show();
    // A missing row or a title that is not a label gives an empty text, so the comparison fails
    // with a message instead of a crash.
    const auto titleOf = [&](ToolsEntry entry) {
        widgets::ListItem* row = view.entryRow(entry);
        const auto* label = row ? qobject_cast<QLabel*>(row->titleView()) : nullptr;
        return label ? label->text() : QString();
    };
    // Pending layout work has to run before a position means anything. The row must exist, as it
    // is dereferenced unchecked.
    const auto top = [&](ToolsEntry entry) {
        QApplication::processEvents();
        return view.entryRow(entry)->mapTo(&view, QPoint(0, 0)).y();
    };
    const struct {
        ToolsEntry entry;
        QString title;
    } shown[] = {{ToolsEntry::language, texts.language()},       {ToolsEntry::theme, texts.theme()},
                 {ToolsEntry::basicConfig, texts.basicConfig()}, {ToolsEntry::advancedConfig, texts.advancedConfig()},
                 {ToolsEntry::application, texts.application()}, {ToolsEntry::about, texts.about()}};
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        SCOPED_TRACE(shown[i].title.toStdString());
        EXPECT_EQ(titleOf(shown[i].entry), shown[i].title);
        // Each row is compared with the one before it, so the first has nothing to compare.
        if (i > 0) {
            EXPECT_LT(top(shown[i - 1].entry), top(shown[i].entry));
        }
    }
    EXPECT_EQ(view.entryRow(ToolsEntry::loopback), nullptr);
    EXPECT_EQ(view.entryRow(ToolsEntry::developer), nullptr);
    // The fixture's navigation source returns no items, so there is nothing to list under More.
    EXPECT_EQ(view.moreRow(PageLabel::connections), nullptr);

    AppSettingProps settings = container.read(providers::appSettingProvider);
    settings.developerMode = true;
    container.notifier(providers::appSettingProvider).setState(settings);
    // The title is read before any events are processed: the row has to be there as soon as the
    // setting is.
    EXPECT_EQ(titleOf(ToolsEntry::developer), texts.developerMode());
    EXPECT_LT(top(ToolsEntry::application), top(ToolsEntry::developer));
    EXPECT_LT(top(ToolsEntry::developer), top(ToolsEntry::about));
}

} // namespace
} // namespace korvel::home
