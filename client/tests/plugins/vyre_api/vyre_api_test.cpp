#include "plugins/vyre_api/vyre_api.h"

#include "base/errors.h"
#include "plugins/vyre_api/pipe_address.h"
#include "support/event_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace korvel::plugins {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

QString randomAddress()
{
    // Four words are 16 bytes, which toHex() turns into the 32 lower-case digits an address needs.
    // A fresh address for each test keeps their folders in the temporary directory apart.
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

    // Entries stand in the order the signals came. Declared before _context, so that on
    // destruction the connections go first and no handler can write to a list that is gone.
    QStringList seen;

private:
    QObject _context; // the connections end with the recorder

    static QString describe(const QByteArray& frame)
    {
        // The first byte is the frame type and the rest its payload, so a frame must not be empty
        // here.
        const QByteArray payload = frame.mid(1);
        switch (static_cast<IpcFrameType>(frame.at(0))) {
        case IpcFrameType::Ready:
            return "ready";
        case IpcFrameType::Connected:
            // The process id is four bytes, lowest first: 39 30 00 00 (hex) reads as "connected
            // 12345". Without a payload the entry has no number.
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
    // Also runs after tests that stopped the server themselves, so a second stop has to succeed
    // quietly.
    void TearDown() override { awaitTask(api.stopIpcServer()); }

    void start()
    {
        // The recorder is attached before any waiting, because a signal sent without a connection
        // is lost. A failed ASSERT leaves only start(), not the test that called it.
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

    // The order of these members matters: endpoint is derived from address and folder from
    // endpoint. The recorder is destroyed first, so it hears nothing from the destruction of api.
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
    // Awaiting inside EXPECT_THROW accepts the error whether the call itself throws or its task
    // fails.
    EXPECT_THROW(awaitTask(api.sendIpcMessage("x")), StateError);
    EXPECT_THROW(awaitTask(api.stopIpcServer()), StateError);
}

TEST_F(VyreApiTest, ServesThePipeInAPrivateFolderAndRemovesItOnStop)
{
    start();
    struct stat st {};
    // lstat does not follow links, so the mode and owner are those of the folder's own entry.
    ASSERT_EQ(::lstat(folder.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(QFileInfo::exists(endpoint));
    awaitTask(api.stopIpcServer());
    // The exact list also shows that an orderly stop reports no error and that "finished" comes
    // last.
    EXPECT_EQ(recorder.seen, (QStringList{"ready", "finished"}));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Folders as killed runs, running clients and strangers leave them in the temporary folder; a fixed "now" and
// set change times stand for the passing of time.
TEST(VyreApiStaleFolders, OnlyFoldersOfThisUsersEndedRunsGo)
{
    QTemporaryDir parent;
    QTemporaryDir elsewhere;
    const qint64 now = 1'700'000'000;
    // 31 digits: each case adds the last one to make a valid name, and "short name" leaves it out.
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcde");
    // noLock means the folder has no lock file at all, freeLock that the file is there but nobody
    // locks it, heldLock that it is locked during the sweep.
    enum Lock { noLock, freeLock, heldLock };
    enum Extra { nothing, listening, strangerFile, openToOthers };
    struct Case {
        const char* what;
        QString name;
        Lock lock;
        qint64 age;
        Extra extra;
        bool removed;
    };
    // The ages sit on both sides of each limit: a folder exactly kCorePipeFolderGraceSecs old
    // goes, one a second younger stays. With no lock file the longer
    // kUnlockedCorePipeFolderAgeSecs counts instead, and a listening pipe keeps the folder at any
    // age tried here.
    const QList<Case> cases{
        {"killed run", "KorvelCore_" + hex + "0", freeLock, kCorePipeFolderGraceSecs, nothing, true},
        {"being made", "KorvelCore_" + hex + "1", freeLock, kCorePipeFolderGraceSecs - 1, nothing, false},
        {"running client", "KorvelCore_" + hex + "2", heldLock, 7 * 86400, nothing, false},
        {"older version, ended", "KorvelCore_" + hex + "3", noLock, kUnlockedCorePipeFolderAgeSecs, nothing, true},
        {"older version, recent", "KorvelCore_" + hex + "4", noLock, kUnlockedCorePipeFolderAgeSecs - 1, nothing,
         false},
        {"older version, serving", "KorvelCore_" + hex + "5", noLock, 7 * 86400, listening, false},
        {"holds something else", "KorvelCore_" + hex + "6", freeLock, 86400, strangerFile, false},
        {"others could enter", "KorvelCore_" + hex + "7", freeLock, 86400, openToOthers, false},
        {"short name", "KorvelCore_" + hex, freeLock, 86400, nothing, false},
        {"upper case", "KorvelCore_" + hex.toUpper() + "8", freeLock, 86400, nothing, false},
        {"another program's", "OtherCore_" + hex + "9", freeLock, 86400, nothing, false},
    };
    // Keeps the locked files open until the sweep is over, since closing the descriptor would
    // release the lock. The servers below are kept for the same reason: they must still be
    // listening.
    QList<std::shared_ptr<QFile>> held;
    std::vector<std::unique_ptr<QLocalServer>> servers;
    for (const Case& c : cases) {
        const QString folder = QDir(parent.path()).filePath(c.name);
        // mkdir's mode is narrowed by the umask, so chmod sets the exact bits afterwards.
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), c.extra == openToOthers ? 0755 : 0700), 0);
        ::chmod(QFile::encodeName(folder).constData(), c.extra == openToOthers ? 0755 : 0700);
        if (c.lock != noLock) {
            auto lock = std::make_shared<QFile>(folder + "/" + kCorePipeLockName);
            ASSERT_TRUE(lock->open(QIODevice::ReadWrite));
            if (c.lock == heldLock) {
                // Another open file description: to the sweep it is a lock another process holds.
                ASSERT_EQ(::flock(lock->handle(), LOCK_EX | LOCK_NB), 0);
                held << lock;
            }
        }
        if (c.extra == listening) {
            servers.push_back(std::make_unique<QLocalServer>());
            ASSERT_TRUE(servers.back()->listen(folder + "/pipe"));
        } else {
            QFile pipe(folder + "/pipe"); // what a killed server leaves
            ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        }
        if (c.extra == strangerFile) {
            QFile stranger(folder + "/notes.txt");
            ASSERT_TRUE(stranger.open(QIODevice::WriteOnly));
        }
        // Set last, because creating a file in the folder would move its change time to the
        // present. A week-old folder gets 1700000000 - 604800 = 1699395200.
        const timeval times[2] = {{time_t(now - c.age), 0}, {time_t(now - c.age), 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(folder).constData(), times), 0);
    }
    // A link with a core folder's name leads out of the temporary folder: neither it nor its target is touched.
    const QString target = QDir(elsewhere.path()).filePath("pipe");
    QFile(target).open(QIODevice::WriteOnly);
    // The name is a valid one, so only its being a link can save it.
    const QString link = QDir(parent.path()).filePath("KorvelCore_" + hex + "f");
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));

    // The two names to be removed end in 0 and 3, so this list is already sorted. The sweep's
    // result is sorted below to match, whatever order it visits the folders in.
    QStringList expected;
    for (const Case& c : cases) {
        if (c.removed) {
            expected << c.name;
        }
    }
    QStringList removed = removeStaleCorePipeFolders(parent.path(), QDateTime::fromSecsSinceEpoch(now));
    removed.sort();
    EXPECT_EQ(removed, expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The disk is checked as well as the returned names, so a folder that was reported but
        // left, or removed without a word, fails the test.
        EXPECT_EQ(QFileInfo::exists(QDir(parent.path()).filePath(c.name)), !c.removed);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(VyreApiTest, AServingClientsFolderIsNeverStaleAndItsLockGoesWithIt)
{
    start();
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + kCorePipeLockName));
    // Thirty days ahead the folder is far past the grace time, so its held lock is what has to
    // keep it. The sweep runs in the real temporary directory, where other folders may lie, so
    // only this one's name is checked.
    const QDateTime muchLater = QDateTime::currentDateTimeUtc().addDays(30);
    EXPECT_FALSE(
        removeStaleCorePipeFolders(QFileInfo(folder).path(), muchLater).contains(QFileInfo(folder).fileName()));
    EXPECT_TRUE(QFileInfo::exists(endpoint));
    awaitTask(api.stopIpcServer());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(VyreApiTest, RefusesAFolderThatOthersCouldEnter)
{
    // The folder is there before the server starts, with a mode that lets others in. The server
    // has to refuse it rather than tighten it, and report that on the stream in place of "ready".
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
    // A bad name does not throw from restartIpcServer, unlike a call before initApp: it arrives as
    // an error on the returned stream.
    EXPECT_EQ(recorder.seen, QStringList{"stream error: Invalid core pipe name: \\\\.\\pipe\\Korvel"});
}

TEST_F(VyreApiTest, PeerIsAnnouncedWithItsProcessIdAndMessagesFlowBothWays)
{
    start();
    auto peer = connectPeer();
    // The peer socket lives in the test's own process, so the server must report this very process
    // id.
    const QString connected = QStringLiteral("connected %1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(waitUntil([&] { return recorder.has(connected); }));

    // Byte by byte: the frames do not depend on how the bytes arrive.
    const QByteArray stream = framed(R"({"id":"1"})") + framed("") + framed(R"({"id":"2"})");
    for (char c : stream) {
        peer->write(&c, 1);
        // flush() hands the byte to the socket and processEvents() lets the server read it before
        // the next is written. Otherwise the bytes could arrive together.
        peer->flush();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return recorder.has(R"(data {"id":"2"})"); }));
    // The empty message is a frame of its own and shows up as "data " with nothing behind it.
    EXPECT_EQ(recorder.seen, (QStringList{"ready", connected, R"(data {"id":"1"})", "data ", R"(data {"id":"2"})"}));

    awaitTask(api.sendIpcMessage(R"({"method":"getIsInit"})"));
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        received += peer->readAll();
        // Four bytes of length and the 22 characters of the message, which may arrive in several
        // reads.
        return received.size() >= 4 + 22;
    }));
    EXPECT_EQ(received, framed(R"({"method":"getIsInit"})"));

    peer->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return recorder.has("disconnected"); }));
    // With the peer gone, a message is refused with an error, not kept for the next connection.
    EXPECT_THROW(awaitTask(api.sendIpcMessage("{}")), StateError);
}

TEST_F(VyreApiTest, OversizedMessageIsAnErrorAndEndsTheConnection)
{
    start();
    auto peer = connectPeer();
    // One byte over the limit of 67108864. Only 1024 bytes of body follow, so the server has to
    // decide by the length alone.
    const auto header = pipeMessageHeader(kPipeMessageLimit + 1);
    peer->write(header.data(), header.size());
    peer->write(QByteArray(1024, 'x'));
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return recorder.has("disconnected"); }));
    // mid(2) skips "ready" and the connected entry. The error must come before the disconnection
    // it causes.
    EXPECT_EQ(recorder.seen.mid(2), (QStringList{"error IPC message too large: 67108865 bytes", "disconnected"}));
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QLocalSocket::UnconnectedState; }));
}

TEST_F(VyreApiTest, TruncatedMessageIsDroppedWithTheConnection)
{
    start();
    auto peer = connectPeer();
    // Eight of 14 bytes: the length and the first four characters of the body.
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
    // filter() matches parts of an entry, so "disconnected" would count too. One match therefore
    // means that the second peer was never announced and the first never dropped.
    EXPECT_EQ(recorder.seen.filter("connected").size(), 1);
    awaitTask(api.sendIpcMessage("{}"));
    // Six bytes are the length and "{}": the message goes to the first peer, whose connection
    // outlived the refusal.
    EXPECT_TRUE(waitUntil([&] { return first->bytesAvailable() >= 6; }));
}

TEST_F(VyreApiTest, RestartEndsTheEarlierServersStream)
{
    start();
    Recorder second;
    second.attach(api.restartIpcServer(address));
    // Checked without waiting, so the old stream must have finished by the time restartIpcServer
    // returns. The address is the same, so the new server needs the folder the old one used.
    EXPECT_EQ(recorder.seen, (QStringList{"ready", "finished"}));
    ASSERT_TRUE(waitUntil([&] { return second.has("ready"); }));
}

TEST_F(VyreApiTest, StandInCoreIsAnnouncedWithItsOwnProcessId)
{
    start();
    QProcess core;
    // The program gets the address as its only argument and connects by itself.
    core.start(KORVEL_FAKE_CORE, {address});
    ASSERT_TRUE(core.waitForStarted(5000));
    const QString connected = QStringLiteral("connected %1").arg(core.processId());
    ASSERT_TRUE(waitUntil([&] { return recorder.has(connected); })) << recorder.seen.join(", ").toStdString();
    awaitTask(api.sendIpcMessage(R"({"id":"1","method":"getIsInit","arguments":null})"));
    // The third entry, after "ready" and the connected one, is the answer to the request.
    ASSERT_TRUE(waitUntil([&] { return recorder.seen.size() > 2; }));
    EXPECT_EQ(recorder.seen.last(), R"(data {"id":"1","result":false})");
    // A killed process sends no farewell, so the server has to notice the closed socket.
    core.kill();
    core.waitForFinished(5000);
    EXPECT_TRUE(waitUntil([&] { return recorder.has("disconnected"); }));
}

} // namespace
} // namespace korvel::plugins
