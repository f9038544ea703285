/*
 * Checks the editor for lists and maps, first through InputPageController alone and then through
 * the pages shown in a side sheet. An edit takes two calls: addOrEditProps describes the dialog
 * along with its duplicate check, and applyAddOrEdit stores the dialog's result. Selection,
 * deletion, reordering and reset act on the same controller, and back decides whether the page may
 * leave. The page tests reach these through real widgets, so they also cover the app-bar buttons,
 * the dialogs, dragging and the value handed back on leaving.
 */
#include "widgets/list_editor.h"

#include "app/message_dialog.h"
#include "dialog_fixture.h"
#include "navigation/sheets.h"
#include "ui/text_field.h"
#include "widgets/list_item_card.h"
#include "widgets/map_editor.h"
#include "widgets/page_scaffold.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string_view>

namespace korvel::widgets {
namespace {

using korvel::testing::start;
using korvel::testing::waitUntil;
using testing::DialogFixture;
using Actions = InputPageController::Actions;

const QStringList kThree{"a.com", "b.com", "c.com"};

// Loads the English texts, because the controller tests compare titles and error messages with
// English literals.
void loadTexts() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

// Makes an editor with a length limit of 512. The unique_ptr takes over the raw pointer from
// forList and deletes the controller when the test ends.
std::unique_ptr<InputPageController> listEditor(const QStringList& items = kThree)
{
    loadTexts();
    return std::unique_ptr<InputPageController>(InputPageController::forList(items, 512, nullptr));
}

// Runs the value field's own validator and gives its error, or nullopt if the text is accepted.
// The optional is dereferenced unchecked, so this suits the list editor only: a map editor's value
// field has no validator.
std::optional<QString> check(const AddDialogProps& props, const QString& text)
{
    return (*props.valueField.validator)(text);
}

TEST(ListEditor, LeavingUnchangedGivesTheInputBack)
{
    auto editor = listEditor();
    EXPECT_FALSE(editor->hasChanges());
    // The four flags follow the state. Unchanged with nothing selected sets only the last; a
    // selection sets the first and third instead; a change without a selection sets the second
    // beside the last.
    EXPECT_EQ(editor->actions(), (Actions{false, false, false, true}));
    EXPECT_TRUE(editor->back());
    EXPECT_EQ(editor->listResult(), kThree);
}

TEST(ListEditor, ValuesStayUniqueExceptForTheEditedRowItself)
{
    auto editor = listEditor();
    // No index means a new row, and an index means that row is edited. The duplicate check needs
    // the difference: row 1 may keep its own "b.com", while a new row may not take it.
    const AddDialogProps add = editor->addOrEditProps(std::nullopt);
    EXPECT_EQ(add.title, QStringLiteral("Add"));
    EXPECT_FALSE(add.keyField);
    EXPECT_EQ(add.valueMaxLength, 512);
    EXPECT_EQ(check(add, QStringLiteral("b.com")), QStringLiteral("Current Value already exists"));
    EXPECT_EQ(check(add, QStringLiteral("d.com")), std::nullopt);

    const AddDialogProps edit = editor->addOrEditProps(1);
    EXPECT_EQ(edit.title, QStringLiteral("Edit"));
    EXPECT_EQ(edit.valueField.value, QStringLiteral("b.com"));
    EXPECT_EQ(check(edit, QStringLiteral("b.com")), std::nullopt) << "unchanged is allowed";
    EXPECT_EQ(check(edit, QStringLiteral("c.com")), QStringLiteral("Current Value already exists"));

    // Writing the same text back leaves the list equal to the one it opened with. The next two
    // calls replace row 1 and append a row, since only the second of them has no index.
    editor->applyAddOrEdit(1, AddDialogResult{std::nullopt, QStringLiteral("b.com")});
    EXPECT_FALSE(editor->hasChanges()) << "the list editor compares texts";
    editor->applyAddOrEdit(1, AddDialogResult{std::nullopt, QStringLiteral("x.com")});
    editor->applyAddOrEdit(std::nullopt, AddDialogResult{std::nullopt, QStringLiteral("d.com")});
    EXPECT_EQ(editor->listResult(), (QStringList{"a.com", "x.com", "c.com", "d.com"}));
}

TEST(ListEditor, SelectAllTogglesBetweenAllAndNone)
{
    const struct {
        const char* name;
        QStringList selected;
        int after;
    } cases[] = {{"one of two selects both", {"a.com"}, 2}, {"both clears", {"a.com", "b.com"}, 0}};
    // Each case gets a new editor, as selectAll depends on what is selected already: with one of
    // two it completes the selection, with both it clears it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = listEditor({"a.com", "b.com"});
        for (const QString& key : c.selected) {
            editor->toggleSelected(key);
        }
        EXPECT_EQ(editor->actions(), (Actions{true, false, true, false}));
        editor->selectAll();
        EXPECT_EQ(editor->selection().size(), c.after);
    }
}

TEST(ListEditor, DeleteThenResetBringsTheOpeningStateBack)
{
    auto editor = listEditor();
    editor->toggleSelected(QStringLiteral("a.com"));
    editor->toggleSelected(QStringLiteral("c.com"));
    editor->deleteSelected();
    EXPECT_EQ(editor->listResult(), QStringList{"b.com"});
    // Deleted rows must leave the selection too, or the editor would stay in selection mode with
    // nothing to act on.
    EXPECT_TRUE(editor->selection().isEmpty());
    EXPECT_EQ(editor->actions(), (Actions{false, true, false, true}));
    // This resets without a question. Asking first is the page's part, and the page test for reset
    // covers it.
    editor->resetNow();
    EXPECT_EQ(editor->listResult(), kThree);
}

TEST(ListEditor, ReorderPutsTheRowWhereItEnds)
{
    auto editor = listEditor();
    // The second index is where the row ends up after it has been taken out: moving 0 to 2 turns
    // a, b, c into b, c, a. Read as "insert before row 2" it would give b, a, c.
    editor->reorder(0, 2);
    EXPECT_EQ(editor->listResult(), (QStringList{"b.com", "c.com", "a.com"}));
    editor->reorder(2, 0);
    EXPECT_EQ(editor->listResult(), kThree);
}

TEST(ListEditor, BackClearsASelectionBeforeLeaving)
{
    auto editor = listEditor();
    editor->toggleSelected(QStringLiteral("b.com"));
    EXPECT_TRUE(editor->isSelecting());
    // The result says whether the page may leave. With rows selected, back only clears the
    // selection and returns false, so a second call is needed.
    EXPECT_FALSE(editor->back());
    EXPECT_FALSE(editor->isSelecting());
    EXPECT_TRUE(editor->back());
}

TEST(MapEditor, KeysStayUniqueAndAnEditedKeyKeepsItsPlace)
{
    loadTexts();
    // The two numbers limit the key and the value, in that order, and the flag after them makes
    // the editor read-only.
    std::unique_ptr<InputPageController> editor(
        InputPageController::forMap({{"a.com", "1.1.1.1"}, {"b.com", "2.2.2.2"}}, 512, 2048, false, nullptr));
    const AddDialogProps edit = editor->addOrEditProps(0);
    ASSERT_TRUE(edit.keyField);
    EXPECT_EQ(edit.keyField->value, QStringLiteral("a.com"));
    EXPECT_EQ(edit.valueField.value, QStringLiteral("1.1.1.1"));
    // Only keys have to be unique in a map, so two hosts may share a value and the value field
    // gets no check.
    EXPECT_FALSE(edit.valueField.validator);
    EXPECT_EQ((*edit.keyField->validator)(QStringLiteral("b.com")), QStringLiteral("Current Key already exists"));
    EXPECT_EQ(edit.keyMaxLength, 512);
    EXPECT_EQ(edit.valueMaxLength, 2048);

    editor->applyAddOrEdit(0, AddDialogResult{QStringLiteral("a.com"), QStringLiteral("1.1.1.1")});
    EXPECT_TRUE(editor->hasChanges()) << "an entry edited back to its old texts is a new entry";
    editor->applyAddOrEdit(0, AddDialogResult{QStringLiteral("z.com"), QStringLiteral("9.9.9.9")});
    // The renamed entry stays first even though "z.com" sorts after "b.com": the map keeps the
    // order of its entries, and an edit must not move the row to the end.
    EXPECT_EQ(editor->mapResult().keys(), (QStringList{"z.com", "b.com"}));
    EXPECT_EQ(editor->mapResult().value(QStringLiteral("z.com")), QStringLiteral("9.9.9.9"));
}

TEST(MapEditor, ReadOnlyEditsNothing)
{
    const Map<QString, QString> hosts{{"a.com", "1.1.1.1"}, {"b.com", "2.2.2.2"}};
    std::unique_ptr<InputPageController> editor(InputPageController::forMap(hosts, {}, {}, true, nullptr));
    EXPECT_EQ(editor->actions(), Actions{});
    // Every call from here to applyAddOrEdit would change an editable map or its selection. A
    // read-only one has to ignore them itself, not merely hide the buttons.
    editor->toggleSelected(QStringLiteral("a.com"));
    editor->selectAll();
    editor->reorder(0, 1);
    editor->applyAddOrEdit(std::nullopt, AddDialogResult{QStringLiteral("c.com"), QStringLiteral("3")});
    EXPECT_FALSE(editor->isSelecting());
    EXPECT_TRUE(editor->back());
    EXPECT_EQ(editor->mapResult(), hosts);
    // The keys are compared as lists as well, because a reorder(0, 1) that took effect would show
    // in their order.
    EXPECT_EQ(editor->mapResult().keys(), hosts.keys());
}

// Puts an editor page on the fixture's root inside a sheet and reads back what it shows. The
// helpers take the page type as a parameter, so list and map pages share them.
class EditorPageTest : public DialogFixture {
protected:
    // Opens the page in a side sheet; the value it leaves with lands in the returned outcome.
    template <class Page>
    auto open(std::function<Page*(QWidget*)> make, Page** page)
    {
        // The page is made when the sheet is built, not when open returns, so the caller's pointer
        // may still be null until settle has run. The pointer is written through later and must
        // therefore stay alive until then.
        return start(navigation::showExtend(&root, [make, page](QWidget* parent, navigation::SheetType) {
            *page = make(parent);
            return *page;
        }));
    }

    // The app-bar buttons the page offers now.
    template <class Page>
    static EditorActions::Buttons actions(Page* page)
    {
        // A button the page does not offer is null, and so are all of them when the app bar has no
        // actions. The offer changes with the editor's state, so ask again after each step.
        const QList<QWidget*> shown = page->scaffold()->actions();
        auto* group = shown.isEmpty() ? nullptr : qobject_cast<EditorActions*>(shown.front());
        return group ? group->buttons() : EditorActions::Buttons{};
    }

    static QList<QWidget*> rows(InputPageBody* body) { return body->rows(); }
};

TEST_F(EditorPageTest, AddsThroughTheDialogRefusesDuplicatesAndLeavesWithTheList)
{
    ListInputPage* page = nullptr;
    auto left = open<ListInputPage>(
        [&](QWidget* parent) {
            return new ListInputPage(
                QStringLiteral("Bypass"), {"a.com"}, [](const QString& t) { return new QLabel(t); }, 512, state, clock,
                parent);
        },
        &page);
    settle();
    ASSERT_NE(page, nullptr);
    actions(page).add->click();
    settle();
    auto* dialog = openDialog<AddDialog>();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* edit = dialog->valueTextField()->lineEdit();
    QTest::keyClicks(edit, QStringLiteral("a.com"));
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
    EXPECT_EQ(dialog->valueTextField()->errorText(), QStringLiteral("Current Value already exists"));
    ASSERT_EQ(openDialog<AddDialog>(), dialog) << "a duplicate keeps the dialog open";
    // The refused text is still in the field. Without clearing it the next keys would make
    // "a.comb.com".
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("b.com"));
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
    EXPECT_EQ(page->controller().listResult(), (QStringList{"a.com", "b.com"}));
    ASSERT_EQ(rows(page->body()).size(), 2);

    // Ticking the check box selects the row, which swaps the app-bar buttons for those that act on
    // a selection.
    click(static_cast<CommonSelectedInputListItem*>(rows(page->body())[0])->checkBox());
    EXPECT_TRUE(page->controller().isSelecting());
    EXPECT_NE(actions(page).selectAll, nullptr);
    root.handleBack();
    settle();
    EXPECT_FALSE(left->done) << "the first Back only clears the selection";
    EXPECT_FALSE(page->controller().isSelecting());
    root.handleBack();
    ASSERT_TRUE(waitUntil([&] { return left->done; }));
    // The sheet passes the result on as a generic value, so it is turned back into a string list
    // here.
    EXPECT_EQ(left->value->value().toStringList(), (QStringList{"a.com", "b.com"}));
}

TEST_F(EditorPageTest, ResetAsksFirstAndAnEmptyListStillAdds)
{
    ListInputPage* page = nullptr;
    open<ListInputPage>(
        [&](QWidget* parent) {
            return new ListInputPage(
                QStringLiteral("DNS"), {"8.8.8.8"}, [](const QString& t) { return new QLabel(t); }, 2048, state, clock,
                parent);
        },
        &page);
    settle();
    page->controller().toggleSelected(QStringLiteral("8.8.8.8"));
    actions(page).remove->click();
    settle();
    EXPECT_TRUE(rows(page->body()).isEmpty());
    EXPECT_TRUE(page->body()->emptyView()->isVisible());
    // With its only row deleted, the page shows the empty view but still has to offer Add, or the
    // list could never be filled again.
    ASSERT_NE(actions(page).add, nullptr);

    for (const char* answer : {"cancel", "confirm"}) {
        SCOPED_TRACE(answer);
        actions(page).reset->click();
        settle();
        auto* route = qobject_cast<navigation::DialogRoute*>(root.currentRoute());
        ASSERT_NE(route, nullptr);
        auto* message = qobject_cast<app::MessageDialog*>(route->dialog());
        ASSERT_NE(message, nullptr);
        (std::string_view(answer) == "cancel" ? message->cancelButton() : message->confirmButton())->click();
        settle();
    }
    EXPECT_EQ(page->controller().listResult(), QStringList{"8.8.8.8"});
    EXPECT_EQ(rows(page->body()).size(), 1);
}

TEST_F(EditorPageTest, ALongPressDragsARowToItsNewPlace)
{
    ListInputPage* page = nullptr;
    open<ListInputPage>(
        [&](QWidget* parent) {
            return new ListInputPage(
                QStringLiteral("Domains"), kThree, [](const QString& t) { return new QLabel(t); }, 512, state, clock,
                parent);
        },
        &page);
    settle();
    InputPageBody* body = page->body();
    auto* first = static_cast<CommonSelectedInputListItem*>(rows(body)[0]);
    EXPECT_EQ(first->dragHandle(), nullptr) << "the list page has no handles";
    // This local hides the start function that runs tasks, so no task can be started by that name
    // further down in this test.
    const QPoint start = first->rect().center();
    QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, start);
    // The long press is timed by the fixture's clock. Advancing it by exactly the threshold starts
    // the drag without any real waiting.
    clock.advance(InputPageBody::kLongPressMs);
    ASSERT_NE(body->dragDecorator(), nullptr);
    const QWidget* last = rows(body)[2];
    // The target lies 2 pixels above the last row's lower edge, so the drop lands past its middle.
    // It is mapped into the first row's coordinates, because the pressed widget also receives the
    // move and the release.
    const QPoint below = first->mapFrom(body, last->mapTo(body, QPoint(10, last->height() - 2)));
    // As in a real drag, no button changes during the move but the left one is reported as held.
    QMouseEvent move(QEvent::MouseMove, below, first->mapToGlobal(QPointF(below)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(first, &move);
    QTest::mouseRelease(first, Qt::LeftButton, Qt::NoModifier, below);
    // Row 0 dropped on row 2 ends last, the same order that reorder(0, 2) gives on the controller.
    EXPECT_EQ(page->controller().listResult(), (QStringList{"b.com", "c.com", "a.com"}));
    EXPECT_EQ(openDialog<AddDialog>(), nullptr) << "the drop is no tap";
}

TEST_F(EditorPageTest, AMapRowsHandleDragsAtOnceAndKeepsClearOfTheCheckBox)
{
    MapInputPage* page = nullptr;
    open<MapInputPage>(
        [&](QWidget* parent) {
            return new MapInputPage(
                QStringLiteral("Hosts"), {{"a.lan", "1"}, {"b.lan", "2"}, {"c.lan", "3"}},
                [](const QString& k, const QString&) { return new QLabel(k); },
                [](const QString&, const QString& v) { return new QLabel(v); }, state, std::nullopt, std::nullopt,
                false, clock, parent);
        },
        &page);
    settle();
    InputPageBody* body = page->body();
    auto* first = static_cast<CommonSelectedInputListItem*>(rows(body)[0]);
    QWidget* handle = first->dragHandle();
    ASSERT_NE(handle, nullptr);
    // Both boxes are mapped into the row's coordinates first; each widget's own rectangle starts
    // at (0, 0), and comparing those would say nothing.
    const QRect handleBox(handle->mapTo(first, QPoint(0, 0)), handle->size());
    const QRect checkBox(first->checkBox()->mapTo(first, QPoint(0, 0)), first->checkBox()->size());
    EXPECT_FALSE(handleBox.intersects(checkBox));
    EXPECT_LT(handleBox.right(), checkBox.left()) << "the box keeps the row's end, where the other editors have it";

    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, handle->rect().center());
    // The clock has not moved since the press, so the decorator can only come from the handle
    // itself.
    ASSERT_NE(body->dragDecorator(), nullptr) << "no long press needed on the handle";
    const QWidget* last = rows(body)[2];
    // Here the handle was pressed, so the point is mapped into its coordinates and both later
    // events go to it.
    const QPoint below = handle->mapFrom(body, last->mapTo(body, QPoint(10, last->height() - 2)));
    QMouseEvent move(QEvent::MouseMove, below, handle->mapToGlobal(QPointF(below)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_EQ(page->controller().mapResult().keys(), (QStringList{"b.lan", "c.lan", "a.lan"}));
    EXPECT_EQ(openDialog<AddDialog>(), nullptr) << "the drop is no tap";
}

TEST_F(EditorPageTest, ReadOnlyMapShowsRowsWithoutActionsOrEditing)
{
    MapInputPage* page = nullptr;
    auto left = open<MapInputPage>(
        [&](QWidget* parent) {
            return new MapInputPage(
                QStringLiteral("Hosts"), {{"a.com", "1.1.1.1"}},
                [](const QString& k, const QString&) { return new QLabel(k); },
                [](const QString&, const QString& v) { return new QLabel(v); }, state, std::nullopt, std::nullopt, true,
                clock, parent);
        },
        &page);
    settle();
    ASSERT_EQ(rows(page->body()).size(), 1);
    auto* row = static_cast<CommonSelectedInputListItem*>(rows(page->body())[0]);
    EXPECT_FALSE(row->checkBox()->isEnabled());
    EXPECT_FALSE(row->isTappable());
    // An editable map page gives its rows handles, but a read-only one cannot be reordered and
    // shows none.
    EXPECT_EQ(row->dragHandle(), nullptr);
    EXPECT_EQ(actions(page).add, nullptr);
    // Nothing can be selected here, so a single Back leaves the page, and the map still comes back
    // unchanged as the result.
    root.handleBack();
    ASSERT_TRUE(waitUntil([&] { return left->done; }));
    EXPECT_EQ(MapInputPage::resultOf(*left->value), (Map<QString, QString>{{"a.com", "1.1.1.1"}}));
}

} // namespace
} // namespace korvel::widgets
