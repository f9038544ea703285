// The flows of traffic through the running client: a real transfer through the core's mixed port as the
// connections page and the dashboard tell of it, the outbound mode chosen on the dashboard, and the system proxy
// switched from its dashboard tile.

#include "demo_fixture.h"

#include "l10n/app_localizations.h"
#include "pages/dashboard/connection_pill.h"
#include "pages/dashboard/mode_controller.h"
#include "pages/dashboard/mode_switch.h"
#include "pages/dashboard/quick_tiles.h"
#include "pages/home/connections_view.h"
#include "providers/actions/setup_action.h"
#include "providers/setting_providers.h"
#include "ui/switch.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace korvel::demo {
namespace {

// A loopback HTTP server whose one answer is a body sent at a steady rate until finish(); the connection then
// closes, which ends the body. The rate is kept over every stretch of time, so any window of the transfer moves
// bytesPerSecond. It runs on a thread of its own, so that a busy window does not hold the sending back.
class PacedServer {
public:
    explicit PacedServer(qint64 bytesPerSecond) : _pacer(new Pacer(bytesPerSecond))
    {
        _pacer->moveToThread(&_thread);
        _thread.start();
        QMetaObject::invokeMethod(_pacer, &Pacer::listen, Qt::BlockingQueuedConnection);
    }
    ~PacedServer()
    {
        QMetaObject::invokeMethod(
            _pacer, [pacer = _pacer] { delete pacer; }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }

    quint16 port() const { return _pacer->port; }
    qint64 sent() const { return _pacer->sent; }
    void finish() { _pacer->finishing = true; }

private:
    class Pacer : public QObject {
    public:
        explicit Pacer(qint64 rate) : _rate(rate) {}

        void listen()
        {
            _server = new QTcpServer(this);
            _server->listen(QHostAddress::LocalHost, 0);
            port = _server->serverPort();
            connect(_server, &QTcpServer::newConnection, this, [this] { accept(); });
            _pace = new QTimer(this);
            _pace->setInterval(10);
            connect(_pace, &QTimer::timeout, this, [this] { send(); });
        }

        std::atomic<quint16> port{0};
        std::atomic<qint64> sent{0};
        std::atomic<bool> finishing{false};

    private:
        void accept()
        {
            QTcpSocket* socket = _server->nextPendingConnection();
            if (_socket || !socket) {
                return;
            }
            _socket = socket;
            connect(_socket, &QTcpSocket::readyRead, this, [this] {
                _request += _socket->readAll();
                if (!_pace->isActive() && _request.contains("\r\n\r\n")) {
                    _socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
                    _clock.start();
                    _pace->start();
                }
            });
        }

        void send()
        {
            if (finishing) {
                _pace->stop();
                _socket->disconnectFromHost();
                return;
            }
            // Never ahead of what the reader takes.
            if (_socket->bytesToWrite() > 64 * 1024) {
                return;
            }
            const qint64 due = _rate * _clock.elapsed() / 1000 - sent;
            if (due > 0) {
                _socket->write(QByteArray(due, 'x'));
                sent += due;
            }
        }

        const qint64 _rate;
        QTcpServer* _server = nullptr;
        QTimer* _pace = nullptr;
        QTcpSocket* _socket = nullptr;
        QByteArray _request;
        QElapsedTimer _clock;
    };

    QThread _thread;
    Pacer* _pacer;
};

// The bytes a figure such as "1.5MB" or "1.5MB/s" stands for.
double bytesOf(const QString& figure)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9.]+)(B|KB|MB|GB)"));
    const QRegularExpressionMatch match = pattern.match(figure);
    if (!match.hasMatch()) {
        return -1;
    }
    const int power = static_cast<int>(QStringList{"B", "KB", "MB", "GB"}.indexOf(match.captured(2)));
    return match.captured(1).toDouble() * std::pow(1024.0, power);
}

class RoutingFlowsTest : public DemoEndToEndTest {
protected:
    // What the stand-in core was last told.
    Json coreRecord() const
    {
        QFile file(standInCoreRecord(homePath()));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }

    QString recordedMode() const
    {
        const Json record = coreRecord();
        return record.is_object() && record.contains("mode") && record["mode"].is_string()
                   ? QString::fromStdString(record["mode"].get<std::string>())
                   : QString();
    }
};

TEST_F(RoutingFlowsTest, ATransferThroughTheMixedPortIsListedCountedAndItsSpeedShown)
{
    signedIn();
    setConnected(true);
    const std::optional<int> port = systemProxyPort();
    ASSERT_TRUE(port.has_value());
    auto* pill = window()->findChild<dashboard::ConnectionPillController*>();
    ASSERT_NE(pill, nullptr);
    // Opened as a user does: from the tools page's More section.
    widgets::ListItem* more = toolsRow(PageLabel::connections);
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    home::ConnectionsView* connections = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (connections = window()->findChild<home::ConnectionsView*>()) && connections->isVisible(); },
        kWaitMs));
    const double totalBefore = container().read(providers::totalTrafficProvider).down;

    // A steady transfer, ended once the dashboard has shown a speed measured wholly inside it (after twice the
    // traffic poll's period at most).
    PacedServer server(1536 * 1024);
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), static_cast<quint16>(*port)));
    QNetworkReply* reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/download").arg(server.port()))));
    QElapsedTimer clock;
    clock.start();
    qint64 received = 0;
    std::optional<qint64> firstByte;
    qint64 lastByte = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        received += reply->readAll().size();
        lastByte = clock.elapsed();
        if (!firstByte) {
            firstByte = lastByte;
        }
    });
    // The speeds the pill showed for the traffic samples taken wholly inside the transfer: the sample before came
    // after its first byte (each sample tells of the bytes since the one before).
    QList<double> shown;
    std::optional<qint64> previousSample;
    QObject context;
    container().changes(providers::trafficsProvider, &context, [&](const auto&) {
        const qint64 now = clock.elapsed();
        if (previousSample && firstByte && *previousSample >= *firstByte) {
            // Once the pill has read the same sample.
            QTimer::singleShot(0, &context, [&] { shown.append(pill->texts() ? bytesOf(pill->texts()->down) : -1); });
        }
        previousSample = now;
    });

    // Listed while it lasts: to the server's port, through the chosen node.
    bool listed = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QAbstractItemModel* model = connections->list()->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                if (index.data(home::ConnectionsModel::TargetRole)
                        .toString()
                        .endsWith(QStringLiteral(":%1").arg(server.port()))) {
                    listed = !index.data(home::ConnectionsModel::ChainsRole).toStringList().isEmpty();
                }
            }
            return listed && !shown.isEmpty();
        },
        kWaitMs));
    server.finish();
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, kWaitMs));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(received, server.sent());
    ASSERT_TRUE(firstByte.has_value());
    const double measured = static_cast<double>(received) * 1000.0 / static_cast<double>(lastByte - *firstByte);
    for (const double speed : shown) {
        EXPECT_NEAR(speed, measured, measured * 0.1);
    }

    // The totals grow by the bytes moved (and the request's and answer's headers).
    EXPECT_TRUE(waitUntil(
        [&] { return container().read(providers::totalTrafficProvider).down - totalBefore >= received; }, kWaitMs));
    EXPECT_LE(container().read(providers::totalTrafficProvider).down - totalBefore, received * 1.1);
    reply->deleteLater();
}

TEST_F(RoutingFlowsTest, TheModeChosenOnTheDashboardIsWhatTheCoreIsToldAndWhatTheDashboardShows)
{
    signedIn();
    auto* strip = window()->findChild<dashboard::ModeToggleStrip*>();
    auto* mode = window()->findChild<dashboard::ModeController*>();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && mode->usable(); }, kWaitMs));
    const struct {
        Mode mode;
        const char* told;
        double thumb;
    } cases[] = {{Mode::global, "global", 1.0}, {Mode::rule, "rule", 0.0}, {Mode::direct, "direct", 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        if (c.mode == Mode::direct) {
            // The dashboard offers Smart and Global only; direct comes from elsewhere, and the switch follows.
            actions().setup().changeMode(Mode::direct);
        } else {
            const QPoint half(c.mode == Mode::rule ? strip->width() / 4 : strip->width() * 3 / 4, strip->height() / 2);
            QTest::mouseClick(strip, Qt::LeftButton, {}, half);
        }
        EXPECT_TRUE(waitUntil([&] { return recordedMode() == QLatin1String(c.told); }, kWaitMs))
            << recordedMode().toStdString();
        EXPECT_EQ(mode->ruleSelected(), c.mode == Mode::rule);
        EXPECT_EQ(mode->globalSelected(), c.mode == Mode::global);
        EXPECT_TRUE(waitUntil([&] { return strip->thumbPosition() == c.thumb; }, kWaitMs));
    }
}

TEST_F(RoutingFlowsTest, TheSystemProxyFollowsItsDashboardSwitchAndIsClearedAtExit)
{
    signedIn();
    setConnected(true);
    const int port = static_cast<int>(container().read(providers::patchClashConfigProvider).mixedPort);
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    // The tile is on the dashboard's feature sheet.
    QAbstractButton* feature = nullptr;
    for (auto* button : window()->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->accessibleName() == texts.feature()) {
            feature = button;
        }
    }
    ASSERT_NE(feature, nullptr);
    QTest::mouseClick(feature, Qt::LeftButton);
    ui::Switch* toggle = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* tile : window()->findChildren<dashboard::FeatureToggleCard*>()) {
                if (tile->isVisible() && tile->toggle()->accessibleName() == texts.systemProxy()) {
                    toggle = tile->toggle();
                }
            }
            return toggle != nullptr;
        },
        kWaitMs));
    // On by default.
    ASSERT_TRUE(toggle->isChecked());
    ASSERT_TRUE(waitUntil([&] { return systemProxyPort() == port; }, kWaitMs));
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(toggle->isChecked(), on);
        EXPECT_EQ(container().read(providers::networkSettingProvider).systemProxy, on);
        EXPECT_TRUE(
            waitUntil([&] { return systemProxyPort() == (on ? std::optional<int>(port) : std::nullopt); }, kWaitMs));
    }

    awaitTask(application().systemAction().handleExit(), kWaitMs);
    client.reset();
    EXPECT_FALSE(systemProxyPort().has_value());
}

} // namespace
} // namespace korvel::demo
