// Settings changed in the running client, typed and pressed as a user does: every settings page reached from the
// tools; a chain proxy added, listed and put in use (the configuration written for the core then dials its nodes
// through it); a routing rule added through the rule dialog and listed; a theme colour chosen from the palette.

#include "demo_fixture.h"

#include "pages/home/tools_view.h"
#include "pages/settings/added_rules_view.h"
#include "pages/settings/landing_proxy_view.h"
#include "pages/settings/rule_dialog.h"
#include "pages/settings/theme_view.h"
#include "providers/database_providers.h"
#include "providers/setting_providers.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "widgets/card.h"
#include "widgets/palette_picker.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace korvel::demo {
namespace {

class SettingsFlowsTest : public DemoEndToEndTest {
protected:
    template <typename T>
    T* shown() const
    {
        return shownInTime<T>(window());
    }
};

// Each settings page opens by pressing rows, in the narrow layout (pages growing out of their rows over the account
// tab's tools) and the wide one (side sheets over the rail's tools): its tools row, and for network and DNS the
// advanced configuration's row after it. Each shows its title.
TEST_F(SettingsFlowsTest, EverySettingsPageOpensFromTheTools)
{
    signedIn();
    ASSERT_NO_FATAL_FAILURE(closeStartUpPopUps());
    const struct {
        home::ToolsEntry entry;
        QString row;
        QString title;
    } pages[] = {{home::ToolsEntry::basicConfig, {}, texts().basicConfig()},
                 {home::ToolsEntry::advancedConfig, {}, texts().advancedConfig()},
                 {home::ToolsEntry::advancedConfig, texts().network(), texts().network()},
                 {home::ToolsEntry::advancedConfig, QStringLiteral("DNS"), QStringLiteral("DNS")},
                 {home::ToolsEntry::advancedConfig, texts().addedRules(), texts().addedRules()},
                 {home::ToolsEntry::application, {}, texts().application()}};
    navigation::Navigator& root = client->shell()->navigator();
    const navigation::Route* first = root.routes().front();
    for (const int width : {420, 1280}) {
        window()->resize(width, 800);
        ASSERT_TRUE(waitUntil([&] { return window()->width() == width; }, kWaitMs));
        for (const auto& page : pages) {
            SCOPED_TRACE(std::to_string(width) + " " + page.title.toStdString());
            widgets::ListItem* entry = toolsRow(page.entry);
            ASSERT_NE(entry, nullptr);
            navigation::Route* opened = openFromRow(entry);
            ASSERT_NE(opened, nullptr);
            if (!page.row.isEmpty()) {
                widgets::ListItem* row = nullptr;
                ASSERT_TRUE(
                    waitUntil([&] { return (row = rowTitled(opened->widget(), page.row)) != nullptr; }, kWaitMs));
                opened = openFromRow(row);
                ASSERT_NE(opened, nullptr);
            }
            EXPECT_TRUE(waitUntil([&] { return showsText(opened->widget(), page.title); }, kWaitMs));
            root.popUntil([first](const navigation::Route& route) { return &route == first; });
            ASSERT_TRUE(waitUntil([&] { return root.currentRoute() == first; }, kWaitMs));
        }
    }
}

// Add on the chain-proxy page opens the form; the typed server, port and name are saved and listed, not yet in
// use. Enable puts it in use: the card says so and the configuration written for the core gains each node's twin
// that dials through it.
TEST_F(SettingsFlowsTest, AChainProxyAddedByTypingIsListedAndPutInUse)
{
    signedIn();
    // The chain-proxy tile of the dashboard's feature sheet opens the page.
    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::dashboard));
    QAbstractButton* feature = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QAbstractButton* button : window()->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->accessibleName() == texts().feature()) {
                    feature = button;
                }
            }
            return feature != nullptr;
        },
        kWaitMs));
    QTest::mouseClick(feature, Qt::LeftButton);
    widgets::CommonCard* tile = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (widgets::InfoHeader* header : window()->findChildren<widgets::InfoHeader*>()) {
                // The header's label is cut with an ellipsis when narrow, its whole text then its tooltip.
                const QLabel* label = header->label();
                if (header->isVisible()
                    && (label->text() == texts().landingProxy() || label->toolTip() == texts().landingProxy())) {
                    for (QWidget* up = header->parentWidget(); up && !tile; up = up->parentWidget()) {
                        tile = qobject_cast<widgets::CommonCard*>(up);
                    }
                }
            }
            return tile != nullptr;
        },
        kWaitMs));
    QTest::mouseClick(tile, Qt::LeftButton);
    auto* view = shown<settings::LandingProxyView>();
    ASSERT_NE(view, nullptr);
    ui::Button* add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = view->addButton()) && add->isVisible(); }, kWaitMs));
    QTest::mouseClick(add, Qt::LeftButton);

    auto* form = shown<settings::LandingProxyEditPage>();
    ASSERT_NE(form, nullptr);
    const QString label = QStringLiteral("Office exit");
    retype(form->labelField()->lineEdit(), label);
    retype(form->ipField()->lineEdit(), QStringLiteral("127.0.0.1"));
    retype(form->portField()->lineEdit(), QString::number(freePort()));
    QPushButton* save = form->saveButton();
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([this] { return visibleChild<settings::LandingProxyEditPage>(window()) == nullptr; }, kWaitMs));

    // Listed by its name, not in use.
    settings::LandingProxyCard* card = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            card = nullptr;
            for (settings::LandingProxyCard* candidate : view->cards()) {
                if (candidate->isVisible() && showsText(candidate, label)) {
                    card = candidate;
                }
            }
            return card != nullptr;
        },
        kWaitMs));
    EXPECT_EQ(card->inUseBadge(), nullptr);

    QPushButton* enable = card->toggleButton();
    ASSERT_EQ(enable->text(), texts().landingProxyEnable());
    QTest::mouseClick(enable, Qt::LeftButton);
    // The card in use now offers Disable.
    const settings::LandingProxyCard* inUse = nullptr;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const settings::LandingProxyCard* shownCard : view->cards()) {
                if (shownCard->inUseBadge() && shownCard->inUseBadge()->isVisible()) {
                    inUse = shownCard;
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
    ASSERT_NE(inUse, nullptr);
    EXPECT_TRUE(inUse->toggleButton()->isVisible());
    EXPECT_EQ(inUse->toggleButton()->text(), texts().landingProxyDisable());
    // The configuration written for the core dials each node through it.
    const auto coreConfig = [this] {
        QFile file(application().paths().configFilePath());
        return file.open(QIODevice::ReadOnly) ? storage::decodeConfigFile(file.readAll()) : QString();
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString written = coreConfig();
            return written.contains(label) && written.contains(QStringLiteral("dialer-proxy"));
        },
        kWaitMs));
}

// The added-rules page's Add opens the rule dialog; the typed domain is stored and listed on the page.
TEST_F(SettingsFlowsTest, ARuleAddedThroughTheDialogIsListed)
{
    signedIn();
    ASSERT_NO_FATAL_FAILURE(openSettingsPage(texts().advancedConfig()));
    widgets::ListItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = rowTitled(window(), texts().addedRules())) != nullptr; }, kWaitMs));
    QTest::mouseClick(row, Qt::LeftButton);
    auto* rules = shown<settings::AddedRulesView>();
    ASSERT_NE(rules, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rules->emptyView() && rules->emptyView()->isVisible(); }, kWaitMs));
    ui::Button* add = rules->addButton();
    ASSERT_TRUE(add && add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton);
    const QPointer<settings::RuleDialog> dialog = shown<settings::RuleDialog>();
    ASSERT_NE(dialog, nullptr);
    const QString domain = QStringLiteral("intranet.korvel.test");
    retype(dialog->contentField()->lineEdit(), domain);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }, kWaitMs));

    EXPECT_TRUE(waitUntil(
        [&] {
            for (const settings::AddedRulesView::RowTexts& row : rules->rowTexts()) {
                if (row.content && row.content->isVisible() && row.content->text() == domain) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
    const QList<Rule> stored = container().read(providers::globalRulesProvider).valueOrNull().value_or(QList<Rule>());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().content, domain);
    EXPECT_EQ(rules->emptyView(), nullptr);
}

// A palette colour pressed on the theme page becomes the seed: stored, and the window's primary colour follows it.
TEST_F(SettingsFlowsTest, AThemeColourChosenFromThePaletteIsTheWindowsSeed)
{
    signedIn();
    widgets::ListItem* row = toolsRow(home::ToolsEntry::theme);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    settings::ThemeView* view = shown<settings::ThemeView>();
    ASSERT_NE(view, nullptr);
    const QColor before = ui::Theme::app().primary();
    const qint64 green = 0xFFABD397;
    ASSERT_NE(container().read(providers::themeSettingProvider).primaryColor, std::optional<qint64>(green));

    widgets::ColorSchemeBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = view->colorBox(green)) && box->isVisible(); }, kWaitMs));
    QTest::mouseClick(box->card(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return container().read(providers::themeSettingProvider).primaryColor == std::optional<qint64>(green); },
        kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return ui::Theme::app().primary() != before; }, kWaitMs));
}

} // namespace
} // namespace korvel::demo
