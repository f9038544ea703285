/*
 * Checks stored profiles and scripts, from their JSON form to the files on disk, and the download
 * that fills a profile. The download cases run ProfileFiles against callbacks supplied by the
 * ProfileDownloads class, so a case steers the answer through its members and then looks at the
 * events, the returned profile and the folder. An update fetches the bytes, decodes them, has the
 * core validate them and writes the result. The rule behind most failure cases is that the
 * previous file survives and nothing else is left beside it.
 */
#include "models/profile.h"
#include "storage/full_disk.h"
#include "support/event_wait.h"
#include "util/file_ext.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(SubscriptionInfo, ReadsTheUserinfoHeader)
{
    // Fields are separated by semicolons and trimmed, names are matched with their case, and a
    // missing field is 0. The last entry of a name counts even when it is unreadable, so
    // "upload=5; upload=x" gives 0 and not 5. Values must be whole 64-bit integers: "1e3" and
    // "12=3" give 0, 0x10 gives 16, and the largest value still fits while twenty nines do not.
    struct Case {
        std::optional<QString> header;
        SubscriptionInfo expected;
    } cases[] = {
        {QStringLiteral("upload=100; download=200; total=300; expire=400"), {100, 200, 300, 400}},
        {QStringLiteral("upload=1;download=2"), {1, 2, 0, 0}},
        {QStringLiteral(" ;  upload  =  5  ;; "), {5, 0, 0, 0}},
        {QStringLiteral("Upload=5"), {0, 0, 0, 0}},
        {QStringLiteral("upload=1; upload=2"), {2, 0, 0, 0}},
        {QStringLiteral("=5; upload=; upload"), {0, 0, 0, 0}},
        {QStringLiteral(""), {0, 0, 0, 0}},
        {std::nullopt, {0, 0, 0, 0}},
        {QStringLiteral("upload=1.5; download=12=3; total=1e3; expire=10GB"), {0, 0, 0, 0}},
        {QStringLiteral("upload=5; upload=x"), {0, 0, 0, 0}},
        {QStringLiteral("upload=-3; download=+4; total=0x10; expire=9223372036854775807"),
         {-3, 4, 16, 9223372036854775807}},
        {QStringLiteral("upload=99999999999999999999"), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubscriptionInfo::formHString(c.header), c.expected) << c.header.value_or("<null>").toStdString();
    }
}

// The smallest profile the cases need. It has no URL, so it counts as a local file profile until a
// caller sets one.
Profile makeProfile(qint64 id, const QString& label)
{
    Profile p;
    p.id = id;
    p.label = label;
    p.autoUpdateDuration = std::chrono::hours(24);
    return p;
}

TEST(Profiles, LabelsAreMadeDistinctWhenStored)
{
    // A clash raises the number at the end of the label or starts with (1), and repeats while the
    // result is taken. Leading zeros are lost, so Sub(007) leads to Sub(8). A profile does not
    // clash with itself. Labels are compared trimmed, and a blank one is compared by its id, which
    // is why an empty label under id 10 meets the label "10" and becomes 10(1).
    struct Case {
        const char* name;
        QList<QString> existing; // labels of profiles 1, 2, ...
        qint64 id;
        QString label;
        QString expected;
    } cases[] = {
        {"new clashing label", {"Sub"}, 10, "Sub", "Sub(1)"},
        {"next free number", {"Sub", "Sub(1)"}, 10, "Sub", "Sub(2)"},
        {"own label under own id", {"Sub", "Other"}, 1, "Sub", "Sub"},
        {"counter rolls over", {"Sub(99)"}, 10, "Sub(99)", "Sub(100)"},
        {"three digits", {"Sub(100)"}, 10, "Sub(100)", "Sub(101)"},
        {"leading zeros", {"Sub(007)"}, 10, "Sub(007)", "Sub(8)"},
        {"blank label clashing with nothing stays", {"  "}, 10, "  ", "  "},
        {"padded label clashes with trimmed one", {"A"}, 10, " A ", "A(1)"},
        {"blank label whose id is taken as a label", {"10"}, 10, "", "10(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Profile> list;
        // Existing profiles get the ids 1, 2 and so on. A case with id 1 therefore replaces the
        // first entry, and id 10 is a new profile.
        for (qsizetype i = 0; i < c.existing.size(); ++i) {
            list.append(makeProfile(i + 1, c.existing[i]));
        }
        const auto [stored, profile] = copyAndAddProfile(list, makeProfile(c.id, c.label));
        EXPECT_EQ(profile.label, c.expected);
        // The returned profile must be the one in the returned list. A caller that kept its own
        // copy would still have the label from before the change.
        EXPECT_EQ(getProfile(stored, c.id), profile);
    }
}

TEST(Profiles, StoredProfileReplacesItsPlaceOrIsAppended)
{
    const QList<Profile> list{makeProfile(1, "A"), makeProfile(2, "B")};
    Profile changed = makeProfile(1, "A");
    changed.url = QStringLiteral("https://example.com/sub");
    auto [replaced, stored] = copyAndAddProfile(list, changed);
    // The changed profile stays in first place; appending it after a removal would reorder the
    // list.
    EXPECT_EQ(replaced, (QList<Profile>{changed, list[1]}));
    auto [appended, added] = copyAndAddProfile(list, makeProfile(3, "C"));
    EXPECT_EQ(appended.size(), 3);
    EXPECT_EQ(appended.last(), added);
    EXPECT_EQ(list.size(), 2); // the given list is left alone

    // A missing id and an unknown id both give no profile instead of an error.
    EXPECT_FALSE(getProfile(list, std::nullopt).has_value());
    EXPECT_FALSE(getProfile(list, 9).has_value());
}

TEST(Profiles, JsonRoundTripAndLegacyDocuments)
{
    Profile p = makeProfile(7431859123456789, "Work");
    p.currentGroupName = QStringLiteral("Proxy");
    p.url = QStringLiteral("https://example.com/sub?token=1");
    // Built without a zone, so it is local time, and the written form below has no offset either.
    // The 250 ms check that fractions of a second survive.
    p.lastUpdateDate = QDateTime(QDate(2024, 3, 1), QTime(8, 30, 15, 250));
    p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    p.selectedMap = {{QStringLiteral("Proxy"), QStringLiteral("HK")}};
    p.unfoldSet = {QStringLiteral("Proxy")};
    p.overwriteType = OverwriteType::script;
    p.scriptId = 42;
    const Json json = toJson(p);
    EXPECT_EQ(json["id"], Json(7431859123456789));
    // The duration is stored in microseconds: 24 hours are 86400 seconds, times 1000000.
    EXPECT_EQ(json["autoUpdateDuration"], Json(86400000000));
    EXPECT_EQ(json["lastUpdateDate"], Json("2024-03-01T08:30:15.250"));
    EXPECT_EQ(json["overwriteType"], Json("script"));
    // An unset order is written as null and not left out.
    EXPECT_EQ(json["order"], Json());
    EXPECT_EQ(readRecord<Profile>(json), p);
    EXPECT_TRUE(toString(p).startsWith(QStringLiteral("Profile(id: 7431859123456789, label: Work, ")));

    // A short document has to read as well. The fraction of the id is cut, unknown keys are
    // ignored, a repeated unfoldSet entry counts once, and a missing autoUpdate means true.
    // Without a URL the type is file.
    const Profile legacy = readRecord<Profile>(parseJson(QStringLiteral(
        R"({"id": 12.7, "autoUpdateDuration": 86400000000, "unfoldSet": ["a", "a", "b"], "extra": 1})")));
    EXPECT_EQ(legacy.id, 12);
    EXPECT_TRUE(legacy.autoUpdate);
    EXPECT_EQ(legacy.autoUpdateDuration, std::chrono::hours(24));
    EXPECT_EQ(legacy.unfoldSet.size(), 2);
    EXPECT_EQ(legacy.overwriteType, OverwriteType::standard);
    EXPECT_EQ(legacy.type(), ProfileType::file);

    // Only id and autoUpdateDuration are required, as the first two rows show. Other keys may be
    // absent, but when present they must be readable: a wrong date, an unknown overwrite type, an
    // id sent as text or a number in selectedMap fails the whole profile.
    const char* bad[] = {
        R"({"autoUpdateDuration": 1})",
        R"({"id": 1})",
        R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "yesterday"})",
        R"({"id": 1, "autoUpdateDuration": 1, "overwriteType": "Custom"})",
        R"({"id": "1", "autoUpdateDuration": 1})",
        R"({"id": 1, "autoUpdateDuration": 1, "selectedMap": {"a": 1}})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(readRecord<Profile>(parseJson(QString::fromLatin1(text))), Error) << text;
    }
}

TEST(ProfileRuleLink, KeyJoinsThePresentParts)
{
    // Absent parts are skipped together with their underscore. The last member, "a0" in the second
    // case, does not enter the key, so links that differ only there share one key.
    struct Case {
        ProfileRuleLink link;
        const char* key;
    } cases[] = {
        {{5, 7, RuleScene::added, std::nullopt}, "5_7_added"},
        {{5, 7, std::nullopt, QStringLiteral("a0")}, "5_7"},
        {{std::nullopt, 7, RuleScene::disabled, std::nullopt}, "7_disabled"},
        {{std::nullopt, 7, std::nullopt, std::nullopt}, "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.link.key(), QString::fromLatin1(c.key));
    }
}

TEST(Script, CreateSaveAndRead)
{
    QTemporaryDir home;
    // Time stands still until advance is called, so timestamps can be compared exactly.
    ManualClock clock;
    const Script script = Script::create(QStringLiteral("Mine"), clock);
    EXPECT_GT(script.id, 0);
    EXPECT_EQ(script.lastUpdateTime, clock.now());
    // Comparing the whole object also proves that nothing beyond the three keys is written.
    EXPECT_EQ(toJson(script), (Json{{"id", script.id},
                                    {"label", "Mine"},
                                    {"lastUpdateTime", clock.now().toString(Qt::ISODateWithMs).toStdString()}}));

    // The path callback refers to home, so home has to outlive files. It depends on the id alone,
    // and a script keeps its file when its label changes.
    ScriptFiles files([&](const QString& id) { return home.filePath(QStringLiteral("scripts/") + id + ".js"); }, clock);
    EXPECT_EQ(files.path(script), home.filePath(QStringLiteral("scripts/%1.js").arg(script.id)));
    // Neither the file nor the scripts folder exists yet. Reading reports no content, and the
    // first save below has to create the folder.
    EXPECT_FALSE(files.content(script).has_value());

    clock.advance(5000);
    // Saving returns a copy with the new time and leaves the given script as it was, so the caller
    // must keep the returned one. The text has non-ASCII characters to show that the encoding
    // survives writing and reading.
    const Script saved = files.save(script, QStringLiteral("function main(c) { return c } // 日本"));
    EXPECT_EQ(saved.lastUpdateTime, clock.now());
    EXPECT_EQ(saved.label, script.label);
    EXPECT_EQ(files.content(script), QStringLiteral("function main(c) { return c } // 日本"));
    files.save(script, QStringLiteral("x"));
    // The second text is much shorter than the first, so a write that did not drop the old content
    // would leave its tail behind.
    EXPECT_EQ(files.content(script), QStringLiteral("x"));
    {
        // A full disk fails the save and keeps the script as it was.
        testing::FullDisk full(16);
        EXPECT_THROW(files.save(script, QString(4096, QLatin1Char('y'))), FileSystemError);
    }
    // Read after the scope has ended and the simulated full disk is gone. The text is still the
    // last one that was saved completely.
    EXPECT_EQ(files.content(script), QStringLiteral("x"));
    // Exactly one file may remain; a temporary file left by the failed save would show up here.
    EXPECT_EQ(QDir(home.filePath("scripts")).entryList(QDir::Files),
              QStringList{QStringLiteral("%1.js").arg(script.id)});
}

// A script without one of its fields is refused: read with an empty time, it would be written as one that no
// reader takes back.
TEST(Script, ReadingNeedsEveryField)
{
    ManualClock clock;
    const Script script = Script::create(QStringLiteral("Mine"), clock);
    // The complete record must read first, otherwise the failures below would prove nothing about
    // the missing key.
    EXPECT_EQ(readRecord<Script>(toJson(script)), script);

    for (const char* key : {"id", "label", "lastUpdateTime"}) {
        // A fresh copy for each round, so exactly one key is missing at a time.
        Json json = toJson(script);
        json.erase(key);
        try {
            readRecord<Script>(json);
            // Reached only when the read did not throw, and it names the key that was wrongly
            // accepted.
            ADD_FAILURE() << key;
        } catch (const TypeError& e) {
            // The message has to name the field, which tells this failure apart from another
            // TypeError.
            EXPECT_EQ(e.message(),
                      QStringLiteral("Script.") + QString::fromLatin1(key) + QStringLiteral(" is required"));
        }
    }
    // A profile's fields are no script's.
    EXPECT_THROW(readRecord<Script>(
                     parseJson(QStringLiteral(R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "yesterday"})"))),
                 TypeError);
}

// ---- downloads -------------------------------------------------------------------------------------------------

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // The marker keeps an absent file apart from an empty one, which reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The other parts of the client as a download sees them: a served answer, a decoder that accepts texts that
// start with "proxies", a core that rejects "bad", and a writer that writes "ENC:" + text, or fails halfway.
class ProfileDownloads : public ::testing::Test {
protected:
    // The callbacks capture this and read the members when they are called, not when they are
    // built, so a case may change the response or a failure switch after files has been
    // constructed.
    ProfileServices services()
    {
        ProfileServices s;
        s.profilePath = [this](const QString& id) { return home.filePath(QStringLiteral("profiles/") + id + ".yaml"); };
        s.hasSubscriptionUserAgent = [this] { return hasUserAgent; };
        s.ensureOssConfigLoaded = [this]() -> QCoro::Task<> {
            // Counts the calls, so a case can tell whether the configuration was loaded before the
            // download.
            ++configLoads;
            co_return;
        };
        s.getFileResponseForUrl = [this](const QString& url) -> QCoro::Task<FileResponse> {
            events.append(QStringLiteral("get ") + url);
            // Only the first download to arrive waits. It takes the gate out of the member before
            // it suspends, so later ones pass, and its local copy keeps the promise alive while it
            // waits.
            if (gate) {
                auto wait = gate;
                gate.reset();
                co_await wait->future();
            }
            events.append(QStringLiteral("got ") + url);
            if (downloadError) {
                throw Error(*downloadError);
            }
            FileResponse r = response;
            // A different body by address lets a case see from the file which of two downloads was
            // written last.
            if (url.endsWith(QStringLiteral("second"))) {
                r.body = "proxies: second";
            }
            co_return r;
        };
        s.resolveCachedUserUuid = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("uuid-1"); };
        s.decryptConfigBytes = [this](const QByteArray& bytes, const std::optional<QString>& uuid) {
            uuids.append(uuid.value_or("<none>"));
            // An empty result is how the decoder signals refusal, which ProfileFiles turns into
            // the "subscription decrypt failed" error.
            return bytes.startsWith("proxies") ? bytes : QByteArray();
        };
        s.validateConfigBytes = [](const QByteArray& plain) -> QCoro::Task<QString> {
            // An empty text means accepted. Anything else is the reason, and it becomes the
            // message of the thrown error.
            co_return plain.contains("bad") ? QStringLiteral("proxy 0: missing type") : QString();
        };
        s.writeEncryptedConfigFile = [this](const QString& path, const QString& text) -> QCoro::Task<> {
            QFile f(path);
            // Opening for writing does not create folders, so ProfileFiles has to make the
            // profiles folder before it calls the writer.
            if (!f.open(QIODevice::WriteOnly)) {
                throw Error(QStringLiteral("cannot open ") + path);
            }
            f.write("ENC:");
            // Throws after the first four bytes are written, so a partial file exists at the given
            // path. Clearing that up is left to ProfileFiles.
            if (failWrite) {
                throw Error("disk full");
            }
            f.write(text.toUtf8());
            co_return;
        };
        return s;
    }

    // Builds the same name as the profilePath callback, so results can be checked on disk without
    // asking ProfileFiles.
    QString profilePath(qint64 id) const { return home.filePath(QStringLiteral("profiles/%1.yaml").arg(id)); }
    QStringList profilesDir() const { return QDir(home.filePath("profiles")).entryList(QDir::Files); }
    void writeExisting(qint64 id, const QByteArray& content)
    {
        QDir().mkpath(home.filePath("profiles"));
        QFile f(profilePath(id));
        // ASSERT_TRUE only leaves this helper, not the case that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir home;
    ManualClock clock;
    bool hasUserAgent = true;
    int configLoads = 0;
    FileResponse response{200, {}, "proxies: []"};
    std::optional<QString> downloadError;
    bool failWrite = false;
    std::shared_ptr<QPromise<void>> gate;
    QStringList events;
    QStringList uuids;
    // Declared last because members are built in this order and destroyed in reverse: the clock
    // and the members used by the callbacks exist before files and outlive it.
    ProfileFiles files{services(), clock};
};

Profile subscription(qint64 id, const QString& label)
{
    Profile p = makeProfile(id, label);
    p.url = QStringLiteral("https://example.com/sub");
    return p;
}

TEST_F(ProfileDownloads, UpdateTakesLabelAndUsageFromTheResponse)
{
    // Without a subscription user agent the configuration must be loaded first, which the count of
    // 1 below confirms.
    hasUserAgent = false;
    // The header names are in mixed case here and in lower case further down, and both are found.
    // The file name is percent encoded, so %20 has to come out as a space.
    response.headers = {{"Content-Disposition", "attachment; filename*=UTF-8''my%20sub.yaml"},
                        {"Subscription-Userinfo", "upload=1; download=2; total=30; expire=1700000000"}};
    // Moves the time away from its starting value, so the update date has to come from the clock
    // at the time of the update.
    clock.advance(60'000);
    const Profile updated = testing::awaitTask(files.update(subscription(5, QString())));
    EXPECT_EQ(configLoads, 1);
    EXPECT_EQ(uuids, QStringList{QStringLiteral("uuid-1")});
    EXPECT_EQ(updated.label, QStringLiteral("my sub.yaml"));
    EXPECT_EQ(updated.subscriptionInfo, (SubscriptionInfo{1, 2, 30, 1700000000}));
    EXPECT_EQ(updated.lastUpdateDate, clock.now());
    EXPECT_EQ(updated.url, QStringLiteral("https://example.com/sub"));
    EXPECT_EQ(fileBytes(profilePath(5)), QByteArray("ENC:proxies: []"));
    // No temporary file remains beside the profile after a successful write.
    EXPECT_EQ(profilesDir(), QStringList{QStringLiteral("5.yaml")});
}

TEST_F(ProfileDownloads, LabelFallsBackToTheIdAndUsageToZero)
{
    // The order is the profile's own label, trimmed, then the file name from the header, then the
    // id as text. A label of blanks counts as none, so the third case takes the header's name.
    struct Case {
        QString label;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QString expected;
    } cases[] = {
        {QString(), {}, QStringLiteral("5")},
        {QStringLiteral("  Mine "), {{"content-disposition", "attachment; filename=sub.yaml"}}, QStringLiteral("Mine")},
        {QStringLiteral(" "), {{"content-disposition", "attachment; filename=sub.yaml"}}, QStringLiteral("sub.yaml")},
    };
    for (const auto& c : cases) {
        response.headers = c.headers;
        const Profile updated = testing::awaitTask(files.update(subscription(5, c.label)));
        EXPECT_EQ(updated.label, c.expected);
        // Without a usage header the figures are zero, not an error.
        EXPECT_EQ(updated.subscriptionInfo, SubscriptionInfo{});
    }
    // The user agent is present by default, so none of the three updates loaded the configuration.
    EXPECT_EQ(configLoads, 0);
}

TEST_F(ProfileDownloads, FailuresLeaveThePreviousFileAndNothingElse)
{
    // The file every case has to leave untouched. Its content differs from each body served below,
    // so a stray write would be seen.
    writeExisting(5, "ENC:proxies: old");
    // The cases stop the update at successive stages: fetching, decoding, validating, reading
    // headers and writing. A null error accepts whatever message comes, as the parser of the file
    // name words it.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* error;
    } cases[] = {
        {"download fails", [&] { downloadError = QStringLiteral("Network exception"); }, "Network exception"},
        {"empty body", [&] { response.body.clear(); }, "subscription decrypt failed"},
        {"not a configuration", [&] { response.body = "<html>"; }, "subscription decrypt failed"},
        {"core rejects it", [&] { response.body = "proxies: bad"; }, "proxy 0: missing type"},
        {"repeated header",
         [&] {
             response.headers = {{"subscription-userinfo", "upload=1"}, {"Subscription-UserInfo", "upload=2"}};
         },
         "The response header subscription-userinfo has more than one value"},
        {"malformed file name even with a label",
         [&] {
             response.headers = {{"content-disposition", "attachment; filename*=UTF-8''bad%zz"}};
         },
         nullptr},
        {"write fails halfway", [&] { failWrite = true; }, "disk full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture object, so the answer and both failure switches are put back
        // first; otherwise a failure would carry over into the next case.
        response = FileResponse{200, {}, "proxies: new"};
        downloadError.reset();
        failWrite = false;
        c.arrange();
        try {
            testing::awaitTask(files.update(subscription(5, QStringLiteral("Mine"))));
            // Reached only when the update succeeded, which no case allows.
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            if (c.error) {
                EXPECT_EQ(e.message(), QString::fromLatin1(c.error));
            }
        }
        // Checked after each failure, even the one where the writer had already put its first
        // bytes on disk.
        EXPECT_EQ(fileBytes(profilePath(5)), QByteArray("ENC:proxies: old"));
        EXPECT_EQ(profilesDir(), QStringList{QStringLiteral("5.yaml")});
    }
}

TEST_F(ProfileDownloads, FailedFirstDownloadLeavesNoFile)
{
    // The first round fails in decoding, before anything is written, and the second in the middle
    // of the write. Neither may leave a file, because a partial one would pass for a usable
    // profile.
    for (bool halfway : {false, true}) {
        response.body = halfway ? QByteArray("proxies: []") : QByteArray();
        failWrite = halfway;
        EXPECT_THROW(testing::awaitTask(files.update(subscription(6, QString()))), Error);
        EXPECT_TRUE(profilesDir().isEmpty()) << profilesDir().join(' ').toStdString();
    }
    // ... so the file counts as missing and is downloaded again before the profile is applied.
    failWrite = false;
    response.body = "proxies: []";
    // The profile has a URL and its file is missing, so a download happens and the updated profile
    // is returned.
    const auto updated = testing::awaitTask(files.checkAndUpdateAndCopy(subscription(6, QString())));
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(fileBytes(profilePath(6)), QByteArray("ENC:proxies: []"));
}

TEST_F(ProfileDownloads, TwoDownloadsOfOneProfileRunOneAfterTheOther)
{
    gate = std::make_shared<QPromise<void>>();
    gate->start();
    // Keeps the promise reachable, since the download clears the member as soon as it takes the
    // gate.
    auto release = gate;
    Profile second = subscription(5, QStringLiteral("Mine"));
    second.url += QStringLiteral("/second");
    Profile other = subscription(8, QStringLiteral("Other"));
    other.url = QStringLiteral("https://example.com/other");
    // A QCoro task runs at once up to its first suspension, so the three calls have already
    // recorded events before any of them is awaited. This one stops at the gate.
    auto first = files.update(subscription(5, QStringLiteral("Mine")));
    auto later = files.update(second);
    auto unrelated = files.update(other); // another profile does not wait
    // The second download of profile 5 has not even sent its request, while profile 8 has
    // finished, so waiting goes by profile and not for all downloads together.
    EXPECT_EQ(events, (QStringList{"get https://example.com/sub", "get https://example.com/other",
                                   "got https://example.com/other"}));

    release->finish();
    // The later one is awaited first on purpose: it can only finish once the earlier one has,
    // whatever order the caller waits in.
    testing::awaitTask(std::move(later));
    testing::awaitTask(std::move(first));
    testing::awaitTask(std::move(unrelated));
    // Skips the three events checked above. The second request starts only after the first answer
    // has arrived.
    EXPECT_EQ(events.mid(3), (QStringList{"got https://example.com/sub", "get https://example.com/sub/second",
                                          "got https://example.com/sub/second"}));
    // The update that was asked for last decides the content, as the two writes cannot overlap.
    EXPECT_EQ(fileBytes(profilePath(5)), QByteArray("ENC:proxies: second"));
}

TEST_F(ProfileDownloads, CheckAndUpdateOnlyWhenTheFileIsUnusable)
{
    writeExisting(1, "ENC:proxies: old");
    writeExisting(2, "");
    struct Case {
        Profile profile;
        bool downloads;
    } cases[] = {
        {subscription(1, "A"), false},    // file present
        {subscription(2, "B"), true},     // empty file, as older versions left after a failed write
        {subscription(3, "C"), true},     // file missing
        {makeProfile(4, "Local"), false}, // no URL to download from
    };
    // A returned profile means that a download took place; no value means that the file was left
    // as it is or that there is no URL to load from.
    for (const auto& c : cases) {
        const auto result = testing::awaitTask(files.checkAndUpdateAndCopy(c.profile));
        EXPECT_EQ(result.has_value(), c.downloads) << c.profile.id;
    }
    // The body served would have been "proxies: []", so the old text shows that a usable file is
    // not fetched again.
    EXPECT_EQ(fileBytes(profilePath(1)), QByteArray("ENC:proxies: old"));
    EXPECT_EQ(fileBytes(profilePath(2)), QByteArray("ENC:proxies: []"));
}

TEST_F(ProfileDownloads, FileLookupCreatesOnlyWhenAsked)
{
    // With false the call only works out the path, so asking for it has no effect on the disk.
    const QString path = files.file(makeProfile(9, "x"), false);
    EXPECT_EQ(path, profilePath(9));
    EXPECT_FALSE(QFile::exists(path));
    // By default the call creates an empty file. Such a file does not count as usable, and
    // checkAndUpdateAndCopy would still download it when the profile has a URL.
    files.file(makeProfile(9, "x"));
    EXPECT_EQ(fileBytes(path), QByteArray());
}

TEST_F(ProfileDownloads, SaveFileWritesCheckedBytes)
{
    clock.advance(1000);
    // Bytes from a caller go through decoding like a download does, and the returned profile
    // carries the time of the save.
    const Profile saved = testing::awaitTask(files.saveFile(makeProfile(3, "Local"), "proxies: [a]"));
    EXPECT_EQ(saved.lastUpdateDate, clock.now());
    EXPECT_EQ(fileBytes(profilePath(3)), QByteArray("ENC:proxies: [a]"));
    // Empty bytes are refused before the write, so the earlier content is still there afterwards.
    EXPECT_THROW(testing::awaitTask(files.saveFile(makeProfile(3, "Local"), "")), Error);
    EXPECT_EQ(fileBytes(profilePath(3)), QByteArray("ENC:proxies: [a]"));
}

} // namespace
} // namespace korvel
