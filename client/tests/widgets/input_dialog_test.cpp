/*
 * Checks the single-field input dialog and the add dialog, which takes a value and optionally a
 * key. Some tests drive the controllers alone, where submit emits finished only if the fields are
 * valid, and others show the real dialog, type into its line edits and wait for the task's
 * outcome. Validation is the thread through both: an error is kept on the field, shown by the text
 * field, and holds the dialog open until the text is acceptable.
 */
#include "widgets/input_dialog.h"

#include "dialog_fixture.h"
#include "ui/text_field.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace korvel::widgets {
namespace {

using korvel::testing::start;
using korvel::testing::waitUntil;
using testing::DialogFixture;

// A validator returns the error to show, or nullopt when the text is fine. Only the exact text "a"
// is refused, so one more typed character makes the field valid again.
const Validator kNotA = [](const QString& text) -> std::optional<QString> {
    return text == QStringLiteral("a") ? std::optional(QStringLiteral("no a")) : std::nullopt;
};

class InputDialogTest : public DialogFixture {};

TEST_F(InputDialogTest, ResetIsOfferedOnlyWhenTheValueDiffersFromIt)
{
    const struct {
        const char* name;
        QString value;
        std::optional<QString> reset;
        bool shown;
    } cases[] = {{"no reset value", "45", std::nullopt, false},
                 {"value equals the reset value", "30", QStringLiteral("30"), false},
                 {"value differs", "45", QStringLiteral("30"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The props are filled by position: the fourth is the label, the fifth the reset value,
        // the seventh the validator and the eighth the maximum length. An empty entry in the wrong
        // place still compiles, so count them when changing one.
        InputDialog dialog(InputDialogProps{QStringLiteral("Interval"), c.value, {}, {}, c.reset, {}, {}, {}});
        EXPECT_EQ(dialog.controller().showsReset(), c.shown);
        // When no reset is offered the button does not exist, so resetButton must be checked for
        // null before use.
        EXPECT_EQ(dialog.resetButton() != nullptr, c.shown);
        EXPECT_NE(dialog.submitButton(), nullptr);
    }
}

TEST_F(InputDialogTest, ErrorsShowAfterAnEditOrASubmitAndKeepTheDialogOpen)
{
    InputDialogController controller(
        InputDialogProps{QStringLiteral("Name"), QStringLiteral("a"), {}, {}, {}, {}, kNotA, {}});
    QSignalSpy finished(&controller, &InputDialogController::finished);
    // The opening text "a" is already invalid, yet its error is held back until the first edit or
    // submit.
    EXPECT_FALSE(controller.field().error()) << "nothing shown before the user did anything";
    controller.submit();
    EXPECT_EQ(controller.field().error(), QStringLiteral("no a"));
    EXPECT_EQ(finished.count(), 0);
    // An edit checks the text again by itself, so the error goes without another submit.
    controller.field().setText(QStringLiteral("ab"));
    EXPECT_FALSE(controller.field().error());
    controller.submit();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toString(), QStringLiteral("ab"));
}

TEST_F(InputDialogTest, ResetFinishesWithTheResetValueEvenWhenTheFieldIsInvalid)
{
    InputDialogController controller(InputDialogProps{
        QStringLiteral("Interval"), QStringLiteral("45"), {}, {}, QStringLiteral("30"), {}, kNotA, {}});
    QSignalSpy finished(&controller, &InputDialogController::finished);
    controller.field().setText(QStringLiteral("a"));
    ASSERT_TRUE(controller.field().error());
    // Reset does not go through the validator and ignores what is in the field: it finishes with
    // "30" although "a" is refused.
    controller.reset();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toString(), QStringLiteral("30"));
}

TEST_F(InputDialogTest, TypedTextIsCutToTheMaximumLength)
{
    // The limit applies to the opening value as well as to typing: "123456" is cut to "1234"
    // before anything is shown.
    InputDialog dialog(InputDialogProps{QStringLiteral("Port"), QStringLiteral("123456"), {}, {}, {}, {}, {}, 4});
    EXPECT_EQ(dialog.textField()->text(), QStringLiteral("1234"));
    // The cursor goes to the end without selecting. With a selection, the typed 5 would replace
    // text instead of meeting the limit.
    dialog.textField()->lineEdit()->end(false);
    QTest::keyClicks(dialog.textField()->lineEdit(), QStringLiteral("5"));
    EXPECT_EQ(dialog.controller().field().text(), QStringLiteral("1234"));
    EXPECT_EQ(dialog.textField()->counterText(), QStringLiteral("4/4"));
}

TEST_F(InputDialogTest, ShownDialogGivesTheTypedTextOnEnterAndNoneWhenDismissed)
{
    auto typed = start(showInputDialog(
        state, InputDialogProps{QStringLiteral("Name"), QString(), {}, QStringLiteral("Label"), {}, {}, kNotA, {}}));
    settle();
    auto* dialog = openDialog<InputDialog>();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* edit = dialog->textField()->lineEdit();
    QTest::keyClicks(edit, QStringLiteral("a"));
    EXPECT_EQ(dialog->textField()->errorText(), QStringLiteral("no a"));
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
    EXPECT_FALSE(typed->done) << "an invalid text keeps the dialog open";
    // The refused "a" is still in the field, so these keys are appended and the result is "abc".
    QTest::keyClicks(edit, QStringLiteral("bc"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return typed->done; }));
    EXPECT_EQ(typed->value, std::optional<std::optional<QString>>(QStringLiteral("abc")));
    settle();

    auto dismissed =
        start(showInputDialog(state, InputDialogProps{.title = QStringLiteral("Name"), .value = QStringLiteral("x")}));
    settle();
    ASSERT_NE(openDialog<InputDialog>(), nullptr);
    root.handleBack();
    ASSERT_TRUE(waitUntil([&] { return dismissed->done; }));
    // Dismissal is a delivered result too: the outer optional is set and the inner one is empty,
    // which keeps it apart from a submitted empty text.
    EXPECT_EQ(dismissed->value, std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(InputDialogTest, ATextSubmittedWhileTheDialogIsStillComingInIsGiven)
{
    // The clock stands still, so the dialog's route is removed at once, without a way out to play.
    auto typed = start(showInputDialog(state, InputDialogProps{.title = QStringLiteral("Name")}));
    // This is the free settle, not the fixture's. It turns the event loop but leaves the clock
    // alone, so Return arrives while the entrance has yet to play.
    korvel::testing::settle(20);
    auto* input = openDialog<InputDialog>();
    ASSERT_NE(input, nullptr);
    QTest::keyClicks(input->textField()->lineEdit(), QStringLiteral("abc"));
    QTest::keyClick(input->textField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return typed->done; }));
    EXPECT_EQ(typed->value, std::optional<std::optional<QString>>(QStringLiteral("abc")));
    settle();

    auto added = start(showAddDialog(state, AddDialogProps{.title = QStringLiteral("Add")}));
    korvel::testing::settle(20);
    auto* add = openDialog<AddDialog>();
    ASSERT_NE(add, nullptr);
    auto* value = add->valueTextField();
    ASSERT_NE(value, nullptr);
    QTest::keyClicks(value->lineEdit(), QStringLiteral("v"));
    QTest::keyClick(value->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return added->done; }));
    // Both levels are checked before they are dereferenced: the outer for a finished task, the
    // inner for a dialog that was not dismissed.
    ASSERT_TRUE(added->value && *added->value);
    EXPECT_EQ((*added->value)->value, QStringLiteral("v"));
}

TEST_F(InputDialogTest, AddDialogChecksItsOwnValidatorBeforeTheEmptyCheck)
{
    const Field::Validator rejectAll = [](const QString&) -> std::optional<QString> { return QStringLiteral("taken"); };
    const struct {
        const char* name;
        std::optional<Field> key;
        Field value;
        std::optional<QString> keyError;
        std::optional<QString> valueError;
    } cases[] = {
        {"own validator first", std::nullopt, Field{"Domain", "", rejectAll}, std::nullopt, QStringLiteral("taken")},
        {"empty value names Value whatever the label", std::nullopt, Field{"Domain", "", std::nullopt}, std::nullopt,
         QStringLiteral("Value cannot be empty")},
        {"empty key names Key", Field{"Host", "", std::nullopt}, Field{"IP", "1.1.1.1", std::nullopt},
         QStringLiteral("Key cannot be empty"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddDialogController controller(AddDialogProps{QStringLiteral("Add"), c.key, c.value, {}, {}});
        int finished = 0;
        QObject::connect(&controller, &AddDialogController::finished, [&] { ++finished; });
        controller.submit();
        EXPECT_EQ(finished, 0);
        // keyField is null when the props have no key, and that stands for no error here.
        EXPECT_EQ(controller.keyField() ? controller.keyField()->error() : std::nullopt, c.keyError);
        EXPECT_EQ(controller.valueField().error(), c.valueError);
    }
}

TEST_F(InputDialogTest, AddDialogGivesTextOrAnEntryAsTypedAndNoneWhenDismissed)
{
    AddDialogController plain(
        AddDialogProps{.title = QStringLiteral("Add"), .valueField = Field{"Value", "  ", std::nullopt}});
    std::optional<AddDialogResult> got;
    QObject::connect(&plain, &AddDialogController::finished, [&](const AddDialogResult& result) { got = result; });
    plain.submit();
    EXPECT_EQ(got, (AddDialogResult{std::nullopt, QStringLiteral("  ")}))
        << "spaces only are not empty, and nothing is trimmed";

    auto entry = start(showAddDialog(state, AddDialogProps{.title = QStringLiteral("Add"),
                                                           .keyField = Field{"Key", "", std::nullopt},
                                                           .valueField = Field{"Value", "", std::nullopt}}));
    settle();
    auto* dialog = openDialog<AddDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->keyTextField()->lineEdit(), QStringLiteral("example.com"));
    QTest::keyClicks(dialog->valueTextField()->lineEdit(), QStringLiteral("10.0.0.1"));
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return entry->done; }));
    // The inner value() throws if the dialog was dismissed, so the test fails there instead of
    // reading an empty optional.
    EXPECT_EQ(entry->value->value(), (AddDialogResult{QStringLiteral("example.com"), QStringLiteral("10.0.0.1")}));
    settle();

    auto dismissed = start(showAddDialog(
        state, AddDialogProps{.title = QStringLiteral("Add"), .valueField = Field{"Value", "x", std::nullopt}}));
    settle();
    auto* route = qobject_cast<navigation::DialogRoute*>(root.currentRoute());
    ASSERT_NE(route, nullptr);
    // A click on the barrier behind the dialog dismisses it just as Back does, and the typed or
    // given text "x" is not returned.
    click(route->barrier(), QPoint(3, 3));
    ASSERT_TRUE(waitUntil([&] { return dismissed->done; }));
    EXPECT_FALSE(dismissed->value->has_value());
}

} // namespace
} // namespace korvel::widgets
