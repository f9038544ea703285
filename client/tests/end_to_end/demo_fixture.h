#pragma once

// What the end-to-end runs share: the client in process over the demo service on loopback, the stand-in core as a
// real process, the data in a temporary home, and the steps a user takes in many runs (sign in, connect, choose a
// node, move the mixed port), each taken on the real widgets with the mouse and the keyboard.

#include "assets/assets.h"
#include "demo_client/demo_client.h"
#include "demo_service/demo_service.h"

#include "app/application.h"
#include "app/global_state.h"
#include "app/system_action.h"
#include "core/core_controller.h"
#include "core/desktop/desktop_core_lifecycle.h"
#include "core/desktop_core.h"
#include "core/state_file_system_proxy.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "navigation/status_manager.h"
#include "pages/account/auth_widgets.h"
#include "pages/account/login_page.h"
#include "pages/commerce/payment_page.h"
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/plans_page.h"
#include "pages/dashboard/checkin_dialog.h"
#include "pages/dashboard/connect_button.h"
#include "pages/dashboard/connect_controller.h"
#include "pages/dashboard/dashboard_view.h"
#include "pages/dashboard/node_sheet.h"
#include "pages/dashboard/notice_dialog.h"
#include "pages/dashboard/proxy_selector_row.h"
#include "pages/dashboard/startup_popups.h"
#include "pages/home/home_screens.h"
#include "pages/home/proxies_tab_view.h"
#include "pages/home/proxy_group_model.h"
#include "pages/home/proxy_group_view.h"
#include "pages/home/support_card.h"
#include "pages/home/tools_view.h"
#include "pages/screen/window_routes.h"
#include "pages/settings/port_dialog.h"
#include "pages/settings/settings_screens.h"
#include "providers/actions/actions.h"
#include "providers/core_derived_state.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "shell/client.h"
#include "shell/home_page.h"
#include "shell/navigation_rail.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "storage/config_encrypt.h"
#include "support/event_wait.h"
#include "support/free_port.h"
#include "support/one_display.h"
#include "ui/text_field.h"
#include "widgets/list_item.h"
#include "widgets/tab_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QPushButton>
#include <QTabBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace korvel::demo {

using testing::awaitTask;
using testing::freePort;
using testing::waitUntil;

inline constexpr int kWaitMs = 30'000;

struct QuietTray : shell::TrayHost {
    void setIcon(const QString&) override {}
    void setToolTip(const QString&) override {}
    void setMenu(const QList<shell::TrayMenuEntry>&) override {}
    void popUpMenu() override {}
    void remove() override {}
};

// A label anywhere in the window (its dialogs and messages included) whose text contains text.
inline bool showsText(QWidget* window, const QString& text)
{
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains(text)) {
            return true;
        }
    }
    return false;
}

// The first widget of type T the window shows; null when none shows.
template <typename T>
T* visibleChild(QWidget* window)
{
    for (T* child : window->findChildren<T*>()) {
        if (child->isVisible()) {
            return child;
        }
    }
    return nullptr;
}

// The same, waited for; null when none shows in time.
template <typename T>
T* shownInTime(QWidget* window)
{
    T* found = nullptr;
    waitUntil([&] { return (found = visibleChild<T>(window)) != nullptr; }, kWaitMs);
    return found;
}

// Once the plans page shows one: a plan the user can buy, other than except; null when none shows in time.
inline commerce::PlanCard* buyablePlan(QWidget* window, std::optional<qint64> except = std::nullopt)
{
    commerce::PlanCard* found = nullptr;
    waitUntil(
        [&] {
            auto* plans = window->findChild<commerce::PlansPage*>();
            if (!plans || !plans->isVisible()) {
                return false;
            }
            for (commerce::PlanCard* card : plans->findChildren<commerce::PlanCard*>()) {
                if (card->isVisible() && card->buyButton()->isEnabled() && card->planId() != except) {
                    found = card;
                    return true;
                }
            }
            return false;
        },
        kWaitMs);
    return found;
}

// On the plan detail page, clicks the card of the first period that is not the traffic reset, once it takes a
// click, and waits for it to be the chosen one.
inline void choosePeriod(commerce::PlanDetailPage* detail)
{
    int index = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<commerce::PriceOption> options = detail->controller().priceOptions();
            const QList<QPushButton*> cards = detail->priceCards();
            index = -1;
            for (int i = 0; i < options.size() && i < cards.size(); ++i) {
                if (options[i].type != QLatin1String("reset_price")) {
                    index = i;
                    break;
                }
            }
            return index >= 0 && cards[index]->isVisible() && cards[index]->isEnabled();
        },
        kWaitMs));
    const QString type = detail->controller().priceOptions().at(index).type;
    QTest::mouseClick(detail->priceCards().at(index), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<commerce::PriceOption>& chosen = detail->controller().selectedOption();
            return chosen && chosen->type == type;
        },
        kWaitMs));
}

// On a loaded payment page: unless a method is chosen already, clicks the tile of the first one the page lists.
inline void choosePaymentMethod(commerce::PaymentPage* payment)
{
    ASSERT_TRUE(waitUntil([&] { return !payment->controller().paymentMethods().isEmpty(); }, kWaitMs));
    if (payment->controller().selectedPaymentMethod()) {
        return;
    }
    const QString name = payment->controller().paymentMethods().first().name;
    QPushButton* tile = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QPushButton* button : payment->findChildren<QPushButton*>()) {
                if (button->isVisible() && button->accessibleName() == name) {
                    tile = button;
                    return true;
                }
            }
            return false;
        },
        kWaitMs))
        << name.toStdString();
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return payment->controller().selectedPaymentMethod().has_value(); }, kWaitMs));
}

// A button shown anywhere in the window (its dialogs included) whose text is text.
inline QAbstractButton* visibleButton(QWidget* window, const QString& text)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// The row of a settings or tools list whose title is title.
inline widgets::ListItem* rowTitled(QWidget* within, const QString& title)
{
    for (widgets::ListItem* row : within->findChildren<widgets::ListItem*>()) {
        QWidget* view = row->titleView();
        // The title's label, or the first one of a title with an icon after it.
        const auto* label = qobject_cast<const QLabel*>(view);
        label = label || !view ? label : view->findChild<QLabel*>();
        if (label && label->text() == title && row->isVisible()) {
            return row;
        }
    }
    return nullptr;
}

// The row of a list whose labels show text, as the eye finds it (the tools' rows name no title label).
inline widgets::ListItem* rowShowing(QWidget* within, const QString& text)
{
    for (widgets::ListItem* row : within->findChildren<widgets::ListItem*>()) {
        if (!row->isVisible()) {
            continue;
        }
        for (const QLabel* label : row->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return row;
            }
        }
    }
    return nullptr;
}

inline bool processAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

class DemoEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        assets::init();
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(rememberDemoAccount(homePath()));
        // Runs side by side each carry traffic on a port of their own.
        ASSERT_TRUE(useMixedPort(homePath(), freePort()));
        ASSERT_TRUE(provideGeoData(homePath()));
        ASSERT_TRUE(configureStandInCore(service.address(), homePath()));
    }

    ~DemoEndToEndTest() override
    {
        client.reset();
        QLocalServer::removeServer(
            QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(channel));
    }

    QString homePath() const { return home.filePath(QStringLiteral("home")); }

    void launch()
    {
        shell::ClientOptions o = demoClientOptions(service.address(), homePath(), QStringLiteral(KORVEL_DEMO_DIR));
        o.application.forceExit = [this] { ++forcedExits; };
        o.instanceName = channel;
        o.trayHost = &tray;
        if (appClock) {
            o.application.clock = appClock;
        }
        testing::onOneDisplay(o);
        // A launch stands for a start of the process: the pop-ups decided once per process are decided anew.
        dashboard::resetStartupPopupFlags();
        client = std::make_unique<shell::Client>(std::move(o));
        ASSERT_EQ(client->state(), shell::ClientState::running);
    }

    app::Application& application() const { return *client->application(); }
    state::Container& container() const { return application().globalState().container(); }
    actions::Actions& actions() const { return *client->shell()->screenContext().actions; }
    core::CoreController& core() const { return application().core().controller(); }
    QWidget* window() const { return client->shell()->window().window(); }

    navigation::RouteName currentRoute() const
    {
        const navigation::Route* route = client->shell()->navigator().currentRoute();
        return route ? route->name() : navigation::RouteName();
    }

    std::optional<qint64> corePid() const
    {
        const auto& state = application().core().controller().lifecycle().state();
        if (!state.session) {
            return std::nullopt;
        }
        return state.session->pid();
    }

    // The system proxy as the client set it: the loopback port when on.
    std::optional<int> systemProxyPort() const
    {
        core::StateFileSystemProxy proxy(homePath());
        return awaitTask(proxy.loopbackPort());
    }

    // Types the account into the sign-in page's fields and presses its button, as a user does. The fields first
    // show the account remembered from the last sign-in.
    void signInByTyping()
    {
        ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::login; }, kWaitMs))
            << currentRoute().text().toStdString();
        account::LoginPage* page = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (page = visibleChild<account::LoginPage>(window())) != nullptr; }, kWaitMs));
        QLineEdit* email = page->emailField()->field()->lineEdit();
        QLineEdit* password = page->passwordField()->field()->lineEdit();
        ASSERT_TRUE(waitUntil([email] { return email->text() == QString::fromUtf8(kDemoEmail); }, kWaitMs));
        EXPECT_EQ(password->text(), QString::fromUtf8(kDemoPassword));
        for (QLineEdit* field : {email, password}) {
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
            EXPECT_TRUE(field->text().isEmpty());
        }
        QTest::keyClicks(email, QString::fromUtf8(kDemoEmail));
        QTest::keyClicks(password, QString::fromUtf8(kDemoPassword));
        EXPECT_EQ(email->text(), QString::fromUtf8(kDemoEmail));
        // The button is busy until the service's configuration has loaded.
        ASSERT_TRUE(waitUntil([page] { return page->loginButton()->isEnabled(); }, kWaitMs));
        QTest::mouseClick(page->loginButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::home; }, kWaitMs))
            << currentRoute().text().toStdString();
        // The rail speaks English under a system locale without a catalogue (the test runs under C).
        QAbstractButton* home = railDestination(PageLabel::dashboard);
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->text(), QStringLiteral("Home"));
    }

    // The rail's destination of a page, while the home page shows the rail; null otherwise.
    QAbstractButton* railDestination(PageLabel label) const
    {
        auto* page = visibleChild<shell::HomePage>(window());
        QAbstractButton* destination = page && page->sidebar() ? page->sidebar()->destinationOf(label) : nullptr;
        return destination && destination->isVisible() ? destination : nullptr;
    }

    // A page of the home screen opened as a user does: its destination on the rail in the wide layouts, its tab on
    // the bar at the bottom in the narrow one.
    void openHomePage(PageLabel label)
    {
        QAbstractButton* destination = nullptr;
        widgets::IosLiquidTabBar* bar = nullptr;
        int tab = -1;
        ASSERT_TRUE(waitUntil(
            [&] {
                if ((destination = railDestination(label))) {
                    return true;
                }
                auto* content = window()->findChild<shell::HomeContent*>();
                bar = content ? content->tabBar() : nullptr;
                // The bar shows the navigation's items in their order.
                const QList<NavigationItem> items =
                    container().read(providers::navigationStateProvider).navigationItems;
                tab = -1;
                for (int i = 0; i < items.size(); ++i) {
                    if (items[i].label == label) {
                        tab = i;
                    }
                }
                return bar && bar->isVisible() && tab >= 0;
            },
            kWaitMs))
            << enumName(label).toStdString();
        if (destination) {
            QTest::mouseClick(destination, Qt::LeftButton);
        } else {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->labelRect(tab).center().toPoint());
        }
        ASSERT_TRUE(waitUntil([&] { return container().read(providers::currentPageLabelProvider) == label; }, kWaitMs))
            << enumName(label).toStdString();
    }

    // The tools view, opened as a user does: the rail's settings button in the wide layouts, the account tab's
    // tools entry in the narrow one; null when it does not show in time.
    home::ToolsView* openTools()
    {
        QAbstractButton* settings = nullptr;
        if (auto* page = visibleChild<shell::HomePage>(window()); page && page->sidebar()) {
            settings = page->sidebar()->settingsButton();
            settings = settings && settings->isVisible() ? settings : nullptr;
        }
        if (settings) {
            EXPECT_EQ(settings->toolTip(), texts().settings());
            QTest::mouseClick(settings, Qt::LeftButton);
        } else {
            openHomePage(PageLabel::profile);
            if (::testing::Test::HasFatalFailure()) {
                return nullptr;
            }
            QWidget* entry = shownSupportRow(home::SupportEntry::tools);
            if (!entry) {
                return nullptr;
            }
            QTest::mouseClick(entry, Qt::LeftButton);
        }
        return shownInTime<home::ToolsView>(window());
    }

    // The account tab's row of entry, once it shows; null when it does not.
    QWidget* shownSupportRow(home::SupportEntry entry) const
    {
        QWidget* row = nullptr;
        waitUntil(
            [&] {
                auto* support = visibleChild<home::SupportCard>(window());
                row = support ? support->rowOf(entry).row : nullptr;
                return row && row->isVisible();
            },
            kWaitMs);
        return row && row->isVisible() ? row : nullptr;
    }

    // A settings page opened as a user does: the tools, then the row titled title.
    void openSettingsPage(const QString& title)
    {
        home::ToolsView* tools = openTools();
        ASSERT_NE(tools, nullptr);
        widgets::ListItem* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = rowShowing(tools, title)) != nullptr; }, kWaitMs))
            << title.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
    }

    // A row of the tools page (an entry of its settings, or a page of its More section), the tools opened as a user
    // does, once it shows.
    widgets::ListItem* toolsRow(home::ToolsEntry entry)
    {
        return shownToolsRow([entry](home::ToolsView* tools) { return tools->entryRow(entry); });
    }
    widgets::ListItem* toolsRow(PageLabel page)
    {
        return shownToolsRow([page](home::ToolsView* tools) { return tools->moreRow(page); });
    }

    // Presses row, as a user does, and waits for the page it opens to stand whole on top of its navigator (a side
    // sheet or a page growing out of the row); that page's route, null when it does not in time.
    navigation::Route* openFromRow(widgets::ListItem* row)
    {
        navigation::Navigator* navigator = navigation::Navigator::of(row);
        if (!navigator) {
            return nullptr;
        }
        const navigation::Route* before = navigator->currentRoute();
        QTest::mouseClick(row, Qt::LeftButton);
        navigation::Route* opened = nullptr;
        waitUntil(
            [&] {
                opened = navigator->currentRoute();
                return opened && opened != before && opened->animationValue() >= 1.0;
            },
            kWaitMs);
        return opened && opened != before && opened->animationValue() >= 1.0 ? opened : nullptr;
    }

    widgets::ListItem* shownToolsRow(const std::function<widgets::ListItem*(home::ToolsView*)>& rowOf)
    {
        home::ToolsView* tools = openTools();
        if (!tools) {
            return nullptr;
        }
        widgets::ListItem* row = nullptr;
        waitUntil([&] { return (row = rowOf(tools)) && row->isVisible(); }, kWaitMs);
        return row && row->isVisible() ? row : nullptr;
    }

    // The subscription is applied: the core reports its groups.
    void awaitSubscription()
    {
        ASSERT_TRUE(waitUntil(
            [this] {
                for (const Group& g : container().read(providers::groupsProvider)) {
                    if (g.all.size() > 1) {
                        return true;
                    }
                }
                return false;
            },
            kWaitMs));
    }

    // The pop-ups that open on their own after signing in, the newest notice's and the daily check-in offer, each
    // closed with its button once it shows, as a user clears the window before going on.
    void closeStartUpPopUps()
    {
        bool notice = false;
        bool checkin = false;
        ASSERT_TRUE(waitUntil(
            [&] {
                auto* noticeDialog = visibleChild<dashboard::NoticeDialog>(window());
                auto* checkinDialog = visibleChild<dashboard::CheckinDialog>(window());
                if (noticeDialog && !notice) {
                    QTest::mouseClick(noticeDialog->closeButton(), Qt::LeftButton);
                    notice = true;
                }
                if (checkinDialog && !checkin) {
                    QTest::mouseClick(checkinDialog->closeButton(), Qt::LeftButton);
                    checkin = true;
                }
                return notice && checkin && !noticeDialog && !checkinDialog;
            },
            kWaitMs))
            << "notice closed " << notice << ", check-in closed " << checkin;
    }

    // Launched, signed in and the subscription applied: where most runs begin.
    void signedIn()
    {
        launch();
        signInByTyping();
        awaitSubscription();
    }

    const l10n::AppLocalizations& texts() const { return l10n::currentAppLocalizations(); }

    // The dashboard's connect button, once it shows; null when it does not.
    dashboard::CircularConnectButton* connectButton() const
    {
        dashboard::CircularConnectButton* button = nullptr;
        waitUntil(
            [&] {
                auto* dashboard = visibleChild<dashboard::DashboardView>(window());
                button = dashboard ? dashboard->connectButton() : nullptr;
                return button && button->isVisible();
            },
            kWaitMs);
        return button && button->isVisible() ? button : nullptr;
    }

    // What the connect button stands for: whether it takes a press, whether the run is on.
    dashboard::ConnectController* connectState() const
    {
        auto* dashboard = visibleChild<dashboard::DashboardView>(window());
        return dashboard ? dashboard->connectController() : nullptr;
    }

    // Clicks the middle of the dashboard's connect button, as a user does.
    void pressConnect()
    {
        dashboard::CircularConnectButton* button = connectButton();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // Presses the connect button once it takes a press, if the run is not yet in the state asked for, and waits
    // for the run to be in it.
    void setConnected(bool on)
    {
        ASSERT_NE(connectButton(), nullptr);
        dashboard::ConnectController* connect = connectState();
        ASSERT_NE(connect, nullptr);
        ASSERT_TRUE(waitUntil([connect] { return connect->enabled(); }, kWaitMs));
        if (connect->running() != on) {
            ASSERT_NO_FATAL_FAILURE(pressConnect());
        }
        ASSERT_TRUE(waitUntil([this, on] { return container().read(providers::isStartProvider) == on; }, kWaitMs));
    }

    // The node sheet, opened by clicking the dashboard's node row (or the one already open), once its tabs show.
    home::ProxiesTabView* openNodeSheet()
    {
        home::ProxiesTabView* tabs = visibleChild<home::ProxiesTabView>(window());
        if (!tabs) {
            dashboard::ProxySelectorRow* row = nullptr;
            if (!waitUntil([&] { return (row = visibleChild<dashboard::ProxySelectorRow>(window())) != nullptr; },
                           kWaitMs)) {
                return nullptr;
            }
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        }
        waitUntil(
            [&] {
                tabs = visibleChild<home::ProxiesTabView>(window());
                return tabs && tabs->tabBar()->count() > 0;
            },
            kWaitMs);
        return tabs && tabs->tabBar()->count() > 0 ? tabs : nullptr;
    }

    // In the node sheet (opened first when it is not), clicks the tab of group and then the card of node on it. The
    // sheet may still be building its tabs or refreshing its groups: the card is looked up afresh and clicked only
    // at an instant where the tab, the page and the card are all in place, as a user's eye finds it.
    void chooseNode(const QString& group, const QString& node)
    {
        ASSERT_NE(openNodeSheet(), nullptr);
        bool tapped = false;
        // What was not yet in place when last looked at.
        QString waiting;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The wait asks once more after it ends: one click only.
                if (tapped) {
                    return true;
                }
                home::ProxiesTabView* tabs = visibleChild<home::ProxiesTabView>(window());
                if (!tabs) {
                    waiting = QStringLiteral("the sheet's tabs");
                    return false;
                }
                QTabBar* bar = tabs->tabBar();
                int tab = -1;
                for (int i = 0; i < bar->count(); ++i) {
                    if (bar->tabText(i) == group) {
                        tab = i;
                    }
                }
                if (tab < 0) {
                    waiting = QStringLiteral("the group's tab");
                    return false;
                }
                if (bar->currentIndex() != tab) {
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
                    waiting = QStringLiteral("the group's tab chosen, tab %1 of %2").arg(bar->currentIndex()).arg(tab);
                    return false;
                }
                home::ProxyGroupView* page = tabs->page(group);
                if (!page || !page->isVisible()) {
                    waiting = QStringLiteral("the group's page");
                    return false;
                }
                int row = -1;
                for (int i = 0; i < page->groupModel().rowCount(); ++i) {
                    if (page->groupModel().member(i).name == node) {
                        row = i;
                    }
                }
                if (row < 0) {
                    waiting = QStringLiteral("the node on the page");
                    return false;
                }
                const QModelIndex index = page->model()->index(row, 0);
                const QRect card = page->visualRect(index);
                if (card.isEmpty() || !page->viewport()->rect().contains(card.center())) {
                    // Scrolled to, as a user scrolls a long group to its card.
                    page->scrollTo(index);
                    waiting = QStringLiteral("the card scrolled into view");
                    return false;
                }
                // Where the pointer lands on the card: still off the window while the sheet slides up.
                const QPoint point = page->viewport()->mapToGlobal(card.center());
                if (const QWidget* under = QApplication::widgetAt(point); under != page->viewport()) {
                    waiting = QStringLiteral("the card under the pointer: %1,%2 in %3,%4 %5x%6 is on %7 %8")
                                  .arg(point.x())
                                  .arg(point.y())
                                  .arg(window()->x())
                                  .arg(window()->y())
                                  .arg(window()->width())
                                  .arg(window()->height())
                                  .arg(under ? QString::fromLatin1(under->metaObject()->className()) : QString())
                                  .arg(under ? under->objectName() : QString());
                    return false;
                }
                QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, card.center());
                tapped = true;
                return true;
            },
            kWaitMs))
            << group.toStdString() << " / " << node.toStdString() << ", waiting for " << waiting.toStdString();
        ASSERT_TRUE(tapped);
    }

    // Closes the node sheet with its close button.
    void closeNodeSheet()
    {
        dashboard::NodeSheet* sheet = visibleChild<dashboard::NodeSheet>(window());
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return visibleChild<dashboard::NodeSheet>(window()) == nullptr; }, kWaitMs));
    }

    int mixedPort() const { return static_cast<int>(container().read(providers::patchClashConfigProvider).mixedPort); }

    // Opens Settings > Basic configuration, clicks the Port row, types port as the mixed port, presses Submit, and
    // goes back to the home page once the port is taken.
    void setPortInDialog(int port)
    {
        ASSERT_NO_FATAL_FAILURE(openSettingsPage(texts().basicConfig()));
        widgets::ListItem* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = rowTitled(window(), texts().port())) != nullptr; }, kWaitMs));
        QTest::mouseClick(row, Qt::LeftButton);
        settings::PortDialog* dialog = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (dialog = visibleChild<settings::PortDialog>(window())) != nullptr; }, kWaitMs));
        QLineEdit* field = dialog->textField(settings::PortDialogController::mixed)->lineEdit();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::number(port));
        QAbstractButton* submit = visibleButton(dialog, texts().submit());
        ASSERT_NE(submit, nullptr);
        QTest::mouseClick(submit, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return mixedPort() == port; }, kWaitMs));
        navigation::Navigator& root = client->shell()->navigator();
        const navigation::Route* first = root.routes().front();
        root.popUntil([first](const navigation::Route& route) { return &route == first; });
    }

    // A page of the demo service fetched through a proxy on the loopback port.
    QByteArray fetchThrough(int port, QNetworkProxy::ProxyType type)
    {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy(type, QStringLiteral("127.0.0.1"), static_cast<quint16>(port)));
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(service.address().ipServices().value(0).url)));
        waitUntil([reply] { return reply->isFinished(); }, kWaitMs);
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        reply->deleteLater();
        return body;
    }

    // Every stored file reads back whole.
    void expectFilesIntact()
    {
        QFile prefs(QDir(homePath()).filePath(QStringLiteral("shared_preferences.json")));
        ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        QJsonDocument::fromJson(prefs.readAll(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        for (const QFileInfo& file : QDir(QDir(homePath()).filePath(QStringLiteral("profiles")))
                                         .entryInfoList({QStringLiteral("*.yaml")}, QDir::Files)) {
            QFile f(file.filePath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(storage::decodeConfigFile(f.readAll()).contains(QStringLiteral("proxies")))
                << file.filePath().toStdString();
        }
    }

    DemoService service;
    QTemporaryDir home;
    const QString channel = QStringLiteral("korvel-demo-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QuietTray tray;
    int forcedExits = 0;
    // The client's clock when a run moves time on; it must outlive the client. The system's by default.
    Clock* appClock = nullptr;
    std::unique_ptr<shell::Client> client;
};

// Steps of the account and money flows.

// Empties a field and types text into it, as a user does.
inline void retype(QLineEdit* field, const QString& text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// On the sign-in page of the window: the address and password typed over what the fields show, then the button
// pressed once it takes a press. Where the client goes next is for the caller to wait on.
inline void signInTyping(QWidget* window, const QString& email, const QString& password)
{
    account::LoginPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = visibleChild<account::LoginPage>(window)) != nullptr; }, kWaitMs));
    retype(page->emailField()->field()->lineEdit(), email);
    retype(page->passwordField()->field()->lineEdit(), password);
    ASSERT_EQ(page->emailField()->field()->lineEdit()->text(), email);
    ASSERT_TRUE(waitUntil([page] { return page->loginButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
}

// Every message a window's status manager shows from its making on, in order (a repeat of the last one once).
class MessageLog {
public:
    explicit MessageLog(navigation::StatusManager& messages)
    {
        QObject::connect(&messages, &navigation::StatusManager::shownChanged, &_listening, [this, &messages] {
            if (const std::optional<CommonMessage> message = messages.shown();
                message && (_said.isEmpty() || _said.last() != message->text)) {
                _said.append(message->text);
            }
        });
    }

    bool hasSaid(const QString& text) const { return _said.contains(text); }
    std::string soFar() const { return _said.join(QStringLiteral(" | ")).toStdString(); }

private:
    QStringList _said;
    const QObject _listening; // the connection ends with the log, before the client does
};

} // namespace korvel::demo
