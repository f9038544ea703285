/*
 * Checks the plain values the chats are built from, without loading a chat page: session data,
 * storage keys, widget addresses, posted messages and script texts. Small builders make a user or
 * a subscription, the functions turn them into ordered key and value pairs or strings, and the
 * tests compare those literally. The later tests cover two pieces of state that outlast a single
 * test: the remembered browser check, and the web engine profiles with their folders on disk.
 * Those tests put the probe back or work in a temporary home folder, so the next test starts
 * fresh.
 */
#include "pages/support/chat_values.h"
#include "pages/support/customer_service_web_view.h"
#include "webview/chat_web_page.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace korvel::support {
namespace {

// 1024 * 1024 * 1024 bytes. The formatted sizes count in this unit although they say GB, so 10 *
// kGiB reads "10.00 GB".
constexpr qint64 kGiB = 1073741824;

// Makes a subscription from a quota and a total use, both in bytes; without a reset day the field
// stays empty.
SubscribeInfo subscription(qint64 quota, qint64 used, std::optional<qint64> resetDay = std::nullopt)
{
    SubscribeInfo info;
    info.transferEnable = quota;
    info.u = used / 2;
    // Takes the rest instead of halving again, so the two parts add up to the total for odd
    // numbers too: 5 becomes 2 and 3.
    info.d = used - used / 2;
    info.plan.id = 7;
    info.plan.name = QStringLiteral("Pro");
    info.expiredAt = 1767225600; // 2026-01-01 00:00 UTC
    info.resetDay = resetDay;
    return info;
}

// Amounts are in hundredths of the currency unit: 1234 stands for 12.34.
UserInfo user(const QString& email, qint64 balance = 0, qint64 commission = 0)
{
    UserInfo info;
    info.email = email;
    info.balance = balance;
    info.commissionBalance = commission;
    return info;
}

// Returns the first value under the key. The marker "<absent>" keeps a missing key apart from one
// whose value is empty, so a test can state that a key was left out.
QString valueOf(const ChatValues& values, const QString& key)
{
    for (const auto& [k, v] : values) {
        if (k == key) {
            return v;
        }
    }
    return QStringLiteral("<absent>");
}

// Keeps the order of the pairs, so comparing with a list checks which keys are there and in which
// sequence.
QStringList keysOf(const ChatValues& values)
{
    QStringList keys;
    for (const auto& pair : values) {
        keys << pair.first;
    }
    return keys;
}

// Without a subscription only the first two keys are present; with one the plan's keys follow in a
// fixed order.
TEST(CrispValues, SessionDataFollowsTheSubscription)
{
    EXPECT_EQ(keysOf(crispSessionData(QStringLiteral("1.2.3"), std::nullopt)),
              (QStringList{"platform", "app_version"}));
    EXPECT_EQ(valueOf(crispSessionData(QStringLiteral("1.2.3"), std::nullopt), QStringLiteral("app_version")),
              QStringLiteral("1.2.3"));

    // Of 10 units 3 are used, so 7.00 GB remain and the use is 3 / 10 = 30.00%.
    const ChatValues full = crispSessionData(QStringLiteral("1"), subscription(10 * kGiB, 3 * kGiB, 5));
    EXPECT_EQ(keysOf(full),
              (QStringList{"platform", "app_version", "plan_name", "plan_id", "expired_at", "transfer_enable",
                           "used_traffic", "remaining_traffic", "usage_percentage", "reset_day"}));
    EXPECT_EQ(valueOf(full, QStringLiteral("plan_id")), QStringLiteral("7"));
    EXPECT_EQ(valueOf(full, QStringLiteral("transfer_enable")), QStringLiteral("10.00 GB"));
    EXPECT_EQ(valueOf(full, QStringLiteral("remaining_traffic")), QStringLiteral("7.00 GB"));
    EXPECT_EQ(valueOf(full, QStringLiteral("usage_percentage")), QStringLiteral("30.00%"));
    EXPECT_EQ(valueOf(full, QStringLiteral("reset_day")), QStringLiteral("5"));

    struct Case {
        const char* name;
        SubscribeInfo info;
        const char* key;
        const char* expected;
    };
    // The edges of the arithmetic: a quota of 0 must not be divided by, and 1 - 2 units shows as
    // "-1.00 GB" instead of being cut off at zero. A missing reset day drops the key rather than
    // sending an empty value.
    const Case cases[] = {
        {"a zero quota is 0 percent used", subscription(0, kGiB), "usage_percentage", "0.00%"},
        {"use beyond the quota leaves a negative rest", subscription(kGiB, 2 * kGiB), "remaining_traffic", "-1.00 GB"},
        {"no reset day, no key", subscription(kGiB, 0), "reset_day", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueOf(crispSessionData(QString(), c.info), QString::fromLatin1(c.key)),
                  QString::fromLatin1(c.expected));
    }
}

TEST(CrispValues, WithoutAUserTheNameIsUserAndTheKeyEndsInTheBar)
{
    EXPECT_EQ(crispUserName(std::nullopt), QStringLiteral("User"));
    EXPECT_EQ(crispUserEmail(std::nullopt), QString());
    EXPECT_EQ(crispUserName(user(QStringLiteral("a@b.c"))), QStringLiteral("a@b.c"));
    // The text before encoding is the site, a bar and the email, so an empty email leaves "site|".
    // The URL variant of Base64 writes "-" and "_" where the usual one has "+" and "/".
    EXPECT_EQ(crispChatCacheKey(QStringLiteral("site"), QString()),
              QStringLiteral("crisp_chat_state_")
                  + QString::fromLatin1(QByteArray("site|").toBase64(QByteArray::Base64UrlEncoding)));
}

TEST(CrispValues, UploadInfoCarriesAnApostropheUnchanged)
{
    const QString info = crispUploadInfo(QStringLiteral("w"), QStringLiteral("o'neil@x.io"),
                                         QStringLiteral("o'neil@x.io"), {{"platform", "Windows"}});
    // The whole text is compared, so the order matters: QJsonObject sorts its keys, which puts
    // "email" first and "webid" last. An apostrophe needs no escape in JSON and must pass through
    // as it is.
    EXPECT_EQ(info, QStringLiteral(R"({"email":"o'neil@x.io","name":"o'neil@x.io","session_data":{"platform":)"
                                   R"("Windows"},"webid":"w"})"));
}

TEST(ChatwootValues, CustomAttributesAndTheExpiryMark)
{
    // One day (86400 s) after the expiry that subscription() sets, so its plan counts as expired.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600 + 86400);
    EXPECT_TRUE(chatwootCustomAttributes(std::nullopt, std::nullopt, QStringLiteral("$"), now).isEmpty());
    const ChatValues zero =
        chatwootCustomAttributes(user(QStringLiteral("a@b.c")), std::nullopt, QStringLiteral("$"), now);
    // Balances of zero are left out altogether, which leaves only the platform.
    EXPECT_EQ(keysOf(zero), QStringList{"platform"});
    const ChatValues rich = chatwootCustomAttributes(user(QStringLiteral("a@b.c"), 1234, 5), subscription(kGiB, 0),
                                                     QStringLiteral("$"), now);
    EXPECT_EQ(keysOf(rich), (QStringList{"platform", "balance", "commission_balance", "plan_name", "expired_at",
                                         "transfer_enable", "used_traffic"}));
    // 1234 hundredths become "$12.34", and 5 keeps its leading zeros as "$0.05".
    EXPECT_EQ(valueOf(rich, QStringLiteral("balance")), QStringLiteral("$12.34"));
    EXPECT_EQ(valueOf(rich, QStringLiteral("commission_balance")), QStringLiteral("$0.05"));
    EXPECT_EQ(valueOf(rich, QStringLiteral("expired_at")), QStringLiteral("Expired!"));
    // Without a subscription there is no platform either when there is no user.
    const ChatValues noUser = chatwootCustomAttributes(std::nullopt, subscription(kGiB, 0), QStringLiteral("$"), now);
    EXPECT_EQ(valueOf(noUser, QStringLiteral("platform")), QStringLiteral("<absent>"));
    // No expiry means a plan that does not end; it must not be mistaken for an expired one.
    EXPECT_EQ(chatwootExpiredAt(std::nullopt, now), QStringLiteral("Infinite"));
}

TEST(ChatwootValues, LocalesMapThroughTheTable)
{
    // The hyphen in "zh-TW" is treated like an underscore. A name without an entry of its own
    // falls back to its language, as "vi_VN" does to "vi" and "zh_Hant_TW" to "zh_CN". When the
    // language is unknown too, or the name is empty, the result is "en".
    const std::pair<const char*, const char*> cases[] = {
        {"zh_CN", "zh_CN"}, {"zh-TW", "zh_TW"}, {"zh_Hant_TW", "zh_CN"}, {"pt_BR", "en"},
        {"ja", "ja"},       {"", "en"},         {"vi_VN", "vi"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(chatwootLocale(QString::fromLatin1(name)), QString::fromLatin1(expected));
    }
}

TEST(ChatwootValues, ConversationKeysTellOwnersApart)
{
    const QString base = QStringLiteral("https://chat.example");
    const QString anonymous = chatwootConversationKey(base, QStringLiteral("tok"), std::nullopt);
    // No email and an empty email are the same owner, so a conversation is found again whichever
    // way the missing user is expressed.
    EXPECT_EQ(anonymous, chatwootConversationKey(base, QStringLiteral("tok"), QString()));
    EXPECT_EQ(anonymous,
              QStringLiteral("chatwoot_conversation_")
                  + QString::fromLatin1(
                      QByteArray("https://chat.example|tok|anonymous").toBase64(QByteArray::Base64UrlEncoding)));
    // A signed-in user must get another key, or two people on one computer would share a
    // conversation.
    EXPECT_NE(anonymous, chatwootConversationKey(base, QStringLiteral("tok"), QStringLiteral("a@b.c")));
}

TEST(ChatwootValues, WidgetAddressCarriesTheTokenOnlyWhenKnown)
{
    const QUrl bare = chatwootWidgetUrl(QStringLiteral("https://chat.example"), QStringLiteral("a/b c"),
                                        QStringLiteral("en"), std::nullopt);
    // Compared in fully encoded form, because the default form of a QUrl may show some characters
    // decoded. The slash must be %2F and the space %20, and no conversation parameter appears when
    // none is known.
    EXPECT_EQ(bare.toString(QUrl::FullyEncoded),
              QStringLiteral("https://chat.example/widget?website_token=a%2Fb%20c&locale=en"));
    const QUrl withToken = chatwootWidgetUrl(QStringLiteral("https://chat.example"), QStringLiteral("t"),
                                             QStringLiteral("ja"), QStringLiteral("conv&1=2"));
    // The token contains "&" and "=", which would split the query if written unescaped. Reading it
    // back unchanged shows that writer and reader agree.
    EXPECT_EQ(chatwootConversationFromUrl(withToken), QStringLiteral("conv&1=2"));
    EXPECT_TRUE(chatwootConversationFromUrl(bare).isEmpty());
}

TEST(ChatwootValues, MessagesPostedIntoTheChat)
{
    const QStringList withUser =
        chatwootMessages(user(QStringLiteral("o'neil@x.io")), QStringLiteral("en"), {{"platform", "Windows"}});
    ASSERT_EQ(withUser.size(), 3);
    EXPECT_EQ(withUser[0], QStringLiteral(R"(chatwoot-widget:{"event":"set-user","identifier":"o'neil@x.io",)"
                                          R"("user":{"email":"o'neil@x.io","name":"o'neil"}})"));
    EXPECT_EQ(withUser[1], QStringLiteral(R"(chatwoot-widget:{"event":"set-locale","locale":"en"})"));
    EXPECT_TRUE(withUser[2].startsWith(QStringLiteral(R"(chatwoot-widget:{"customAttributes":{"platform")")));
    // With neither a user nor attributes, the messages about them are dropped and only the locale
    // is sent.
    EXPECT_EQ(chatwootMessages(std::nullopt, QStringLiteral("ko"), {}),
              QStringList{R"(chatwoot-widget:{"event":"set-locale","locale":"ko"})"});
}

TEST(ChatwootValues, HarvestedTokensNeedEightToFiveHundredTwelveCharacters)
{
    // Seven characters are one too few and 513 one too many. The text "null", which a script
    // yields for a missing value, fails as well.
    EXPECT_FALSE(usableConversationToken(QStringLiteral("1234567")));
    EXPECT_FALSE(usableConversationToken(QStringLiteral("null")));
    EXPECT_FALSE(usableConversationToken(QString(513, u'x')));
    // Surrounding blanks are removed: 11 characters go in and the 8 that remain are just enough.
    EXPECT_EQ(usableConversationToken(QStringLiteral("  12345678 ")), QStringLiteral("12345678"));
}

TEST(ChatScripts, ValuesWrittenIntoScriptsCannotEndThem)
{
    // Three characters could break out of a script: the quote ends the string, "</script>" ends
    // the element even inside a string, and U+2028 counts as a line break in older JavaScript. The
    // apostrophe stays, since the literal is written in double quotes.
    EXPECT_EQ(jsString(QStringLiteral("o'neil\"</script>\u2028")), QStringLiteral("\"o'neil\\\"<\\/script>\\u2028\""));
    EXPECT_TRUE(
        chatUploadPatchScript(QStringLiteral("_crispXhrPatched")).contains(QStringLiteral("\"_crispXhrPatched\"")));
    EXPECT_TRUE(
        chatSnapshotFunctions(QStringLiteral("sales")).contains(QStringLiteral("var snapshotFilter = \"sales\";")));
}

// Each case asks twice and expects a single probe call, then resets and expects a second one. The
// count is what proves that the answer is remembered.
TEST(WebView2Checker, AsksOnceUntilReset)
{
    struct Case {
        const char* name;
        std::function<std::optional<QString>()> probe;
        bool expected;
    };
    // A probe that throws counts as no browser: the exception must not reach the caller.
    const Case cases[] = {
        {"a version", [] { return std::optional<QString>(QStringLiteral("120.0")); }, true},
        {"no version", [] { return std::optional<QString>(); }, false},
        {"a failure", []() -> std::optional<QString> { throw std::runtime_error("no runtime"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        // Setting a probe also has to drop the remembered answer. The previous case left one
        // behind, and with it the count below would stay at 0.
        webview::WebView2Checker::setProbe([&] {
            ++asked;
            return c.probe();
        });
        EXPECT_EQ(testing::awaitTask(webview::WebView2Checker::isWebView2Available()), c.expected);
        EXPECT_EQ(testing::awaitTask(webview::WebView2Checker::isWebView2Available()), c.expected);
        EXPECT_EQ(asked, 1);
        webview::WebView2Checker::reset();
        testing::awaitTask(webview::WebView2Checker::isWebView2Available());
        EXPECT_EQ(asked, 2);
    }
    // The probe refers to variables of the loop, so it must not stay installed. With an empty one
    // the checker is expected to answer yes.
    webview::WebView2Checker::setProbe({});
    EXPECT_TRUE(testing::awaitTask(webview::WebView2Checker::isWebView2Available()));
}

TEST(ChatwootWebViewEnv, TheFolderIsOwnerOnlyAndSignOutClearsIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QWebEngineProfile* profile = webview::ChatwootWebViewEnv::getEnvironment(home.path());
    ASSERT_NE(profile, nullptr);
    // A second call must hand back the living profile: the chats of one home folder share it.
    EXPECT_EQ(webview::ChatwootWebViewEnv::getEnvironment(home.path()), profile);
    // An off-the-record profile would keep nothing on disk, and conversations would not survive a
    // restart.
    EXPECT_FALSE(profile->isOffTheRecord());
    const QString folder = QDir(home.path()).filePath(QStringLiteral("chatwoot_webview2"));
    EXPECT_TRUE(profile->persistentStoragePath().startsWith(folder));
    const QFile::Permissions permissions = QFile::permissions(folder);
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // None of the six group and other bits may be set, because the folder holds the conversations
    // of the person signed in.
    EXPECT_FALSE(permissions
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                    | QFile::ExeOther));
    // A file of the test's own stands for leftover chat data, so the result does not depend on
    // when the web engine writes.
    QFile marker(QDir(folder).filePath(QStringLiteral("marker")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    webview::ChatwootWebViewEnv::clear(home.path());
    EXPECT_FALSE(QFileInfo::exists(marker.fileName()));
    QWebEngineProfile* fresh = webview::ChatwootWebViewEnv::getEnvironment(home.path());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, profile);
    EXPECT_TRUE(QFileInfo::exists(folder));
}

// Hidden and system entries are listed too, so a leftover of that kind cannot go unnoticed.
// Without the filter for "." and ".." the list would never be empty.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// The web engine writes a profile's folder on threads of its own, for a while after the profile was dropped and
// even after it was deleted; nothing tells when it is done. So each profile has a folder of its own and whatever
// shows up in a folder no living profile uses is removed by the next sweep.
TEST(ChatwootWebViewEnv, NothingOfTheDroppedProfileComesBackAfterSignOut)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString root = QDir(home.path()).filePath(QStringLiteral("chatwoot_webview2"));
    // A QPointer turns null when its object is deleted, which lets the test watch how long the
    // profile lives.
    QPointer<QWebEngineProfile> dropped = webview::ChatwootWebViewEnv::getEnvironment(home.path());
    ASSERT_NE(dropped, nullptr);
    // The storage path lies one level below the profile's own folder, so its parent is the folder
    // that has to disappear.
    const QString droppedFolder = QFileInfo(dropped->persistentStoragePath()).absolutePath();
    auto* page = new QWebEnginePage(dropped.data());
    // Registers the page as a user of the profile. This is how clear() knows that the profile must
    // stay until the page is gone.
    webview::ChatwootWebViewEnv::trackPage(page);
    page->setHtml(QStringLiteral("<script>localStorage.setItem('cw_conversation', 'secret');</script>"));
    // The folder has to exist first; otherwise its absence later on would prove nothing.
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return QFileInfo::exists(dropped->persistentStoragePath()); }));

    webview::ChatwootWebViewEnv::clear(home.path());
    // The open page keeps its profile; the next chat gets another one, in another folder.
    EXPECT_FALSE(dropped.isNull());
    QWebEngineProfile* fresh = webview::ChatwootWebViewEnv::getEnvironment(home.path());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, dropped.data());
    const QString freshFolder = QFileInfo(fresh->persistentStoragePath()).absolutePath();
    EXPECT_NE(freshFolder, droppedFolder);
    // The new folder sits directly under the common root, beside the dropped one, where a sweep
    // finds both.
    EXPECT_EQ(QFileInfo(freshFolder).absolutePath(), QFileInfo(root).absoluteFilePath());

    // The last page gone, the profile and its folder go.
    delete page;
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return dropped.isNull(); }));
    // Let the engine finish the late writes of the deleted profile; the next chat's sweep removes them.
    korvel::testing::settle(1500);
    // The call returns the profile already in use and sweeps on the way, so opening a chat cleans
    // up even when nothing new is created.
    EXPECT_EQ(webview::ChatwootWebViewEnv::getEnvironment(home.path()), fresh);
    EXPECT_FALSE(QFileInfo::exists(droppedFolder));
    // The wait is meant to run out: for 2000 ms the folder must not reappear, which a single look
    // could not show.
    EXPECT_FALSE(korvel::testing::waitUntil([&] { return QFileInfo::exists(droppedFolder); }, 2000));
    EXPECT_EQ(entriesOf(root), QStringList{QFileInfo(freshFolder).fileName()});

    // Signing out with no page open deletes the profile and its folder at once.
    QPointer<QWebEngineProfile> watched(fresh);
    webview::ChatwootWebViewEnv::clear(home.path());
    // Checked without a wait, since with no page left the deletion has to happen inside clear()
    // itself.
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(entriesOf(root).isEmpty());
}

TEST(ChatwootWebViewEnv, TheSweepRemovesWhatNoLivingProfileUses)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QDir root(QDir(home.path()).filePath(QStringLiteral("chatwoot_webview2")));
    // The flat layout of earlier versions, and a folder the engine wrote after its profile had gone.
    ASSERT_TRUE(root.mkpath(QStringLiteral("storage/Local Storage")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("profile-old/storage")));
    // A file deep inside the folder makes sure the sweep removes whole trees, not just empty
    // folders.
    QFile cookies(root.filePath(QStringLiteral("profile-old/storage/Cookies")));
    ASSERT_TRUE(cookies.open(QIODevice::WriteOnly));
    cookies.close();

    // No profile has been created for this home folder yet, so nothing under the root is in use
    // and all of it goes.
    webview::ChatwootWebViewEnv::sweep(home.path());
    EXPECT_TRUE(entriesOf(root.path()).isEmpty());
    // Put back so that the call below is tested as well: creating a profile must sweep the same
    // leftovers.
    ASSERT_TRUE(root.mkpath(QStringLiteral("profile-old/storage")));

    QWebEngineProfile* profile = webview::ChatwootWebViewEnv::getEnvironment(home.path());
    ASSERT_NE(profile, nullptr);
    // Two steps up the path: from the storage folder to the profile's folder, and from there to
    // its bare name, which is what entriesOf lists.
    const QString live = QFileInfo(QFileInfo(profile->persistentStoragePath()).absolutePath()).fileName();
    EXPECT_EQ(entriesOf(root.path()), QStringList{live});

    // A leftover that turns up while a profile is alive must go too, without touching the folder
    // in use.
    ASSERT_TRUE(root.mkpath(QStringLiteral("profile-late")));
    EXPECT_EQ(webview::ChatwootWebViewEnv::getEnvironment(home.path()), profile);
    EXPECT_EQ(entriesOf(root.path()), QStringList{live});
    // Drops the profile before the temporary home folder is removed, so no living profile points
    // into a deleted folder.
    webview::ChatwootWebViewEnv::clear(home.path());
}

} // namespace
} // namespace korvel::support
