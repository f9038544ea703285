// The override scripts page over a real database and real script files: saving (the name settled before the file
// is written), leaving the editor, applying to the subscription profile, deleting; and the editor's find state and
// import address check.

#include "pages/code_editor/editor_page.h"
#include "pages/settings/scripts_controller.h"
#include "pages/settings/scripts_view.h"

#include "base/errors.h"
#include "database/database.h"
#include "database/database_fixture.h"
#include "l10n/app_localizations.h"
#include "providers/database_providers.h"
#include "providers/setting_providers.h"
#include "support/event_wait.h"

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvel::settings {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

// Builds the overrides for the fixture's container: the given id becomes the config's current
// profile, and the database provider answers with the caller's own database. Only the pointer is
// handed over, so the database must outlive the container made from this list.
QList<state::Override> overrides(database::Database* db, std::optional<qint64> currentProfile)
{
    Config config;
    config.currentProfileId = currentProfile;
    QList<state::Override> all = providers::buildConfigOverrides(config);
    all << providers::databaseProvider.overrideWithValue(db);
    return all;
}

// Runs the real controller over an SQLite file and a scripts folder in one temporary directory,
// while every dialog or notice is replaced by a hook that records its call. The tests queue the
// answers first, run an operation to its end, then compare the records, the provider state and the
// files on disk. Members are built in declaration order and destroyed in reverse, so the container
// goes before the database it points to, and the database before its directory.
class ScriptsTest : public ::testing::Test {
protected:
    // The default current profile is the account profile, the one that applying a script writes
    // to. A subclass passes another id to see what happens when the written profile is not the
    // current one.
    explicit ScriptsTest(std::optional<qint64> currentProfile = Profile::accountProfileId)
        : db(dir.filePath(QStringLiteral("database.sqlite")), flag.accessors()),
          container(overrides(&db, currentProfile)),
          files([this](const QString& id) { return dir.filePath(QStringLiteral("scripts/%1.js").arg(id)); }, clock)
    {
        // The tests compare messages with their English text, so the language is fixed before a
        // controller can produce one.
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        QDir(dir.path()).mkpath(QStringLiteral("scripts"));
        // The callbacks ignore the values they get; the tests read both providers through the
        // container instead.
        container.value(providers::scriptsProvider, &owner, [](const auto&) {});
        container.value(providers::profilesProvider, &owner, [](const auto&) {});
        // The script list arrives from the database asynchronously. Waiting for it here lets each
        // test start from a loaded, empty list instead of a pending one.
        EXPECT_TRUE(waitUntil([this] { return container.read(providers::scriptsProvider).hasData(); }));
    }

    // Each call returns a fresh set of hooks, but all sets write to the same fixture members, so
    // two controllers in one test share their records. The lambdas hold a pointer to the fixture
    // and must not be called after it is gone.
    ScriptsHooks hooks()
    {
        ScriptsHooks h;
        h.confirm = [this](QString message) -> QCoro::Task<std::optional<bool>> {
            asked << message;
            // Answers are used up in the order they were queued. An empty queue gives nullopt, the
            // same as a dismissed dialog, so a question the test did not expect gets no consent
            // and does not block.
            const std::optional<bool> answer = confirms.isEmpty() ? std::nullopt : confirms.takeFirst();
            co_return answer;
        };
        h.askName =
            [this](std::function<std::optional<QString>(const QString&)> check) -> QCoro::Task<std::optional<QString>> {
            // The check is kept rather than run: the queued name goes back unchecked, and a test
            // can call the check later with values of its own.
            nameChecks << check;
            const std::optional<QString> answer = names.isEmpty() ? std::nullopt : names.takeFirst();
            co_return answer;
        };
        h.message = [this](QString text) -> QCoro::Task<> {
            messages << text;
            co_return;
        };
        h.notify = [this](const QString& text) { notes << text; };
        h.openEditor = [this](const ScriptEdit& edit) { edits << edit; };
        // Only the count matters: it shows how often the controller asked for the changed profile
        // to be put into effect.
        h.reapply = [this] { ++reapplies; };
        return h;
    }

    // Waits for the task and then for the database to settle, so that the assertions after it see
    // the outcome of the writes and not a state in between. Controller operations in these tests
    // go through here instead of being awaited directly.
    template <class T>
    T run(QCoro::Task<T> task)
    {
        // A void result cannot be held in a variable while the database settles, so that case
        // needs its own branch.
        if constexpr (std::is_void_v<T>) {
            awaitTask(std::move(task));
            awaitTask(db.settle());
        } else {
            T value = awaitTask(std::move(task));
            awaitTask(db.settle());
            return value;
        }
    }

    // Keeps the controller's own order, so comparing the result checks the order of the scripts as
    // well as their names.
    QStringList labels(ScriptsController& controller)
    {
        QStringList out;
        for (const Script& s : controller.scripts()) {
            out << s.label;
        }
        return out;
    }

    // Reads the folder itself and not the controller, so it also reveals a file that was written
    // without a matching row in the database.
    QStringList scriptFiles() { return QDir(dir.filePath(QStringLiteral("scripts"))).entryList(QDir::Files); }

    // Declared first so that it is destroyed last: the directory is deleted with its contents, and
    // the database file in it must be closed by then.
    QTemporaryDir dir;
    database::testing::FlagStore flag;
    database::Database db;
    // Comes after the database because its overrides are built from the address of that member.
    state::Container container;
    // Comes before the script files, which are constructed with it; the controllers get the same
    // clock.
    ManualClock clock;
    ScriptFiles files;
    // Ties the constructor's provider subscriptions to the fixture. It is declared after the
    // container, so it is destroyed while the container still exists.
    QObject owner;
    QStringList asked;
    QList<std::optional<bool>> confirms;
    QList<std::function<std::optional<QString>(const QString&)>> nameChecks;
    QList<std::optional<QString>> names;
    QStringList messages;
    QStringList notes;
    QList<ScriptEdit> edits;
    int reapplies = 0;
};

// With an empty title the controller has to ask for a name before it can store anything. The same
// edit is saved twice, first with the question dismissed and then answered, so the second save
// also shows that the first left nothing in the way.
TEST_F(ScriptsTest, ANewScriptWithoutTitleAsksForANameAndADismissalStoresNothingNotEvenAFile)
{
    ScriptsController controller(container, files, hooks(), clock);
    run(controller.toEditor(std::nullopt));
    ASSERT_EQ(edits.size(), 1);
    // A new script opens with a ready main function that returns the config unchanged, and the
    // edit carries no script, which marks it as new.
    EXPECT_EQ(edits[0].initialText, QStringLiteral("const main = (config) => {\n  return config;\n}"));
    EXPECT_FALSE(edits[0].script);

    // An explicit nullopt stands for the dismissed name dialog; the save then answers false.
    names << std::nullopt;
    EXPECT_FALSE(run(controller.save(edits[0], QString(), QStringLiteral("// one"))));
    EXPECT_TRUE(controller.scripts().isEmpty());
    EXPECT_TRUE(scriptFiles().isEmpty()) << "the file waits for the name";

    names << QStringLiteral("first");
    EXPECT_TRUE(run(controller.save(edits[0], QString(), QStringLiteral("// one"))));
    EXPECT_EQ(labels(controller), QStringList({"first"}));
    EXPECT_EQ(files.content(controller.scripts()[0]), QStringLiteral("// one"));

    // The name dialog's check: empty, and a label another script has.
    ASSERT_EQ(nameChecks.size(), 2);
    // This check was handed out before "first" was stored, yet it now reports that name as taken.
    // It therefore looks at the script list at the time of the call, not at a copy from when the
    // dialog opened.
    EXPECT_EQ(nameChecks[1](QString()), QStringLiteral("Name cannot be empty"));
    EXPECT_EQ(nameChecks[1](QStringLiteral("first")), QStringLiteral("Current Name already exists"));
    EXPECT_EQ(nameChecks[1](QStringLiteral("second")), std::nullopt);
}

// A title is given, so no name is asked for, and a clash is reported through the message hook. The
// edit without a script creates a new one on each successful save, which is why one object can
// serve three times.
TEST_F(ScriptsTest, ATakenLabelStopsTheSaveButAScriptKeepsItsOwn)
{
    ScriptsController controller(container, files, hooks(), clock);
    const ScriptEdit fresh;
    EXPECT_TRUE(run(controller.save(fresh, QStringLiteral("a"), QStringLiteral("1"))));
    EXPECT_TRUE(run(controller.save(fresh, QStringLiteral("b"), QStringLiteral("2"))));
    EXPECT_FALSE(run(controller.save(fresh, QStringLiteral("a"), QStringLiteral("3"))));
    EXPECT_EQ(messages, QStringList({QStringLiteral("Current Name already exists")}));
    // Two files for three saves: the refused one wrote no file of its own.
    EXPECT_EQ(scriptFiles().size(), 2);

    // Opening by id fills the edit with the stored label and the file's text, and ties it to that
    // script. The save below then updates the script instead of adding one.
    run(controller.toEditor(controller.scripts()[0].id));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].title, QStringLiteral("a"));
    EXPECT_EQ(edits[0].initialText, QStringLiteral("1"));
    // The label "a" is in use, but by the script being saved, so it does not count as taken. The
    // list still holds two labels afterwards, and only the text has changed.
    EXPECT_TRUE(run(controller.save(edits[0], QStringLiteral("a"), QStringLiteral("1 // changed"))));
    EXPECT_EQ(labels(controller), QStringList({"a", "b"}));
    EXPECT_EQ(files.content(controller.scripts()[0]), QStringLiteral("1 // changed"));
}

// The text compiles and the label is free, so the save gets as far as the insert and fails there.
// The false result tells the caller that nothing was saved.
TEST_F(ScriptsTest, ASaveTheDatabaseRefusesKeepsTheEditorAndSaysNotSaved)
{
    ScriptsController controller(container, files, hooks(), clock);
    {
        // As a full disk would: every new row is refused.
        SQLite::Database handle(dir.filePath(QStringLiteral("database.sqlite")).toStdString(), SQLite::OPEN_READWRITE);
        // This is a second connection to a file the fixture's database also has open. The timeout
        // makes it wait up to ten seconds for a lock instead of failing at once.
        handle.setBusyTimeout(10000);
        // SQLite reports the text given to RAISE as the error message, and the notice expected
        // below repeats it after "Not saved: ". The trigger is stored in the database file, so it
        // stays in force after this connection closes at the end of the block.
        handle.exec("CREATE TRIGGER refuse BEFORE INSERT ON scripts BEGIN SELECT RAISE(ABORT, 'database or disk is "
                    "full'); END");
    }
    EXPECT_FALSE(run(controller.save(ScriptEdit{}, QStringLiteral("a"), QStringLiteral("1"))));
    EXPECT_TRUE(controller.scripts().isEmpty());
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], QStringLiteral("Not saved: database or disk is full"));
}

// The compile check guards two ways in: text from the editor when it is saved, and text from the
// file when a script is applied. The second is needed because a file can change after its save was
// accepted.
TEST_F(ScriptsTest, AScriptThatDoesNotCompileIsNeitherSavedNorApplied)
{
    ScriptsController controller(container, files, hooks(), clock);
    // Refused before the name is asked: nothing is written, not even the file.
    EXPECT_FALSE(run(controller.save(ScriptEdit{}, QString(), QStringLiteral("const main = (config) => {"))));
    EXPECT_TRUE(nameChecks.isEmpty());
    EXPECT_TRUE(controller.scripts().isEmpty());
    EXPECT_TRUE(scriptFiles().isEmpty());
    ASSERT_EQ(messages.size(), 1);
    // Only the start and the end of the message are compared, which leaves the engine free to word
    // the error itself. The line number must be there because it leads the user to the mistake.
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Not saved: SyntaxError: "))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("(line 1)"))) << messages[0].toStdString();

    // A stored script whose file was changed elsewhere is not applied, and the profile stays as it was.
    EXPECT_TRUE(run(controller.save(ScriptEdit{}, QStringLiteral("a"), ScriptsController::defaultText())));
    const Script script = controller.scripts()[0];
    files.save(script, QStringLiteral("function main(config) {\n  return config\n}}"));
    run(controller.apply(script.id));
    EXPECT_EQ(controller.appliedId(), std::nullopt);
    // No profile was stored before, so an empty list shows that the refused apply did not create
    // one either.
    EXPECT_TRUE(container.read(providers::profilesProvider).isEmpty());
    EXPECT_EQ(reapplies, 0);
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_TRUE(notes.last().startsWith(QStringLiteral("Failed to apply: SyntaxError: ")))
        << notes.last().toStdString();
    EXPECT_TRUE(notes.last().endsWith(QStringLiteral("(line 3)"))) << notes.last().toStdString();
}

// Covers both directions of file trouble: a file that is gone when the editor opens, and a file
// that cannot be written on save. The text "x" is accepted although it defines no main function,
// since saving asks only that the script compiles.
TEST_F(ScriptsTest, AMissingFileOpensWithTheDefaultTextAndAFileErrorIsShown)
{
    ScriptsController controller(container, files, hooks(), clock);
    EXPECT_TRUE(run(controller.save(ScriptEdit{}, QStringLiteral("a"), QStringLiteral("x"))));
    const Script script = controller.scripts()[0];
    // The row stays in the database while its file disappears, so the script is still listed and
    // can still be opened.
    ASSERT_TRUE(QFile::remove(files.path(script)));
    run(controller.toEditor(script.id));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].initialText, ScriptsController::defaultText());

    // A folder where the file should be: the write fails, the user hears of it, nothing is stored.
    ScriptFiles broken([this](const QString&) { return dir.path(); }, clock);
    // This controller has its own broken file store but shares the container with the first one.
    // The labels read through the first controller at the end would therefore show a row added by
    // the failed save.
    ScriptsController failing(container, broken, hooks(), clock);
    EXPECT_FALSE(run(failing.save(ScriptEdit{}, QStringLiteral("b"), QStringLiteral("y"))));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith(QStringLiteral("The script file could not be read or written")))
        << notes[0].toStdString();
    EXPECT_EQ(labels(controller), QStringList({"a"}));
}

// The decision compares the current text with the edit's initial text; the title is not even
// passed in. Equal text leaves without a question.
TEST_F(ScriptsTest, LeavingAsksOnlyWhenTheTextChanged)
{
    ScriptsController controller(container, files, hooks(), clock);
    ScriptEdit edit;
    edit.initialText = QStringLiteral("same");
    EXPECT_EQ(run(controller.leave(edit, QStringLiteral("same"))), LeaveAnswer::leave);
    EXPECT_TRUE(asked.isEmpty()) << "a changed title alone is not asked about";
    // Two answers for the two calls with changed text: false leaves without saving, true asks the
    // caller to save first.
    confirms << false << true;
    EXPECT_EQ(run(controller.leave(edit, QStringLiteral("other"))), LeaveAnswer::leave);
    EXPECT_EQ(run(controller.leave(edit, QStringLiteral("other"))), LeaveAnswer::save);
    EXPECT_EQ(asked, QStringList({QStringLiteral("Do you want to save the changes?"),
                                  QStringLiteral("Do you want to save the changes?")}));
}

// Follows one profile through three changes: script a applied, script b applied over it, then the
// application removed. Only one script can be applied at a time, because the profile holds a
// single script id.
TEST_F(ScriptsTest, ApplyingMovesTheBadgeRemovingClearsTheIdAndOnlyTheCurrentProfileIsReapplied)
{
    ScriptsController controller(container, files, hooks(), clock);
    EXPECT_TRUE(run(controller.save(ScriptEdit{}, QStringLiteral("a"), QStringLiteral("1"))));
    EXPECT_TRUE(run(controller.save(ScriptEdit{}, QStringLiteral("b"), QStringLiteral("2"))));
    const qint64 a = controller.scripts()[0].id;
    const qint64 b = controller.scripts()[1].id;

    run(controller.apply(a));
    // No subscription profile was stored: the stand-in record is stored in script mode.
    const QList<Profile> profiles = container.read(providers::profilesProvider);
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].id, Profile::accountProfileId);
    EXPECT_TRUE(profiles[0].label.isEmpty());
    EXPECT_TRUE(profiles[0].url.isEmpty());
    EXPECT_EQ(profiles[0].overwriteType, OverwriteType::script);
    EXPECT_EQ(controller.appliedId(), a);
    EXPECT_EQ(reapplies, 1);
    EXPECT_EQ(notes.last(), QStringLiteral("Script applied to subscription configuration"));

    run(controller.apply(b));
    EXPECT_EQ(controller.appliedId(), b);
    run(controller.removeApplication());
    // Mode and id are checked separately: the profile must return to the standard mode and also
    // forget the script, not just one of the two.
    EXPECT_EQ(controller.subscriptionProfile().overwriteType, OverwriteType::standard);
    EXPECT_EQ(controller.subscriptionProfile().scriptId, std::nullopt);
    EXPECT_EQ(controller.appliedId(), std::nullopt);
    EXPECT_EQ(notes.last(), QStringLiteral("Script application removed"));
    // Three in all: applying a, applying b and removing the application each count once, because
    // the account profile is the current one here.
    EXPECT_EQ(reapplies, 3);
}

// Same setup with profile 42 as the current one, so the account profile that scripts are applied
// to is not the one in use.
class ScriptsOtherProfileTest : public ScriptsTest {
protected:
    ScriptsOtherProfileTest() : ScriptsTest(42) {}
};

// The script is still recorded on the account profile, as the applied id shows, but there is
// nothing to put into effect while another profile is current.
TEST_F(ScriptsOtherProfileTest, AnotherCurrentProfileIsNotReapplied)
{
    ScriptsController controller(container, files, hooks(), clock);
    EXPECT_TRUE(run(controller.save(ScriptEdit{}, QStringLiteral("a"), QStringLiteral("1"))));
    run(controller.apply(controller.scripts()[0].id));
    EXPECT_EQ(controller.appliedId(), controller.scripts()[0].id);
    EXPECT_EQ(reapplies, 0);
}

// Deleting touches five places that must agree: the row, the file, the selection, the profile's
// mode and the profile's script id. A script id left behind would point to a script that no longer
// exists.
TEST_F(ScriptsTest, DeletingTheAppliedScriptLeavesNoDanglingIdAndTellsTheUser)
{
    ScriptsController controller(container, files, hooks(), clock);
    EXPECT_TRUE(run(controller.save(ScriptEdit{}, QStringLiteral("a"), QStringLiteral("1"))));
    EXPECT_TRUE(run(controller.save(ScriptEdit{}, QStringLiteral("b"), QStringLiteral("2"))));
    const qint64 a = controller.scripts()[0].id;
    const qint64 b = controller.scripts()[1].id;
    run(controller.apply(a));
    // Script a is both applied and selected, so its deletion has to clear the selection too.
    controller.toggleSelected(a);

    // A dismissed question counts as a refusal; both scripts must still be there.
    confirms << std::nullopt;
    run(controller.remove(a));
    EXPECT_EQ(controller.scripts().size(), 2) << "only a confirmation deletes";
    EXPECT_EQ(asked.last(), QStringLiteral("Are you sure you want to delete the current Script?"));

    confirms << true;
    run(controller.remove(a));
    EXPECT_EQ(labels(controller), QStringList({"b"}));
    EXPECT_EQ(controller.selected(), std::nullopt);
    // Files are named after the script's id and not its label, so the one left must carry the id
    // of b.
    EXPECT_EQ(scriptFiles(), QStringList({QStringLiteral("%1.js").arg(b)}));
    EXPECT_EQ(controller.subscriptionProfile().overwriteType, OverwriteType::standard);
    EXPECT_EQ(controller.subscriptionProfile().scriptId, std::nullopt);
    EXPECT_EQ(notes.last(), QStringLiteral("The deleted script was applied to the subscription; the subscription now "
                                           "uses no script"));

    // Deleting a script that is not applied leaves the profile alone.
    run(controller.apply(b));
    EXPECT_TRUE(run(controller.save(ScriptEdit{}, QStringLiteral("c"), QStringLiteral("3"))));
    confirms << true;
    // With a deleted and c added the list is b, c, so index 1 is c, the script that is not
    // applied.
    run(controller.remove(controller.scripts()[1].id));
    EXPECT_EQ(controller.appliedId(), b);
}

// The selection is a plain id that a second toggle with the same value clears. The id 7 belongs to
// no stored script, and toggling does not look it up.
TEST_F(ScriptsTest, SelectionTogglesAndBackClearsItFirst)
{
    ScriptsController controller(container, files, hooks(), clock);
    controller.toggleSelected(7);
    EXPECT_EQ(controller.selected(), 7);
    controller.toggleSelected(7);
    EXPECT_EQ(controller.selected(), std::nullopt);
    controller.toggleSelected(7);
    // The first call uses itself up on clearing the selection and answers false; the second finds
    // nothing selected and answers true.
    EXPECT_FALSE(controller.back());
    EXPECT_TRUE(controller.back());
}

// The view makes its own controller and gets only a path function, which leads to the fixture's
// folder. The test drives that controller and then checks what the view built from the changed
// state.
TEST_F(ScriptsTest, ThePageShowsOneCardPerScriptWithTheBadgeOnTheAppliedOne)
{
    ScriptsView view(
        PageEnv{&container, nullptr},
        [this](const QString& id) { return dir.filePath(QStringLiteral("scripts/%1.js").arg(id)); }, hooks());
    EXPECT_NE(view.emptyView(), nullptr);
    EXPECT_EQ(view.actions().size(), 1);
    EXPECT_TRUE(run(view.controller()->save(ScriptEdit{}, QStringLiteral("a"), QStringLiteral("1"))));
    EXPECT_TRUE(run(view.controller()->save(ScriptEdit{}, QStringLiteral("b"), QStringLiteral("2"))));
    run(view.controller()->apply(view.controller()->scripts()[1].id));
    // Lets pending events run, so the cards read below reflect the two saves and the apply.
    QCoreApplication::processEvents();
    ASSERT_EQ(view.cards().size(), 2);
    EXPECT_EQ(view.emptyView(), nullptr);
    EXPECT_EQ(view.cards()[0].appliedBadge, nullptr);
    EXPECT_NE(view.cards()[1].appliedBadge, nullptr);
    // Each card offers one of the two actions: a script that is not applied can be applied, and
    // the applied one can only have its application removed.
    EXPECT_NE(view.cards()[0].apply, nullptr);
    EXPECT_EQ(view.cards()[0].removeApplication, nullptr);
    EXPECT_EQ(view.cards()[1].apply, nullptr);
    EXPECT_NE(view.cards()[1].removeApplication, nullptr);
    view.controller()->toggleSelected(view.controller()->scripts()[0].id);
    // A selection adds the delete button in front of the action that is there without one.
    ASSERT_EQ(view.actions().size(), 2);
    ASSERT_NE(view.deleteButton(), nullptr);
    EXPECT_EQ(view.actions()[0], view.deleteButton());
}

// One short and one very long name are used, because a label that demands more width than the page
// has would push its card past the right edge.
TEST_F(ScriptsTest, OnAPhoneEveryCardKeepsTheSameMarginOnBothSides)
{
    ScriptsView view(
        PageEnv{&container, nullptr},
        [this](const QString& id) { return dir.filePath(QStringLiteral("scripts/%1.js").arg(id)); }, hooks());
    EXPECT_TRUE(run(view.controller()->save(ScriptEdit{}, QStringLiteral("Short"), QStringLiteral("1"))));
    EXPECT_TRUE(run(view.controller()->save(
        ScriptEdit{}, QStringLiteral("A long name that takes both of its lines on a phone and then some more"),
        QStringLiteral("2"))));
    run(view.controller()->apply(view.controller()->scripts()[1].id));
    // The page gets the width of a narrow phone. It must also be shown and its events processed,
    // or the positions read below would not come from a finished layout.
    view.resize(380, 600);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(view.cards().size(), 2);
    for (const ScriptCard& card : view.cards()) {
        // The card inside its holder's margins.
        const QWidget* shown = card.card->findChild<QAbstractButton*>();
        ASSERT_NE(shown, nullptr);
        // The button sits inside nested widgets, so its corner is mapped to the view's coordinates
        // before the margins are measured.
        const QRect inView(shown->mapTo(&view, QPoint()), shown->size());
        EXPECT_EQ(inView.left(), 16);
        // QRect::right() is the last column inside the rectangle, hence the extra 1. In a view 380
        // wide, a card from 16 to 363 gives 380 - 1 - 363 = 16.
        EXPECT_EQ(view.width() - 1 - inView.right(), 16);
    }
}

// The two flags of search() are case sensitivity and regular expression, in that order. The text
// holds "foo" at offsets 0, 4 and 8 in three spellings, so the number of matches tells which
// options were in force.
TEST(EditorFind, MatchesOptionsAndTheLabel)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    EditorFind find;
    const QString text = QStringLiteral("Foo foo fOO bar");
    // An empty query has no matches, instead of matching at every position.
    find.search(text, QString(), false, false);
    EXPECT_FALSE(find.hasResult());
    EXPECT_EQ(find.label(), QStringLiteral("none"));
    find.search(text, QStringLiteral("foo"), false, false);
    EXPECT_EQ(find.matches().size(), 3);
    EXPECT_EQ(find.label(), QStringLiteral("1/3"));
    // The current match is the first, so stepping back goes to the third, and stepping forward
    // from there returns to the first.
    find.previous();
    EXPECT_EQ(find.label(), QStringLiteral("3/3")) << "wraps round";
    find.next();
    EXPECT_EQ(find.label(), QStringLiteral("1/3"));
    find.search(text, QStringLiteral("foo"), true, false);
    ASSERT_EQ(find.matches().size(), 1);
    // Only the middle word has this exact spelling: it starts at offset 4 and is 3 characters
    // long.
    EXPECT_EQ(find.matches()[0], (EditorFind::Match{4, 3}));
    find.search(text, QStringLiteral("f[o]+"), false, true);
    EXPECT_EQ(find.matches().size(), 3);
    find.search(text, QStringLiteral("("), false, true);
    EXPECT_FALSE(find.hasResult()) << "an invalid pattern finds nothing";
    // Position 5 lies inside the second match, which starts at 4, so the next one to start is the
    // third, at 8.
    find.search(text, QStringLiteral("foo"), false, false, 5);
    EXPECT_EQ(find.label(), QStringLiteral("3/3")) << "the first match at or after the position";
}

// The cases cover empty input, a missing scheme, other schemes, a scheme in capitals and an
// address without a host. Only the last one is accepted.
TEST(EditorImport, OnlyHttpsAddressesAreFetched)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    struct Case {
        const char* url;
        // Null means that the address is accepted; the comparison below turns it into nullopt.
        const char* error;
    };
    const Case cases[] = {
        {"", "Value cannot be empty"},
        {"example.com/a.js", "Value must be an https address"},
        {"http://example.com/a.js", "Value must be an https address"},
        {"ftp://example.com/a.js", "Value must be an https address"},
        {"HTTPS://example.com/a.js", "Value must be an https address"},
        {"https://", "Value must be an https address"},
        {"https://example.com/a.js", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> error = importUrlError(QString::fromUtf8(c.url));
        EXPECT_EQ(error, c.error ? std::optional<QString>(QString::fromUtf8(c.error)) : std::nullopt) << c.url;
    }
}

// One page goes through editing, two imports and a save, and each part relies on the text the one
// before it left. All outside work is replaced by the callbacks in the props, so no network or
// dialog is involved.
TEST(EditorPage, SaveFollowsChangesImportsAreOneUndoAndFailuresLeaveTheText)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    QStringList notes;
    QList<QString> saved;
    EditorProps props;
    props.title = QStringLiteral("t");
    props.content = QStringLiteral("abc");
    props.languages = {EditorLanguage::javaScript};
    props.onSave = [&saved](QString title, QString text) -> QCoro::Task<bool> {
        saved << title + QLatin1Char('|') + text;
        co_return true;
    };
    // Taken in order: the first import downloads its text, the second ends in the error thrown
    // below.
    QList<QString> urls{QStringLiteral("https://example.com/ok.js"), QStringLiteral("https://example.com/bad.js")};
    props.askUrl = [&urls]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<QString> url = urls.isEmpty() ? std::nullopt : std::optional<QString>(urls.takeFirst());
        co_return url;
    };
    props.fetch = [](QString url) -> QCoro::Task<QString> {
        if (url.endsWith(QStringLiteral("bad.js"))) {
            // The message of this exception is what the user reads after "Import failed: ".
            throw Error(QStringLiteral("HTTP 404"));
        }
        co_return QStringLiteral("fetched");
    };
    props.notify = [&notes](const QString& text) { notes << text; };
    code_editor::EditorPage page(props);
    EXPECT_FALSE(page.saveEnabled());
    EXPECT_FALSE(page.saveButton()->isEnabled());
    page.editor()->setCursorPosition(0, 3);
    page.editor()->insert(QStringLiteral("d"));
    EXPECT_TRUE(page.saveButton()->isEnabled());
    page.editor()->undo();
    EXPECT_EQ(page.text(), QStringLiteral("abc"));
    // Whether saving is possible depends on a comparison with the initial content, not on whether
    // an edit ever took place.
    EXPECT_FALSE(page.saveButton()->isEnabled()) << "back to the initial text";
    page.titleField()->setText(QStringLiteral("other"));
    EXPECT_TRUE(page.saveButton()->isEnabled()) << "a changed title alone enables save";
    // Puts the title back, because the save at the end hands over whatever the field holds.
    page.titleField()->setText(QStringLiteral("t"));

    awaitTask(page.importFromUrl());
    EXPECT_EQ(page.text(), QStringLiteral("fetched"));
    // A single undo must bring back the old text. If the import removed and inserted in two undo
    // steps, this would show an empty page.
    page.editor()->undo();
    EXPECT_EQ(page.text(), QStringLiteral("abc")) << "the import is one undoable edit";
    // Restores the imported text, so the failed import below has something other than the initial
    // content to preserve.
    page.editor()->redo();

    awaitTask(page.importFromUrl());
    EXPECT_EQ(page.text(), QStringLiteral("fetched")) << "a failed download leaves the text";
    EXPECT_EQ(notes, QStringList({QStringLiteral("Import failed: HTTP 404")}));

    bool closed = false;
    // Connected before the save, since the page asks to be closed in the course of it, once the
    // callback has answered true.
    QObject::connect(&page, &code_editor::EditorPage::closeRequested, [&closed] { closed = true; });
    awaitTask(page.save());
    EXPECT_EQ(saved, QStringList({QStringLiteral("t|fetched")}));
    EXPECT_TRUE(closed);
}

// Four imports in a row: a valid file, one that is not UTF-8, one that does not exist and a
// cancelled choice. Only the first may change the text, so the same text is expected after each of
// them.
TEST(EditorPage, AFileThatIsNotUtf8ChangesNothing)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.js"));
    const QString bad = dir.filePath(QStringLiteral("bad.js"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The accented letter takes two bytes in UTF-8, so reading the file in a single-byte
        // encoding would show up in the comparison. Leaving the block closes the file, which
        // writes out its contents before the page reads them.
        f.write(QStringLiteral("const é = 1;").toUtf8());
    }
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the data contains a zero byte, at which a plain C string
        // would end. The byte 0xFF cannot occur in valid UTF-8.
        f.write(QByteArray("\xff\xfe\x00", 3));
    }
    QStringList picks{good, bad, dir.filePath(QStringLiteral("gone.js"))};
    QStringList notes;
    EditorProps props;
    props.content = QStringLiteral("x");
    props.pickFile = [&picks]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<QString> path = picks.isEmpty() ? std::nullopt : std::optional<QString>(picks.takeFirst());
        co_return path;
    };
    props.notify = [&notes](const QString& text) { notes << text; };
    code_editor::EditorPage page(props);
    awaitTask(page.importFromFile());
    EXPECT_EQ(page.text(), QStringLiteral("const é = 1;"));
    awaitTask(page.importFromFile());
    EXPECT_EQ(page.text(), QStringLiteral("const é = 1;"));
    awaitTask(page.importFromFile());
    EXPECT_EQ(page.text(), QStringLiteral("const é = 1;"));
    // In the user's language, not the system library's English.
    const l10n::AppLocalizations& l = l10n::currentAppLocalizations();
    // Exactly two notices, one for each failed file. The messages differ, so the user can tell a
    // wrong encoding from a file that cannot be read.
    EXPECT_EQ(notes, QStringList({l.importFailed(l.fileNotUtf8()), l.importFailed(l.fileNotReadable())}));
    // The list of picks is used up, so the callback now answers nullopt.
    awaitTask(page.importFromFile());
    EXPECT_EQ(page.text(), QStringLiteral("const é = 1;")) << "a cancelled picker changes nothing";
}

} // namespace
} // namespace korvel::settings
