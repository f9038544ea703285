/*
 * Tests the conversion of an old settings document into MigrationData: a config map plus lists of
 * profiles, rules, scripts and links. Old text ids become new ids, and references between items
 * must follow them. The conversion also works on files, writing scripts and copying profiles, so
 * each test gets a home directory in a temporary folder and looks at the files afterwards.
 */
#include "profile/old_data_migration.h"

#include "support/event_wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::profile {
namespace {

class OldDataMigration : public ::testing::Test {
protected:
    // The home directory sits one level down, so that a path that climbs out of it stays inside the test's folder.
    OldDataMigration() : _home(_root.filePath(QStringLiteral("home"))), _paths(AppPath::Dirs{_home, {}, {}, {}})
    {
        // The folder has to exist before a test puts an old profile file into it.
        QDir().mkpath(_paths.profilesPath());
    }

    MigrationData migrate(const char* document) { return oldToNow(Json::parse(document), _paths); }

    void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    static QByteArray read(const QString& path)
    {
        // The marker tells a file that is not there from an empty one, a difference the profile
        // tests rely on.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Every file under the test's folder, relative to it.
    QStringList allFiles() const
    {
        QStringList files;
        // Hidden files are listed too, so a stray one cannot go unnoticed. Empty directories are
        // not.
        QDirIterator it(_root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(QDir(_root.path()).relativeFilePath(it.next()));
        }
        files.sort();
        return files;
    }

    // The order matters: _home is a path inside _root, and _paths is built from _home.
    QTemporaryDir _root;
    QString _home;
    AppPath _paths;
};

TEST_F(OldDataMigration, RenamesTheSettingSections)
{
    const MigrationData data = migrate(R"({
        "isAccessControl": true, "accessControl": {"mode": "rejectSelected"},
        "vpnProps": {"enable": true}, "appSetting": {"locale": "en"}, "proxiesStyle": {"type": "list"},
        "currentProfileId": "1700000000000000abc"
    })");
    // The separate isAccessControl flag becomes "enable" inside the section. The merged object is
    // then repeated under two keys of vpnProps.
    EXPECT_EQ(data.configMap["accessControl"], Json::parse(R"({"mode": "rejectSelected", "enable": true})"));
    EXPECT_EQ(data.configMap["vpnProps"]["accessControl"], data.configMap["accessControl"]);
    EXPECT_EQ(data.configMap["vpnProps"]["accessControlProps"], data.configMap["accessControl"]);
    EXPECT_EQ(data.configMap["appSettingProps"], Json::parse(R"({"locale": "en"})"));
    EXPECT_EQ(data.configMap["proxiesStyleProps"], Json::parse(R"({"type": "list"})"));
    // No profile in the document has this id, so there is no new id to point to.
    EXPECT_TRUE(data.configMap["currentProfileId"].is_null());

    // Missing sections differ: appSettingProps becomes an empty object, proxiesStyleProps becomes
    // null, and accessControl and vpnProps are left out altogether.
    const MigrationData bare = migrate("{}");
    EXPECT_EQ(bare.configMap, Json::parse(R"({"appSettingProps": {}, "proxiesStyleProps": null,
                                               "currentProfileId": null})"));
    EXPECT_EQ(bare, (MigrationData{bare.configMap, {}, {}, {}, {}, {}}));
}

TEST_F(OldDataMigration, WritesUsableScriptsUnderTheirNewIds)
{
    // The scripts are found under scriptProps even though a top-level list exists, because that
    // one is empty.
    const MigrationData data = migrate(R"({
        "scripts": [],
        "scriptProps": {"scripts": [
            {"id": "s1", "label": "First", "content": "const main = c => c;"},
            {"id": "s2", "label": "Second", "content": "function main(c) { return c; }"},
            {"id": "s3", "content": "no label"}
        ]}
    })");
    // The script without a label is left out without an error, and the file count below shows that
    // nothing was written for it either.
    ASSERT_EQ(data.scripts.size(), 2);
    EXPECT_EQ(data.scripts[0].label, "First");
    EXPECT_NE(data.scripts[0].id, data.scripts[1].id);
    EXPECT_EQ(read(_paths.getScriptPath(data.scripts[0].id)), "const main = c => c;");
    EXPECT_EQ(read(_paths.getScriptPath(data.scripts[1].id)), "function main(c) { return c; }");
    EXPECT_EQ(QDir(_paths.scriptsDirPath()).entryList(QDir::Files).size(), 2);
}

TEST_F(OldDataMigration, LinksRulesToTheirListsAndProfiles)
{
    // Only the first profile has a file under its old name. The second has none, to show what
    // happens then.
    writeFile(joinPath(_paths.profilesPath(), QStringLiteral("1700000000000000abc.yaml")), "proxies: []\n");
    const MigrationData data = migrate(R"({
        "scripts": [{"id": "s1", "label": "S", "content": "x"}],
        "rules": [{"id": "r1", "ruleAction": "DOMAIN", "content": "a.example", "ruleTarget": "DIRECT"}],
        "profiles": [
            {"id": "1700000000000000abc", "label": "Work", "url": "https://sub.example/1",
             "autoUpdateDuration": 86400000000,
             "overwrite": {"type": "script",
                           "standardOverwrite": {"addedRules": [{"id": "r1", "ruleAction": "DOMAIN",
                                                                  "content": "a.example", "ruleTarget": "DIRECT"},
                                                                 {"id": "r2", "ruleAction": "MATCH",
                                                                  "ruleTarget": "Proxy"}],
                                                 "disabledRuleIds": ["r1", "nobody"]},
                           "scriptOverwrite": {"scriptId": "s1"}}},
            {"id": "1700000000000001def", "label": "Home", "autoUpdateDuration": 0,
             "overwrite": {"scriptOverwrite": {"scriptId": "gone"}}},
            {"label": "no id"}
        ],
        "currentProfileId": "1700000000000001def"
    })");

    // One for the global list and two for the added rules of "Work". Rules are not merged: r1
    // stands twice, under one new id, because both come from the same old id.
    ASSERT_EQ(data.rules.size(), 3);
    const qint64 r1 = data.rules[0].id;
    EXPECT_EQ(data.rules[1].id, r1); // the global rule again, as a profile's added rule
    const qint64 r2 = data.rules[2].id;
    EXPECT_EQ(data.rules[2].ruleAction, RuleAction::MATCH);

    // The entry without an id is skipped.
    ASSERT_EQ(data.profiles.size(), 2);
    const Profile& work = data.profiles[0];
    const Profile& home = data.profiles[1];
    EXPECT_EQ(work.label, "Work");
    EXPECT_EQ(work.overwriteType, OverwriteType::script);
    // "s1" is replaced by the script's new id. "gone" names no script, so the other profile ends
    // up with no script and the conversion still succeeds.
    EXPECT_EQ(work.scriptId, data.scripts.at(0).id);
    EXPECT_EQ(home.scriptId, std::nullopt);
    EXPECT_EQ(data.configMap["currentProfileId"], home.id);

    // A link without a profile belongs to the global list. The disabled rule "nobody" matches no
    // rule and so gives no link, while r1 is linked to "Work" twice, once as added and once as
    // disabled.
    const QList<ProfileRuleLink> links{
        {std::nullopt, r1, std::nullopt, std::nullopt},
        {work.id, r1, RuleScene::added, std::nullopt},
        {work.id, r2, RuleScene::added, std::nullopt},
        {work.id, r1, RuleScene::disabled, std::nullopt},
    };
    EXPECT_EQ(data.links, links);
    EXPECT_TRUE(data.proxyGroups.isEmpty());

    // The old file stays and is copied; a missing one is created empty under the old name only.
    EXPECT_EQ(read(joinPath(_paths.profilesPath(), QStringLiteral("1700000000000000abc.yaml"))), "proxies: []\n");
    EXPECT_EQ(read(_paths.getProfilePath(work.id)), "proxies: []\n");
    EXPECT_EQ(read(joinPath(_paths.profilesPath(), QStringLiteral("1700000000000001def.yaml"))), "");
    EXPECT_FALSE(QFile::exists(_paths.getProfilePath(home.id)));
}

TEST_F(OldDataMigration, ProfileIdsOfAnotherFormNeverReachThePathOfAFile)
{
    writeFile(_root.filePath(QStringLiteral("secret.yaml")), "outside");
    // Taken after the file above the home directory is written, so the comparison below shows any
    // file created or copied during the conversion within the test's folder.
    const QStringList before = allFiles();
    const MigrationData data = migrate(R"({"profiles": [
        {"id": "../../secret", "autoUpdateDuration": 0},
        {"id": "..\\..\\secret", "autoUpdateDuration": 0},
        {"id": "C:secret", "autoUpdateDuration": 0},
        {"id": "/tmp/secret", "autoUpdateDuration": 0},
        {"id": "", "autoUpdateDuration": 0},
        {"id": "CON", "autoUpdateDuration": 0}
    ]})");
    // The profiles themselves are kept: an unusable id only costs them their file.
    EXPECT_EQ(data.profiles.size(), 6);
    EXPECT_EQ(allFiles(), before);

    // Digits come first and ASCII letters may follow.
    for (const char* id : {"1700000000000000abc", "1", "123abcXYZ"}) {
        EXPECT_TRUE(isOldProfileId(QString::fromLatin1(id))) << id;
    }
    // Letters alone, separators, spaces and colons are refused, and so are digits of other
    // scripts, such as the Arabic ones at the end.
    for (const char* id : {"", "abc", "1.2", "1/2", "1\\2", "1-2", "1 2", "1:2", "١٢"}) {
        EXPECT_FALSE(isOldProfileId(QString::fromUtf8(id))) << id;
    }
    // Digits alone would pass, so it is the length of 65 that fails here.
    EXPECT_FALSE(isOldProfileId(QString(65, QLatin1Char('1'))));
}

TEST_F(OldDataMigration, WrongKindsFailTheConversion)
{
    // The wrong kind sits at a different depth each time: the root, a section, a list, an item, a
    // field or a nested list. A rule without an id also fails, whereas a script without a label or
    // a profile without an id is merely skipped.
    for (const char* document : {
             R"([])",
             R"({"accessControl": []})",
             R"({"appSetting": "x"})",
             R"({"scripts": {}})",
             R"({"scripts": ["x"]})",
             R"({"scripts": [{"id": 1, "label": "a", "content": "b"}]})",
             R"({"rules": {}})",
             R"({"rules": [{"id": 5}]})",
             R"({"rules": [{"ruleAction": "DOMAIN"}]})",
             R"({"profiles": [{"id": "1", "overwrite": []}]})",
             R"({"profiles": [{"id": "1", "overwrite": {"standardOverwrite": {"addedRules": {}}}}]})",
         }) {
        SCOPED_TRACE(document);
        // The texts are valid JSON, so the error comes from the conversion and not from the
        // parser.
        EXPECT_THROW(migrate(document), TypeError);
    }
}

TEST_F(OldDataMigration, TaskRunsTheConversionInTheBackground)
{
    const MigrationData data =
        testing::awaitTask(oldToNowTask(Json::parse(R"({"rules": [{"id": "a", "ruleAction": "MATCH"}]})"), _paths));
    EXPECT_EQ(data.rules.size(), 1);
    // The error crosses from the task to whoever awaits it with its type intact.
    EXPECT_THROW(testing::awaitTask(oldToNowTask(Json::parse(R"({"rules": 1})"), _paths)), TypeError);
}

} // namespace
} // namespace korvel::profile
