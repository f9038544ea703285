// The flows a user takes through the running client, each from the window they open: the node sheet, the pages a
// screen opens by name, the settings rows, a taken or changed mixed port, buying in both layouts, a ticket, the
// update offer.

#include "demo_fixture.h"

#include "navigation/status_manager.h"
#include "pages/code_editor/editor_page.h"
#include "pages/commerce/payment_page.h"
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/plans_page.h"
#include "pages/dashboard/dashboard_view.h"
#include "pages/home/proxies_tab_view.h"
#include "pages/home/proxy_group_model.h"
#include "pages/home/proxy_group_view.h"
#include "pages/settings/scripts_view.h"
#include "pages/settings/theme_view.h"
#include "pages/support/support_screens.h"
#include "pages/support/ticket_create_dialog.h"
#include "pages/support/ticket_list_controller.h"
#include "pages/support/ticket_list_page.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/setting_providers.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "widgets/card.h"
#include "widgets/input_dialog.h"
#include "widgets/list_item.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

namespace korvel::demo {
namespace {

// Drives a signed-in demo client through its own widgets, then reads the outcome where it takes
// effect: in the providers, the core, the system proxy or a file on disk. The client works
// asynchronously, so steps are joined by waitUntil, whose condition often also stores the widget
// it finds for the next step. The fixture's lookups hand back null when nothing shows in time, and
// the tests assert on that pointer before using it. Navigation helpers report through fatal
// assertions, which callers have to check for themselves.
class DemoFlowsTest : public DemoEndToEndTest {
protected:
    screen::ScreenContext screen() const { return client->shell()->screenContext(); }

    commerce::PlanCard* buyablePlan(std::optional<qint64> except = std::nullopt) const
    {
        // The qualified name is needed: inside this member a plain buyablePlan would find the
        // member itself, which hides the namespace's function and takes no window.
        return korvel::demo::buyablePlan(window(), except);
    }

    // The scripts page, opened from the advanced configuration's script row; null when it does not show.
    settings::ScriptsView* openedScripts()
    {
        // A fatal assertion leaves only the function it stands in, so a failure in
        // openSettingsPage has to be looked up afterwards. ASSERT_NO_FATAL_FAILURE cannot do that
        // here, because it returns without a value and this function returns a pointer.
        openSettingsPage(texts().advancedConfig());
        if (HasFatalFailure()) {
            return nullptr;
        }
        widgets::ListItem* row = nullptr;
        if (!waitUntil([&] { return (row = rowTitled(window(), texts().script())) != nullptr; }, kWaitMs)) {
            return nullptr;
        }
        QTest::mouseClick(row, Qt::LeftButton);
        settings::ScriptsView* scripts = nullptr;
        waitUntil(
            [&] {
                scripts = window()->findChild<settings::ScriptsView*>();
                return scripts && scripts->isVisible();
            },
            kWaitMs);
        // The wait's own result is not used. After a timeout scripts may still point at a page
        // that exists but is hidden, so visibility is tested again and such a page counts as null.
        return scripts && scripts->isVisible() ? scripts : nullptr;
    }

    // Waits for the page to exist, not to be visible, and takes whichever one findChild meets
    // first. A caller that opens several in turn must see the earlier one gone before asking
    // again. Null after kWaitMs.
    commerce::PlanDetailPage* openedPlanDetail() const
    {
        commerce::PlanDetailPage* detail = nullptr;
        waitUntil([&] { return (detail = window()->findChild<commerce::PlanDetailPage*>()) != nullptr; }, kWaitMs);
        return detail;
    }
};

TEST_F(DemoFlowsTest, EveryViewAScreenAsksForIsBuiltInTheRunningClient)
{
    signedIn();
    QWidget holder;
    for (const screen::ViewName name : enumValues<screen::ViewName>()) {
        // Names the view in a failure message, since the assertions below read the same for each
        // round of the loop.
        SCOPED_TRACE(enumName(name).toStdString());
        QWidget* view = screen().view(name, &holder);
        // Fatal, because the next check dereferences view; a view without children is only
        // recorded, so the remaining names are still tried.
        ASSERT_NE(view, nullptr);
        // A real page, not an empty stand-in.
        EXPECT_FALSE(view->children().isEmpty());
    }
}

TEST_F(DemoFlowsTest, NodeSheetListsTheGroupsAndTheNodeChosenThereIsUsed)
{
    signedIn();
    home::ProxiesTabView* tabs = openNodeSheet();
    ASSERT_NE(tabs, nullptr);
    const QList<Group> groups = container().read(providers::currentGroupsStateProvider).value;
    // Fatal, so that the loop below pairs tab i with group i only when both sides have the same
    // length. The order of the tabs is checked along with their names.
    ASSERT_EQ(tabs->tabBar()->count(), groups.size());
    for (int i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(tabs->tabBar()->tabText(i), groups[i].name);
    }

    // A card of another node of the shown group, tapped as a user taps it.
    const std::optional<Group> shown = tabs->currentGroup();
    ASSERT_TRUE(shown.has_value());
    home::ProxyGroupView* page = nullptr;
    // The page is looked up again on each poll and may be null at first, so it is tested before
    // isVisible is called on it.
    ASSERT_TRUE(waitUntil([&] { return (page = tabs->page(shown->name)) && page->isVisible(); }, kWaitMs));
    QString chosen;
    for (int i = 0; i < page->groupModel().rowCount(); ++i) {
        const Proxy member = page->groupModel().member(i);
        // Skips the node in force, since choosing it again would prove nothing, and members that
        // are selectors themselves. With "A" in force and the members "A", a Selector "B" and "C",
        // the choice is "C". A group without a current node compares against an empty name, so its
        // first member that is no Selector is taken.
        if (member.name != shown->now.value_or(QString()) && member.type != QStringLiteral("Selector")) {
            chosen = member.name;
            break;
        }
    }
    ASSERT_FALSE(chosen.isEmpty());
    ASSERT_NO_FATAL_FAILURE(chooseNode(shown->name, chosen));
    EXPECT_TRUE(waitUntil(
        [&] {
            // Asks the core anew on each poll instead of reading the client's provider, so the
            // test passes only once the core itself reports the chosen node as the group's current
            // one.
            const QList<Group> now = awaitTask(core().getProxiesGroups(QString(), {}, {}, ProxiesSortType::none));
            for (const Group& g : now) {
                if (g.name == shown->name) {
                    return g.now == chosen;
                }
            }
            return false;
        },
        kWaitMs));
}

TEST_F(DemoFlowsTest, AdvancedConfigurationScriptRowOpensTheScriptsPage)
{
    signedIn();
    EXPECT_NE(openedScripts(), nullptr);
}

TEST_F(DemoFlowsTest, AScriptWrittenInTheEditorIsSavedUnderTheNameGiven)
{
    signedIn();
    settings::ScriptsView* scripts = openedScripts();
    ASSERT_NE(scripts, nullptr);
    QPushButton* add = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The button may be null or hidden while the page is still filling, so it is fetched
            // again on each poll until it can be clicked.
            add = scripts->addButton();
            return add && add->isVisible();
        },
        kWaitMs));
    add->click();

    code_editor::EditorPage* editor = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (editor = window()->findChild<code_editor::EditorPage*>()) != nullptr && editor->isVisible(); },
        kWaitMs));
    // The trailing newline is part of the text on purpose of the comparison at the end, which is
    // exact.
    const QString text = QStringLiteral("const main = (config) => config;\n");
    editor->setText(text);
    ASSERT_TRUE(editor->saveEnabled());
    editor->saveButton()->click();

    // A new script is named when it is first saved.
    widgets::InputDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window()->findChild<widgets::InputDialog*>()) != nullptr; }, kWaitMs));
    auto* name = dialog->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Pass through"));
    dialog->submitButton()->click();

    std::optional<Script> saved;
    ASSERT_TRUE(waitUntil(
        [&] {
            // While the provider has no value yet, the fallback to an empty list makes the poll
            // simply try again. The entry is copied into saved because its id is needed for the
            // path of the file.
            for (const Script& script :
                 container().read(providers::scriptsProvider).valueOrNull().value_or(QList<Script>())) {
                if (script.label == QLatin1String("Pass through")) {
                    saved = script;
                }
            }
            return saved.has_value();
        },
        kWaitMs));
    QFile file(application().paths().getScriptPath(saved->id));
    // Opened without QIODevice::Text, so line endings are not translated and a newline written as
    // two characters would show up as a difference.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), text);
    // Saved, the editor closes back to the list.
    EXPECT_TRUE(waitUntil([&] { return !window()->findChild<code_editor::EditorPage*>(); }, kWaitMs));
}

TEST_F(DemoFlowsTest, ATakenMixedPortTurnsTheRunBackAndSaysTheStartFailed)
{
    signedIn();
    // Holds the port until the test ends. It has to listen before connect is pressed, and only
    // after signing in, because the port number is read from the running client's configuration.
    QTcpServer squatter;
    const auto port = static_cast<quint16>(container().read(providers::patchClashConfigProvider).mixedPort);
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, port));
    ASSERT_NE(connectButton(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return connectState()->enabled(); }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(pressConnect());
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<CommonMessage> shown = client->shell()->statusManager().shown();
            // Why it failed: the port taken.
            return shown && shown->text == texts().proxyPortInUse(port);
        },
        kWaitMs));
    // The message alone is not enough: the client must also count as stopped and must not leave a
    // system proxy pointing at a port that another listener owns.
    EXPECT_FALSE(container().read(providers::isStartProvider));
    EXPECT_FALSE(systemProxyPort().has_value());
}

TEST_F(DemoFlowsTest, AChangedMixedPortMovesTheCoreAndTheSystemProxyTogether)
{
    signedIn();
    setConnected(true);
    const std::optional<int> before = systemProxyPort();
    // Makes sure a system proxy is in place first, so that the change below is seen on a live
    // connection.
    ASSERT_TRUE(before.has_value());
    const int moved = freePort();
    ASSERT_NO_FATAL_FAILURE(setPortInDialog(moved));
    // An empty optional never equals an int, so a moment without any system proxy during the move
    // just keeps the wait going.
    ASSERT_TRUE(waitUntil([&] { return systemProxyPort() == moved; }, kWaitMs));
    // The system proxy setting could move without the core. A non-empty answer fetched through the
    // new port shows that something really serves there as an HTTP proxy.
    EXPECT_TRUE(waitUntil([&] { return !fetchThrough(moved, QNetworkProxy::HttpProxy).isEmpty(); }, kWaitMs));
    setConnected(false);
}

// The plans page opens the plan's detail in both layouts: beside the rail in the wide one (a page of its own
// navigator), over everything in the narrow one.
TEST_F(DemoFlowsTest, BuyOpensThePlanDetailInTheWideAndTheNarrowLayout)
{
    signedIn();
    // The wide width comes first and the narrow one second, in the same running client, so the
    // second round also covers a window resized after use.
    for (const int width : {1280, 420}) {
        SCOPED_TRACE(width);
        window()->resize(width, 800);
        ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::plans));
        commerce::PlanCard* plan = buyablePlan();
        ASSERT_NE(plan, nullptr);
        QTest::mouseClick(plan->buyButton(), Qt::LeftButton);
        commerce::PlanDetailPage* detail = openedPlanDetail();
        ASSERT_NE(detail, nullptr);
        ASSERT_NE(detail->backButton(), nullptr);
        QTest::mouseClick(detail->backButton(), Qt::LeftButton);
        // The detail page must be gone before the next round, otherwise openedPlanDetail would
        // find the old one at once and the second click on buy would go untested.
        ASSERT_TRUE(waitUntil([&] { return window()->findChild<commerce::PlanDetailPage*>() == nullptr; }, kWaitMs));
    }
}

TEST_F(DemoFlowsTest, ATicketIsCreatedAndTheStaffAnswers)
{
    signedIn();
    QWidget* view = screen().view(screen::ViewName::tickets, window());
    ASSERT_NE(view, nullptr);
    // The view is created directly rather than reached by navigation, so it is sized to the window
    // and shown by hand.
    view->setGeometry(window()->rect());
    view->show();
    auto* list = view->findChild<support::TicketListPage*>();
    // findChild searches descendants only, so when the view is itself the list page the cast is
    // what finds it.
    if (!list) {
        list = qobject_cast<support::TicketListPage*>(view);
    }
    ASSERT_NE(list, nullptr);
    QPushButton* create = list->createButton();
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(waitUntil([&] { return create->isEnabled(); }, kWaitMs));
    create->click();
    support::TicketCreateDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = window()->findChild<support::TicketCreateDialog*>()) != nullptr; }, kWaitMs));
    // Inside the window's dialog layer, not a window of its own.
    EXPECT_FALSE(dialog->isWindow());
    const QString subject = QStringLiteral("Cannot reach the Tokyo node");
    dialog->titleField()->setText(subject);
    dialog->contentEdit()->setPlainText(QStringLiteral("It times out since this morning."));
    dialog->createButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            // Looks in the list's own controller, so the new ticket must have reached the list the
            // user is looking at, not just been sent.
            for (const Ticket& ticket : list->controller().tickets()) {
                if (ticket.subject == subject) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
    EXPECT_TRUE(create->isEnabled());
    // Takes the page that was shown by hand off the window again. list lies within view or is view
    // itself, so neither may be used after this.
    delete view;
}

TEST_F(DemoFlowsTest, TheUpdateCheckAtStartOffersTheVersionTheServiceAnnounces)
{
    // Set before signing in, so that the service already announces this version when the client
    // makes its check at start.
    service.setAnnouncedVersion(QStringLiteral("99.0.0"));
    signedIn();
    EXPECT_TRUE(waitUntil([&] { return showsText(window(), QStringLiteral("99.0.0")); }, kWaitMs));
}

// Logoff or shutdown while connected: the exit sequence has run to its end before the session may end.
TEST_F(DemoFlowsTest, LogoffWhileConnectedClearsTheSystemProxyAndStopsTheCoreFirst)
{
    signedIn();
    setConnected(true);
    // Kept from before the exit, because the last check needs the id of the process that was
    // running then.
    const std::optional<qint64> pid = corePid();
    ASSERT_TRUE(pid.has_value());
    ASSERT_TRUE(systemProxyPort().has_value());

    client->shell()->finishExitBeforeSessionEnds();
    // This and the proxy check do not wait: both must already hold when the call returns. Only the
    // end of the process is polled for.
    EXPECT_EQ(forcedExits, 1);
    EXPECT_FALSE(systemProxyPort().has_value());
    EXPECT_TRUE(waitUntil([&] { return !processAlive(*pid); }, kWaitMs));
}

// A theme switched while running: the account tab's rows and the navigation rail take the new colours at once.
TEST_F(DemoFlowsTest, ThemeSwitchedWhileRunningRecoloursTheAccountRowsAndTheRail)
{
    signedIn();
    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::profile));
    // The title of the account tab's first row, once it shows.
    const auto firstRowTitle = [&]() -> QLabel* {
        auto* support = visibleChild<home::SupportCard>(window());
        if (!support || support->rows().isEmpty()) {
            return nullptr;
        }
        // A row's title is handed out only while the row is visible; null covers a missing card,
        // an empty card and a hidden row alike, so callers can simply poll.
        const home::SupportCard::Row row = support->rowOf(support->rows().first().entry);
        return row.row && row.row->isVisible() ? row.title : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return firstRowTitle() != nullptr; }, kWaitMs));
    // The theme page, opened from the tools over the account tab; its mode cards stay at hand for both switches.
    home::ToolsView* tools = openTools();
    ASSERT_NE(tools, nullptr);
    widgets::ListItem* themeRow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (themeRow = rowShowing(tools, texts().theme())) != nullptr; }, kWaitMs));
    QTest::mouseClick(themeRow, Qt::LeftButton);
    settings::ThemeView* view = shownInTime<settings::ThemeView>(window());
    ASSERT_NE(view, nullptr);
    // Going through dark and then light guarantees at least one real switch, whichever mode the
    // client starts in.
    for (const AppThemeMode mode : {AppThemeMode::dark, AppThemeMode::light}) {
        SCOPED_TRACE(enumName(mode).toStdString());
        widgets::CommonCard* card = view->modeCard(mode);
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card, Qt::LeftButton);
        // The theme has to have switched before onSurface is read below, or the rows would be
        // compared with the colour of the previous mode.
        ASSERT_TRUE(waitUntil([&] { return ui::Theme::app().isDark() == (mode == AppThemeMode::dark); }, kWaitMs));
        const QColor onSurface = ui::Theme::app().color(ui::ColorRole::onSurface);
        EXPECT_TRUE(waitUntil(
            [&] {
                // Fetched on each poll rather than kept, so the check holds even if the rows are
                // rebuilt for the new theme.
                const QLabel* title = firstRowTitle();
                return title && title->palette().color(QPalette::WindowText) == onSurface;
            },
            kWaitMs));
        auto* home = visibleChild<shell::HomePage>(window());
        ASSERT_NE(home, nullptr);
        // QColor's lightness runs from 0 to 255, so 128 splits dark from light: a rail at 30 gives
        // true and matches dark, one at 240 gives false and matches light. No wait here, since the
        // rail must have changed by the time the rows have.
        EXPECT_EQ(home->sidebar()->rail()->palette().color(QPalette::Window).lightness() < 128,
                  mode == AppThemeMode::dark);
    }
}

// A plan bought and paid with the demo's instant method: the account shows the new plan without a manual refresh.
TEST_F(DemoFlowsTest, APlanBoughtAndPaidIsTheOneShownAfterwards)
{
    signedIn();
    // The subscription is dereferenced on the next line, so it has to be there first.
    ASSERT_TRUE(waitUntil([&] { return container().read(providers::subscribeInfoProvider).has_value(); }, kWaitMs));
    const qint64 before = container().read(providers::subscribeInfoProvider)->plan.id;
    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::plans));
    // Leaving out the current plan makes this a change of plan, which is what brings up the
    // confirmation further down and lets the final comparison tell old from new.
    commerce::PlanCard* plan = buyablePlan(before);
    ASSERT_NE(plan, nullptr);
    const qint64 bought = plan->planId();
    QTest::mouseClick(plan->buyButton(), Qt::LeftButton);
    commerce::PlanDetailPage* detail = openedPlanDetail();
    ASSERT_NE(detail, nullptr);
    ASSERT_NO_FATAL_FAILURE(choosePeriod(detail));
    // The buy button is waited for only after a period is chosen; a click on a disabled button
    // would be ignored without an error.
    ASSERT_TRUE(waitUntil([&] { return detail->buyButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(detail->buyButton(), Qt::LeftButton);

    commerce::PaymentPage* payment = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (payment = window()->findChild<commerce::PaymentPage*>()) != nullptr; }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(choosePaymentMethod(payment));
    ASSERT_TRUE(waitUntil([&] { return payment->payButton() && payment->payButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(payment->payButton(), Qt::LeftButton);
    // Another plan than the one in force: the change is confirmed first.
    QAbstractButton* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = visibleButton(window(), texts().confirmChangePlan())) != nullptr; },
                          kWaitMs));
    QTest::mouseClick(confirm, Qt::LeftButton);

    EXPECT_TRUE(waitUntil(
        [&] {
            // Only reads the provider and never asks for a refresh, so the purchase itself has to
            // bring the new plan in.
            const std::optional<SubscribeInfo> shown = container().read(providers::subscribeInfoProvider);
            return shown && shown->plan.id == bought;
        },
        kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return window()->findChild<commerce::PaymentPage*>() == nullptr; }, kWaitMs));
}

} // namespace
} // namespace korvel::demo
