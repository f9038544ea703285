// Status messages in the running client: a start that fails on a taken port says which port and where to change
// it; a message never takes a click meant for the page beneath it; an error looks like one.

#include "demo_fixture.h"
#include "navigation/status_manager.h"
#include "pages/dashboard/connect_button.h"
#include "pages/dashboard/connect_controller.h"
#include "pages/dashboard/dashboard_view.h"
#include "pages/home/tools_view.h"
#include "providers/setting_providers.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace korvel::demo {
namespace {

using testing::start;

class StatusFlowsTest : public DemoEndToEndTest {
protected:
    navigation::StatusManager& messages() const { return client->shell()->statusManager(); }

    // The card's body colour, away from its text, icon and rounded corners.
    QColor cardColour() const
    {
        QWidget* card = messages().card();
        return card->grab().toImage().pixelColor(card->width() / 2, 6);
    }
};

TEST_F(StatusFlowsTest, ATakenMixedPortSaysWhichPortAndWhereToChangeIt)
{
    signedIn();
    QTcpServer squatter;
    const int port = container().read(providers::patchClashConfigProvider).mixedPort;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    ASSERT_NE(connectButton(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return connectState()->enabled(); }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(pressConnect());

    const QString expected = texts().proxyPortInUse(port);
    EXPECT_TRUE(expected.contains(QString::number(port)));
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<CommonMessage> shown = messages().shown();
            return shown && shown->text == expected;
        },
        kWaitMs));
    EXPECT_EQ(messages().shownTone(), app::MessageTone::error);
    EXPECT_EQ(cardColour(), ui::Theme::of(messages().card()).errorContainer());
    EXPECT_FALSE(container().read(providers::isStartProvider));
    EXPECT_FALSE(systemProxyPort().has_value());
}

TEST_F(StatusFlowsTest, AMessageLetsAClickThroughToTheButtonBeneathIt)
{
    signedIn();
    // Nothing stands over the pages but the message.
    ASSERT_NO_FATAL_FAILURE(closeStartUpPopUps());
    window()->resize(420, 800);
    ASSERT_TRUE(waitUntil([&] { return window()->width() == 420; }, kWaitMs));
    // The settings pages as a user reaches them: a row of the tools, then, for network and DNS, the advanced
    // configuration's row.
    const struct {
        const char* name;
        home::ToolsEntry entry;
        QString row;
    } pages[] = {{"network", home::ToolsEntry::advancedConfig, texts().network()},
                 {"application", home::ToolsEntry::application, {}},
                 {"basic configuration", home::ToolsEntry::basicConfig, {}},
                 {"advanced configuration", home::ToolsEntry::advancedConfig, {}},
                 {"DNS", home::ToolsEntry::advancedConfig, QStringLiteral("DNS")}};
    navigation::Navigator& root = client->shell()->navigator();
    const navigation::Route* first = root.routes().front();
    // The first settings page whose first row has a button the card lies over.
    QAbstractButton* beneath = nullptr;
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        widgets::ListItem* entry = toolsRow(page.entry);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(openFromRow(entry), nullptr);
        if (!page.row.isEmpty()) {
            widgets::ListItem* row = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (row = rowTitled(window(), page.row)) != nullptr; }, kWaitMs));
            ASSERT_NE(openFromRow(row), nullptr);
        }
        QCoreApplication::processEvents();
        messages().message(QStringLiteral("Saved"));
        QWidget* card = messages().card();
        ASSERT_NE(card, nullptr);
        const QRect over(card->mapTo(window(), QPoint(0, 0)), card->size());
        for (QAbstractButton* button : window()->findChildren<QAbstractButton*>()) {
            const QPoint centre = button->mapTo(window(), button->rect().center());
            if (button->isVisible() && button->isEnabled() && button != messages().actionButton()
                && over.contains(centre)) {
                beneath = button;
                break;
            }
        }
        if (beneath) {
            break;
        }
        messages().cancel(messages().shown()->id);
        root.popUntil([first](const navigation::Route& route) { return &route == first; });
    }
    ASSERT_NE(beneath, nullptr);
    ASSERT_TRUE(messages().card()->isVisible());
    QSignalSpy clicked(beneath, &QAbstractButton::clicked);
    // Through the window, as the platform delivers a user's click: the widget under the point takes it.
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, beneath->mapTo(window(), beneath->rect().center()));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(StatusFlowsTest, AnErrorStandsOnTheErrorContainerAndASuccessDoesNot)
{
    signedIn();
    messages().message(QStringLiteral("Saved"));
    const QColor success = cardColour();
    QWidget* icon = messages().errorIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    messages().cancel(messages().shown()->id);
    messages().message(QStringLiteral("Could not save"), std::nullopt, app::MessageTone::error);
    const ui::Theme& theme = ui::Theme::of(messages().card());
    EXPECT_EQ(cardColour(), theme.errorContainer());
    EXPECT_NE(cardColour(), success);
    EXPECT_EQ(success, theme.inverseSurface());
    EXPECT_TRUE(icon->isVisible());
}

} // namespace
} // namespace korvel::demo
