/*
 * Checks the helpers behind the customer service chat: text formatting, cache keys, file answers
 * as JSON, snapshot parsing, and the state machine that reloads a chat after a failed load. The
 * helpers are plain functions, so their tests compare input with output. The state tests advance a
 * ManualClock by hand and count reload requests with a QSignalSpy. Their steps depend on order,
 * because a failure builds on the count left by the one before.
 */
#include "pages/support/customer_service_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::support {
namespace {

TEST(CustomerServiceTextsTest, Traffic)
{
    // One GB is 1024^3 bytes, so 1610612736 / 1073741824 gives 1.50. A negative amount keeps its
    // sign instead of being cut to zero.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0.00 GB"}, {1073741824, "1.00 GB"}, {1610612736, "1.50 GB"}, {-1610612736, "-1.50 GB"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(formatCustomerServiceTraffic(bytes), QString::fromLatin1(text)) << bytes;
    }
}

TEST(CustomerServiceTextsTest, ExpiryDate)
{
    EXPECT_EQ(formatCustomerServiceExpiredAt(std::nullopt), QStringLiteral("Infinite"));
    // Noon keeps the moment far from midnight, so the expected day does not sit on a boundary.
    const QDateTime january(QDate(2030, 1, 5), QTime(12, 0));
    const qint64 seconds = january.toSecsSinceEpoch();
    EXPECT_EQ(formatCustomerServiceExpiredAt(seconds), QStringLiteral("2030-01-05"));
    // The same moment in milliseconds must give the same day, so the formatter has to tell the two
    // units apart.
    EXPECT_EQ(formatCustomerServiceExpiredAt(seconds * 1000), QStringLiteral("2030-01-05"));
}

TEST(CustomerServiceTextsTest, CacheKey)
{
    const QString site = QStringLiteral("https://chat.example.com/page");
    // No user at all shares the key of a user called "anonymous", while an empty user name gets a
    // key of its own.
    EXPECT_EQ(buildCustomerServiceCacheKey(site, std::nullopt),
              buildCustomerServiceCacheKey(site, QStringLiteral("anonymous")));
    const QString empty = buildCustomerServiceCacheKey(site, QString());
    EXPECT_NE(empty, buildCustomerServiceCacheKey(site, std::nullopt));
    // The key is the prefix plus the Base64 of three fields joined by '|'. An empty user leaves
    // the last field blank but keeps its separator.
    EXPECT_EQ(
        empty,
        QStringLiteral("customer_service_cache_")
            + QString::fromLatin1(
                QByteArray("salesmartly|https://chat.example.com/page|").toBase64(QByteArray::Base64UrlEncoding)));
    // The URL alphabet writes '-' and '_' where ordinary Base64 has '+' and '/'.
    EXPECT_FALSE(buildCustomerServiceCacheKey(site, QStringLiteral("a?b>c@x.com")).contains(u'/'));
}

TEST(CustomerServiceTextsTest, MimeTypes)
{
    // The text after the last dot decides, whatever its letter case, so archive.tar.png is a PNG.
    // A lone leading dot or a trailing dot counts as no extension and gets the octet-stream type.
    const std::pair<const char*, const char*> cases[] = {
        {"photo.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.png", "image/png"},
        {"a.gif", "image/gif"},
        {"a.webp", "image/webp"},
        {"a.bmp", "image/bmp"},
        {"doc.pdf", "application/pdf"},
        {"a.exe", "application/octet-stream"},
        {".png", "application/octet-stream"},
        {"name.", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
        {"archive.tar.png", "image/png"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(customerServiceMimeType(QString::fromLatin1(name)), QString::fromLatin1(type)) << name;
    }
}

TEST(CustomerServiceFilesTest, SelectionAnswers)
{
    // An empty path answers with success alone. The whole object is compared, so an added error
    // entry would fail here, unlike for the file that cannot be found below.
    EXPECT_EQ(customerServiceFileSelection(QString(), QStringLiteral("t: ")), (Json{{"success", false}}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.PNG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG-bytes");
    // Closing flushes the buffered bytes to disk before the helper reads the file.
    file.close();
    const Json answer = customerServiceFileSelection(path, QStringLiteral("t: "));
    EXPECT_EQ(answer["success"], true);
    EXPECT_EQ(answer["fileName"], "shot.PNG");
    EXPECT_EQ(answer["mimeType"], "image/png");
    // The size counts raw bytes: 0x89 plus the nine characters after it make 10, while their
    // Base64 text is 16 characters long.
    EXPECT_EQ(answer["fileSize"], 10);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(answer["fileData"].get<std::string>())),
              QByteArray("\x89PNG-bytes"));

    const Json missing = customerServiceFileSelection(dir.filePath(QStringLiteral("gone.png")), QStringLiteral("t: "));
    EXPECT_EQ(missing["success"], false);
    EXPECT_TRUE(missing.contains("error"));
}

TEST(CustomerServiceFilesTest, SnapshotsReadBackOnlyAsObjects)
{
    EXPECT_FALSE(readChatStateSnapshot(QString()));
    EXPECT_FALSE(readChatStateSnapshot(QStringLiteral("not json")));
    EXPECT_FALSE(readChatStateSnapshot(QStringLiteral("[1,2]")));
    const std::optional<Json> snapshot =
        readChatStateSnapshot(QStringLiteral(R"({"localStorage":{"sales_a":"1"},"updatedAt":5})"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["updatedAt"], 5);
}

TEST(ChatLoadStateTest, RetriesThreeTimesAfter2_4And6Seconds)
{
    ManualClock clock{0};
    ChatLoadState state(clock);
    QSignalSpy reloads(&state, &ChatLoadState::reloadRequested);
    state.startLoading();
    const qint64 waits[] = {2'000, 4'000, 6'000};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        state.fail(QStringLiteral("down"));
        EXPECT_EQ(state.phase(), ChatLoadState::Phase::error);
        EXPECT_EQ(state.retryCount(), n);
        EXPECT_EQ(state.offersRetryButton(), n < 3);
        // Failure n waits n * 2000 ms. Stopping 1 ms short and then adding it pins the exact
        // moment: for n = 2 nothing happens at 3999 ms and the reload comes at 4000 ms.
        clock.advance(waits[n - 1] - 1);
        EXPECT_EQ(reloads.count(), n - 1);
        clock.advance(1);
        EXPECT_EQ(reloads.count(), n);
        EXPECT_EQ(state.phase(), ChatLoadState::Phase::loading);
    }
    state.fail(QStringLiteral("down"));
    clock.advance(60'000);
    EXPECT_EQ(reloads.count(), 3);
    EXPECT_FALSE(state.offersRetryButton());
    // Once the three automatic reloads are used up, even a direct retry() asks for nothing.
    state.retry();
    EXPECT_EQ(reloads.count(), 3);
}

TEST(ChatLoadStateTest, TheRetryButtonStartsTheCountAgainAndClosingStopsEverything)
{
    ManualClock clock{0};
    ChatLoadState state(clock);
    QSignalSpy reloads(&state, &ChatLoadState::reloadRequested);
    state.fail(QStringLiteral("down"));
    // Two failures in a row leave a wait pending; the 10 s advance below outlasts both the 2 s and
    // the 4 s delay.
    state.fail(QStringLiteral("down"));
    EXPECT_EQ(state.retryCount(), 2);
    state.retry();
    EXPECT_EQ(state.retryCount(), 0);
    EXPECT_EQ(state.phase(), ChatLoadState::Phase::loading);
    EXPECT_EQ(reloads.count(), 1);
    // The retry replaced the pending automatic one.
    clock.advance(10'000);
    EXPECT_EQ(reloads.count(), 1);

    state.fail(QStringLiteral("down"));
    state.close();
    clock.advance(10'000);
    EXPECT_EQ(reloads.count(), 1);
    // A load that finishes after close() must not change the phase, which stays at the error from
    // before.
    state.markLoaded();
    EXPECT_EQ(state.phase(), ChatLoadState::Phase::error);
}

} // namespace
} // namespace korvel::support
