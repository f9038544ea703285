/*
 * Tests Picker with dialogs that answer from a preset location, then compares the result with what
 * is on disk. A test sets dialogs.answer, awaits the picker's coroutine and looks into the
 * fixture's temporary folder. The same answer serves opening and saving, and it stays in place
 * until a test replaces it. The extension rule for file names is tested on its own at the end.
 */
#include "richtext/picker.h"

#include "support/event_wait.h"
#include "util/file_ext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::richtext {
namespace {

// Answers every dialog with the location given, and remembers what it was asked.
class AnsweringDialogs : public FileDialogs {
public:
    // nullopt plays the cancelled dialog.
    std::optional<QUrl> answer;
    QString askedName;
    QString askedDir;
    int asked = 0;

    // The parameter is taken by value because a coroutine keeps a copy of it in its frame, while a
    // reference could outlive its argument.
    QCoro::Task<std::optional<QUrl>> openFile(QString startDir) override
    {
        ++asked;
        askedDir = startDir;
        co_return answer;
    }
    QCoro::Task<std::optional<QUrl>> saveFile(QString suggestedName, QString startDir) override
    {
        ++asked;
        askedName = suggestedName;
        askedDir = startDir;
        co_return answer;
    }
};

// A file that cannot be opened gives a marker text, so a missing file is not mistaken for an empty
// one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class PickerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AnsweringDialogs dialogs;
    // Built from dialogs and dir, so it must stay declared after both.
    Picker picker{dialogs, dir.filePath(QStringLiteral("Downloads"))};

    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(PickerTest, SaveFileWritesTheBytesWhereTheUserChose)
{
    // The folder "out" does not exist yet, so the save has to create it.
    dialogs.answer = QUrl::fromLocalFile(path(QStringLiteral("out/invite_code_K1.png")));
    const auto saved = testing::awaitTask(picker.saveFile(QStringLiteral("invite_code_K1.png"), "PNG!"));
    EXPECT_EQ(saved, path(QStringLiteral("out/invite_code_K1.png")));
    EXPECT_EQ(readAll(*saved), QByteArray("PNG!"));
    EXPECT_EQ(dialogs.askedName, QStringLiteral("invite_code_K1.png"));
    EXPECT_EQ(dialogs.askedDir, path(QStringLiteral("Downloads")));
}

TEST_F(PickerTest, SaveFileTakesAPathWithoutScheme)
{
    // A QUrl made from a bare path has no file scheme, and QUrl::toLocalFile gives an empty string
    // for such a URL.
    dialogs.answer = QUrl(path(QStringLiteral("plain.txt")));
    EXPECT_EQ(testing::awaitTask(picker.saveFile(QStringLiteral("plain.txt"), "x")), path(QStringLiteral("plain.txt")));
    EXPECT_EQ(readAll(path(QStringLiteral("plain.txt"))), QByteArray("x"));
}

TEST_F(PickerTest, SaveFileCancelledGivesNoneAndWritesNothing)
{
    dialogs.answer.reset();
    EXPECT_EQ(testing::awaitTask(picker.saveFile(QStringLiteral("a.png"), "x")), std::nullopt);
    // The fixture itself creates nothing in dir, so an entry here, even an empty Downloads folder,
    // would come from the save.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(PickerTest, SaveFileToALocationThatIsNoFileFailsInsteadOfReportingSaved)
{
    const struct {
        const char* name;
        QUrl location;
    } cases[] = {
        {"content scheme", QUrl(QStringLiteral("content://media/external/file/12"))},
        {"web address", QUrl(QStringLiteral("https://example.com/a.png"))},
        {"a folder", QUrl::fromLocalFile(dir.path())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.answer = c.location;
        // The failure must be an exception: nullopt would read as a cancelled dialog, and a path
        // as a finished save.
        EXPECT_THROW(testing::awaitTask(picker.saveFile(QStringLiteral("a.png"), "x")), FileSystemError);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(PickerTest, SaveFileWithPathMovesTheContentAndAlwaysDeletesTheSource)
{
    const QString source = path(QStringLiteral("export/Korvel_2026-12-14.log"));
    file_ext::safeWriteAsString(source, QStringLiteral("log lines"));
    dialogs.answer = QUrl::fromLocalFile(path(QStringLiteral("saved.log")));
    EXPECT_EQ(testing::awaitTask(picker.saveFileWithPath(QStringLiteral("Korvel_2026-12-14.log"), source)),
              path(QStringLiteral("saved.log")));
    EXPECT_EQ(readAll(path(QStringLiteral("saved.log"))), QByteArray("log lines"));
    EXPECT_FALSE(QFile::exists(source));

    // The first save removed the source, so it is written again. It must also go when the user
    // cancels and nothing is saved.
    file_ext::safeWriteAsString(source, QStringLiteral("again"));
    dialogs.answer.reset();
    EXPECT_EQ(testing::awaitTask(picker.saveFileWithPath(QStringLiteral("x.log"), source)), std::nullopt);
    EXPECT_FALSE(QFile::exists(source));
}

TEST_F(PickerTest, SaveFileWithPathOfAMissingFileSavesAnEmptyFileAndLeavesNothingBehind)
{
    // Neither the folder nor the file exists. The content then counts as empty, and the target is
    // still created with zero bytes.
    const QString source = path(QStringLiteral("nowhere/missing.log"));
    dialogs.answer = QUrl::fromLocalFile(path(QStringLiteral("empty.log")));
    testing::awaitTask(picker.saveFileWithPath(QStringLiteral("missing.log"), source));
    EXPECT_EQ(readAll(path(QStringLiteral("empty.log"))), QByteArray());
    EXPECT_FALSE(QFile::exists(source));
}

TEST_F(PickerTest, PickerFileGivesNameAndPath)
{
    // This file is never created, so name and path have to come from the URL alone.
    dialogs.answer = QUrl::fromLocalFile(path(QStringLiteral("scripts/override.js")));
    const auto picked = testing::awaitTask(picker.pickerFile());
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->name, QStringLiteral("override.js"));
    EXPECT_EQ(picked->path, path(QStringLiteral("scripts/override.js")));
    dialogs.answer.reset();
    EXPECT_FALSE(testing::awaitTask(picker.pickerFile()).has_value());
}

// A dot counts only if text stands on both sides of it: ".hidden" and "report." give nothing,
// while ".config.yaml" gives "yaml" from its second dot. Case is kept, so "a.B" gives "B".
TEST(FileExtension, IsTheTextAfterTheLastDot)
{
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {{"archive.tar.gz", "gz"}, {".hidden", ""},          {"report.", ""},
                 {"README", ""},           {".config.yaml", "yaml"}, {"a.B", "B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension));
    }
}

} // namespace
} // namespace korvel::richtext
