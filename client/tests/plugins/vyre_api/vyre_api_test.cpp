#include "plugins/vyre_api/vyre_api.h"

#include "base/errors.h"
#include "plugins/vyre_api/pipe_address.h"
#include "support/event_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel::plugins {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

QString randomAddress()
{
    quint32 words[4];
    QRandomGenerator::global()->generate(std::begin(words), std::end(words));
    return QString::fromStdString(
        corePipeAddress(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString()));
}

QByteArray framed(const QByteArray& message)
{
    const auto header = pipeMessageHeader(static_cast<std::uint32_t>(message.size()));
    return QByteArray(header.data(), header.size()) + message;
}

// The frames and stream signals of one server, as text.
class Recorder {
public:
    void attach(IpcFrameStream* stream)
    {
        QObject::connect(stream, &IpcFrameStream::frame, &_context,
                         [this](const QByteArray& f) { seen << describe(f); });
        QObject::connect(stream, &IpcFrameStream::error, &_context,
                         [this](const QString& e) { seen << "stream error: " + e; });
        QObject::connect(stream, &IpcFrameStream::finished, &_context, [this] { seen << "finished"; });
    }
    bool has(const QString& entry) const { return seen.contains(entry); }

    QStringList seen;

private:
    QObject _context; // the connections end with the recorder

    static QString describe(const QByteArray& frame)
    {
        const QByteArray payload = frame.mid(1);
        switch (static_cast<IpcFrameType>(frame.at(0))) {
        case IpcFrameType::Ready:
            return "ready";
        case IpcFrameType::Connected:
            return payload.isEmpty() ? "connected"
                                     : "connected " + QString::number(qFromLittleEndian<quint32>(payload.data()));
        case IpcFrameType::Disconnected:
            return "disconnected";
        case IpcFrameType::Data:
            return "data " + QString::fromUtf8(payload);
        case IpcFrameType::Error:
            return "error " + QString::fromUtf8(payload);
        }
        return "?";
    }
};

class VyreApiTest : public ::testing::Test {
protected:
    void SetUp() override { api.initApp(); }
    void TearDown() override { awaitTask(api.stopIpcServer()); }

    void start()
    {
        recorder.attach(api.restartIpcServer(address));
        ASSERT_TRUE(waitUntil([this] { return recorder.has("ready"); })) << recorder.seen.join(", ").toStdString();
    }

    // A peer of our own process, connected and announced.
    std::unique_ptr<QLocalSocket> connectPeer()
    {
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(endpoint);
        EXPECT_TRUE(peer->waitForConnected(5000));
        return peer;
    }

    VyreApi api;
    const QString address = randomAddress();
    const QString endpoint = QString::fromStdString(corePipeEndpoint(address.toStdString()));
    const QString folder = QFileInfo(endpoint).path();
    Recorder recorder;
};

TEST(VyreApi, EveryCallBeforeInitAppFails)
{
    VyreApi api;
    EXPECT_THROW(api.restartIpcServer(randomAddress()), StateError);
    EXPECT_THROW(awaitTask(api.sendIpcMessage("x")), StateError);
    EXPECT_THROW(awaitTask(api.stopIpcServer()), StateError);
}

TEST_F(VyreApiTest, ServesThePipeInAPrivateFolderAndRemovesItOnStop)
{
    start();
    struct stat st {};
    ASSERT_EQ(::lstat(folder.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(QFileInfo::exists(endpoint));
    awaitTask(api.stopIpcServer());
    EXPECT_EQ(recorder.seen, (QStringList{"ready", "finished"}));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(VyreApiTest, RefusesAFolderThatOthersCouldEnter)
{
    ASSERT_TRUE(QDir().mkdir(folder));
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    recorder.attach(api.restartIpcServer(address));
    ASSERT_TRUE(waitUntil([this] { return !recorder.seen.isEmpty(); }));
    EXPECT_EQ(recorder.seen, QStringList{"stream error: Pipe folder " + folder + " is not private to this user"});
    awaitTask(api.stopIpcServer());
    EXPECT_TRUE(QFileInfo::exists(folder)); // not ours to remove
    QDir().rmdir(folder);
}

TEST_F(VyreApiTest, InvalidPipeNameIsAServerError)
{
    recorder.attach(api.restartIpcServer("\\\\.\\pipe\\Korvel"));
    ASSERT_TRUE(waitUntil([this] { return !recorder.seen.isEmpty(); }));
    EXPECT_EQ(recorder.seen, QStringList{"stream error: Invalid core pipe name: \\\\.\\pipe\\Korvel"});
}

TEST_F(VyreApiTest, PeerIsAnnouncedWithItsProcessIdAndMessagesFlowBothWays)
{
    start();
    auto peer = connectPeer();
    const QString connected = QStringLiteral("connected %1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(waitUntil([&] { return recorder.has(connected); }));

    // Byte by byte: the frames do not depend on how the bytes arrive.
    const QByteArray stream = framed(R"({"id":"1"})") + framed("") + framed(R"({"id":"2"})");
    for (char c : stream) {
        peer->write(&c, 1);
        peer->flush();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return recorder.has(R"(data {"id":"2"})"); }));
    EXPECT_EQ(recorder.seen, (QStringList{"ready", connected, R"(data {"id":"1"})", "data ", R"(data {"id":"2"})"}));

    awaitTask(api.sendIpcMessage(R"({"method":"getIsInit"})"));
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        received += peer->readAll();
        return received.size() >= 4 + 22;
    }));
    EXPECT_EQ(received, framed(R"({"method":"getIsInit"})"));

    peer->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return recorder.has("disconnected"); }));
    EXPECT_THROW(awaitTask(api.sendIpcMessage("{}")), StateError);
}

TEST_F(VyreApiTest, OversizedMessageIsAnErrorAndEndsTheConnection)
{
    start();
    auto peer = connectPeer();
    const auto header = pipeMessageHeader(kPipeMessageLimit + 1);
    peer->write(header.data(), header.size());
    peer->write(QByteArray(1024, 'x'));
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return recorder.has("disconnected"); }));
    EXPECT_EQ(recorder.seen.mid(2), (QStringList{"error IPC message too large: 67108865 bytes", "disconnected"}));
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QLocalSocket::UnconnectedState; }));
}

TEST_F(VyreApiTest, TruncatedMessageIsDroppedWithTheConnection)
{
    start();
    auto peer = connectPeer();
    peer->write(framed(R"({"id":"1"})").left(8));
    peer->flush();
    peer->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return recorder.has("disconnected"); }));
    EXPECT_EQ(recorder.seen.size(), 3); // ready, connected, disconnected: no data
}

TEST_F(VyreApiTest, SecondConnectionIsRefusedWhileACoreIsConnected)
{
    start();
    auto first = connectPeer();
    auto second = connectPeer();
    ASSERT_TRUE(waitUntil([&] { return second->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(recorder.seen.filter("connected").size(), 1);
    awaitTask(api.sendIpcMessage("{}"));
    EXPECT_TRUE(waitUntil([&] { return first->bytesAvailable() >= 6; }));
}

TEST_F(VyreApiTest, RestartEndsTheEarlierServersStream)
{
    start();
    Recorder second;
    second.attach(api.restartIpcServer(address));
    EXPECT_EQ(recorder.seen, (QStringList{"ready", "finished"}));
    ASSERT_TRUE(waitUntil([&] { return second.has("ready"); }));
}

TEST_F(VyreApiTest, StandInCoreIsAnnouncedWithItsOwnProcessId)
{
    start();
    QProcess core;
    core.start(KORVEL_FAKE_CORE, {address});
    ASSERT_TRUE(core.waitForStarted(5000));
    const QString connected = QStringLiteral("connected %1").arg(core.processId());
    ASSERT_TRUE(waitUntil([&] { return recorder.has(connected); })) << recorder.seen.join(", ").toStdString();
    awaitTask(api.sendIpcMessage(R"({"id":"1","method":"getIsInit","arguments":null})"));
    ASSERT_TRUE(waitUntil([&] { return recorder.seen.size() > 2; }));
    EXPECT_EQ(recorder.seen.last(), R"(data {"id":"1","result":false})");
    core.kill();
    core.waitForFinished(5000);
    EXPECT_TRUE(waitUntil([&] { return recorder.has("disconnected"); }));
}

} // namespace
} // namespace korvel::plugins
