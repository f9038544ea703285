#pragma once

// What the end-to-end runs share: the client in process over the demo service on loopback, the stand-in core as a
// real process, the data in a temporary home, and the steps a user takes in every run (sign in, connect).

#include "assets/assets.h"
#include "demo_client/demo_client.h"
#include "demo_service/demo_service.h"

#include "app/application.h"
#include "app/global_state.h"
#include "app/system_action.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "core/desktop/desktop_core_lifecycle.h"
#include "core/desktop_core.h"
#include "core/state_file_system_proxy.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "pages/account/login_controller.h"
#include "pages/commerce/plans_page.h"
#include "pages/dashboard/connect_controller.h"
#include "pages/home/home_screens.h"
#include "pages/screen/window_routes.h"
#include "providers/actions/actions.h"
#include "providers/core_derived_state.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "shell/client.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "storage/config_encrypt.h"
#include "support/event_wait.h"
#include "support/one_display.h"
#include "widgets/list_item.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalServer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

namespace korvel::demo {

using testing::awaitTask;
using testing::waitUntil;

inline constexpr int kWaitMs = 30'000;

struct QuietTray : shell::TrayHost {
    void setIcon(const QString&) override {}
    void setToolTip(const QString&) override {}
    void setMenu(const QList<shell::TrayMenuEntry>&) override {}
    void popUpMenu() override {}
    void remove() override {}
};

// A loopback port nobody listens on.
inline int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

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
        const auto* label = row->findChild<QLabel*>(QStringLiteral("title"));
        if (label && label->text() == title && row->isVisible()) {
            return row;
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
        const auto& state = application().core().service().lifecycle().state();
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

    // Signs in through the sign-in page's own controller, with what the page shows prefilled.
    void signIn()
    {
        ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::login; }, kWaitMs))
            << currentRoute().text().toStdString();
        auto* login = window()->findChild<account::LoginController*>();
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(waitUntil([login] { return login->email() == QString::fromUtf8(kDemoEmail); }, kWaitMs));
        EXPECT_EQ(login->password(), QString::fromUtf8(kDemoPassword));
        ASSERT_TRUE(waitUntil([login] { return !login->waitingForConfig(); }, kWaitMs));
        awaitTask(login->login(), kWaitMs);
        ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::home; }, kWaitMs))
            << currentRoute().text().toStdString();
        // The rail speaks English under a system locale without a catalogue (the test runs under C).
        auto* home = window()->findChild<QAbstractButton*>(QStringLiteral("destination:dashboard"));
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->text(), QStringLiteral("Home"));
    }

    // A row of the tools page (its More section and its settings), opened as a user does, once it shows.
    widgets::ListItem* toolsRow(const QString& name)
    {
        testing::start(client->shell()->navigator().pushNamed(home::kToolsRoute));
        widgets::ListItem* row = nullptr;
        waitUntil([&] { return (row = window()->findChild<widgets::ListItem*>(name)) && row->isVisible(); }, kWaitMs);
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

    // Launched, signed in and the subscription applied: where most runs begin.
    void signedIn()
    {
        launch();
        signIn();
        awaitSubscription();
    }

    const l10n::AppLocalizations& texts() const { return l10n::currentAppLocalizations(); }

    dashboard::ConnectController* connectButton() const { return window()->findChild<dashboard::ConnectController*>(); }

    // Presses the dashboard's connect button and waits for the run to be in the state asked for.
    void setConnected(bool on)
    {
        dashboard::ConnectController* connect = connectButton();
        ASSERT_NE(connect, nullptr);
        ASSERT_TRUE(waitUntil([connect] { return connect->enabled(); }, kWaitMs));
        if (connect->running() != on) {
            connect->press();
        }
        ASSERT_TRUE(waitUntil([this, on] { return container().read(providers::isStartProvider) == on; }, kWaitMs));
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

} // namespace korvel::demo
