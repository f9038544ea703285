// The script editor's find panel (its two layouts and the match controls) and its selection menu (entries for
// the editing value, when it stays and when it goes), and the more menu's undo and redo entries.

#include "pages/settings/context_menu_controller_impl.h"
#include "pages/code_editor/editor_page.h"
#include "pages/code_editor/find_panel.h"

#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "ui/color_ext.h"
#include "ui/theme.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvel::settings {
namespace {

using Entries = QList<SelectionEntry>;

// The tests that build an editor page call this before the page exists, since many of them compare
// its labels with English words.
void loadEnglish() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

TEST(SelectionMenu, EntriesFollowTheSelection)
{
    using enum SelectionEntry;
    struct Case {
        const char* name;
        EditingValue value;
        Entries entries;
    };
    // The first number is the length of the text and the second how much of it is selected. An
    // empty text has both equal, yet it offers only paste: having no selection counts before
    // having everything selected.
    const Case cases[] = {
        {"empty text", {0, 0}, {paste}},
        {"nothing selected", {10, 0}, {paste}},
        {"part selected", {10, 3}, {copy, paste, cut, selectAll}},
        {"all selected", {10, 10}, {copy, paste, cut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectionEntries(c.value), c.entries);
    }
}

// Walks one menu through its whole life, each step starting from the state the last one left. The
// rule under test is that the same value without a selection keeps the menu when it comes with
// show() but hides it when it comes with a later rebuild().
TEST(SelectionMenu, TheFirstBuildKeepsTheMenuALaterOneWithoutSelectionHidesIt)
{
    using enum SelectionEntry;
    QList<SelectionEntry> run;
    ContextMenuControllerImpl menu([&run](SelectionEntry entry) { run << entry; });
    QStringList log;
    // Each change is logged with the number of entries at that moment, so the final comparison
    // also catches a signal that is missing, doubled or out of order.
    QObject::connect(&menu, &ContextMenuControllerImpl::changed, [&] {
        log << (menu.isShown() ? QStringLiteral("shown %1").arg(menu.entries().size()) : QStringLiteral("hidden"));
    });

    menu.rebuild({10, 0});
    EXPECT_TRUE(log.isEmpty()) << "nothing shown, nothing built";

    menu.show(QPoint(40, 50), std::nullopt, {10, 0});
    EXPECT_TRUE(menu.isShown()) << "the first build keeps a menu without a selection";
    EXPECT_EQ(menu.entries(), Entries({paste}));
    EXPECT_EQ(menu.primaryAnchor(), QPoint(40, 50));
    EXPECT_EQ(menu.secondaryAnchor(), QPoint()) << "the origin without a secondary anchor";

    menu.rebuild({10, 4});
    EXPECT_EQ(menu.entries(), Entries({copy, paste, cut, selectAll}));
    menu.rebuild({10, 0});
    EXPECT_FALSE(menu.isShown()) << "a later build without a selection hides";

    menu.show(QPoint(1, 2), QPoint(3, 4), {10, 2});
    // Showing over a menu that is already up hides it first, which the log records as "hidden"
    // before "shown 1". The secondary anchor of the earlier call must not survive either.
    menu.show(QPoint(5, 6), std::nullopt, {10, 0});
    EXPECT_TRUE(menu.isShown()) << "showing again starts over with a first build";
    EXPECT_EQ(menu.secondaryAnchor(), QPoint());

    // Only paste is on offer here, so copy must neither reach the callback nor hide the menu; the
    // paste tap below still needs it shown.
    menu.tap(copy);
    EXPECT_TRUE(run.isEmpty()) << "an entry not offered does nothing";
    menu.tap(paste);
    EXPECT_EQ(run, Entries({paste}));
    EXPECT_FALSE(menu.isShown()) << "a tap hides";

    // The seven records in order: the first show, the rebuild with 4 selected, the rebuild with
    // none, the second show, the hide and show of the third one, and the paste tap. The early
    // rebuild and the refused copy leave no record.
    EXPECT_EQ(log, QStringList({QStringLiteral("shown 1"), QStringLiteral("shown 4"), QStringLiteral("hidden"),
                                QStringLiteral("shown 4"), QStringLiteral("hidden"), QStringLiteral("shown 1"),
                                QStringLiteral("hidden")}));
}

// Gives the buttons a user could see, and an empty list when the toolbar is absent or hidden.
// Callers index the result, with 0 for copy and 2 for cut when a selection is offered, so the
// order of the buttons matters.
QList<QPushButton*> toolbarButtons(code_editor::EditorPage& page)
{
    auto* toolbar = page.findChild<SelectionToolbar*>();
    QList<QPushButton*> shown;
    if (!toolbar || !toolbar->isVisible()) {
        return shown;
    }
    for (QPushButton* button : toolbar->findChildren<QPushButton*>()) {
        // A widget counts as visible only when its parents are shown too, so the page must be on
        // screen before this is called.
        if (button->isVisible()) {
            shown << button;
        }
    }
    return shown;
}

QStringList labels(const QList<QPushButton*>& buttons)
{
    QStringList texts;
    for (QPushButton* button : buttons) {
        texts << button->text();
    }
    return texts;
}

// Goes through copy, select all and cut on one page. The steps depend on each other: the selection
// and the text left by one are what the next starts from.
TEST(EditorSelectionToolbar, ARightClickShowsItTheEntriesRunAndAPressElsewhereHidesIt)
{
    loadEnglish();
    EditorProps props;
    props.content = QStringLiteral("const a = 1;");
    code_editor::EditorPage page(props);
    page.resize(800, 600);
    page.show();
    // Visibility checks and mouse clicks need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // The signal is emitted directly in place of a right click, which leaves the selection
    // untouched. Nothing is selected yet, so paste stands alone.
    emit page.editor()->customContextMenuRequested(QPoint(30, 30));
    EXPECT_EQ(labels(toolbarButtons(page)), QStringList({QStringLiteral("Paste")}));

    // Selects "const", 5 of the 12 characters, while the menu is up. The entries must change
    // without another right click.
    page.editor()->setSelection(0, 0, 0, 5);
    EXPECT_EQ(labels(toolbarButtons(page)), QStringList({QStringLiteral("Copy"), QStringLiteral("Paste"),
                                                         QStringLiteral("Cut"), QStringLiteral("Select all")}));
    auto* toolbar = page.findChild<SelectionToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    // Both checks compare rectangles as they stand, which works because the toolbar and the code
    // area are measured in the page's coordinates.
    EXPECT_TRUE(page.rect().contains(toolbar->geometry())) << "kept inside the page";
    EXPECT_TRUE(page.editor()->geometry().contains(toolbar->geometry())) << "clear of the bar and its back button";

    QList<QPushButton*> buttons = toolbarButtons(page);
    ASSERT_EQ(buttons.size(), 4);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("const"));
    EXPECT_FALSE(page.selectionMenu()->isShown()) << "a tap on an entry hides the menu";

    emit page.editor()->customContextMenuRequested(QPoint(30, 30));
    // All 12 characters are now selected, so select all has nothing left to add and is dropped.
    page.editor()->selectAll();
    EXPECT_EQ(labels(toolbarButtons(page)),
              QStringList({QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Cut")}))
        << "no select all while everything is selected";
    QTest::mouseClick(page.titleField(), Qt::LeftButton);
    EXPECT_FALSE(page.selectionMenu()->isShown()) << "a press outside the code area hides";

    emit page.editor()->customContextMenuRequested(QPoint(30, 30));
    page.editor()->setSelection(0, 0, 0, 5);
    ASSERT_EQ(toolbarButtons(page).size(), 4);
    // Index 2 is cut. It takes the first five characters away and leaves the space that followed
    // them.
    QTest::mouseClick(toolbarButtons(page)[2], Qt::LeftButton);
    EXPECT_EQ(page.text(), QStringLiteral(" a = 1;")) << "cut";
    EXPECT_FALSE(page.selectionMenu()->isShown());
}

// The labels stand on the toolbar's own fill: its shadow stays outside the body.
TEST(EditorSelectionToolbar, TheEntriesStandOnTheHighestContainerNotOnItsShadow)
{
    loadEnglish();
    EditorProps props;
    props.content = QStringLiteral("const a = 1;\nconst b = 2;\nconst c = 3;");
    code_editor::EditorPage page(props);
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Selects "const" on the third line, so that the menu has all four entries to measure.
    page.editor()->setSelection(2, 0, 2, 5);
    page.showSelectionMenu(QPoint(30, 0));
    auto* toolbar = page.findChild<SelectionToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(toolbar->isVisible());
    // The picture holds the toolbar alone with its top left corner at (0, 0), so a button's
    // geometry can be used as pixel coordinates, given one picture pixel for each layout pixel.
    const QImage picture = toolbar->grab().toImage();
    const ui::Theme& theme = ui::Theme::app();
    for (QPushButton* button : toolbarButtons(page)) {
        SCOPED_TRACE(button->text().toStdString());
        // The entry's own padding, left of its label.
        const QPoint beside(button->geometry().left() + 3, button->geometry().center().y());
        // name() leaves the alpha out, so the two colours are compared by red, green and blue
        // only.
        EXPECT_EQ(QColor(picture.pixel(beside)).name(), theme.surfaceContainerHighest().name());
        // 4.5 to 1 is the least contrast WCAG AA accepts for text of normal size. It is measured
        // against the painted pixel, not the theme's value, so a shadow showing through would
        // count.
        EXPECT_GE(ui::color_ext::contrastRatio(theme.primary(), QColor(picture.pixel(beside))), 4.5);
    }
}

// The selected lines, in page coordinates.
QRect selectedLines(code_editor::EditorPage& page)
{
    QsciScintilla* editor = page.editor();
    const long start = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    // The last line is looked up from the end of the selection, because its height has to be added
    // to reach the bottom edge.
    const long last = editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
    const int top = static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, start));
    // Scintilla gives the top of the line holding a position. Without the text height the
    // rectangle would end where the last line begins, and a selection on one line would have no
    // height.
    const int bottom =
        static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, end))
        + static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(last)));
    const QPoint origin = editor->viewport()->mapTo(&page, QPoint(0, 0));
    // The rectangle spans the full width of the code area even for a few selected characters, so a
    // toolbar beside the selection on the same line also counts as covering it.
    return {origin.x(), origin.y() + top, editor->viewport()->width(), bottom - top};
}

TEST(EditorSelectionToolbar, ItStandsAboveOrBelowTheSelectionNeverOverIt)
{
    loadEnglish();
    EditorProps props;
    QStringList lines;
    // Thirty lines give the selection room to stand both near the top and further down.
    for (int i = 0; i < 30; ++i) {
        // Both markers take the same number, as in "const value8 = 8;".
        lines << QStringLiteral("const value%1 = %1;").arg(i);
    }
    props.content = lines.join(u'\n');
    code_editor::EditorPage page(props);
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* toolbar = page.findChild<SelectionToolbar*>();
    ASSERT_NE(toolbar, nullptr);

    const struct {
        const char* name;
        int fromLine;
        int toLine;
        bool above; // room above the selection in the code area
    } cases[] = {
        {"the first line: below it", 0, 0, false},
        {"a line further down: above it", 8, 8, true},
        {"several lines: above the first", 6, 9, true},
        {"several lines from the top: below the last", 0, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Columns 6 to 11 hold the word "value" on each line.
        page.editor()->setSelection(c.fromLine, 6, c.toLine, 11);
        // The point has the same height in each case while the expected side differs, so the side
        // must come from the selection and not from the point.
        page.showSelectionMenu(QPoint(200, 0));
        ASSERT_TRUE(toolbar->isVisible());
        const QRect selected = selectedLines(page);
        EXPECT_FALSE(toolbar->geometry().intersects(selected));
        // bottom() is the last row inside the rectangle, so a strict comparison means no shared
        // row. When it fails and the rectangles do not meet either, the toolbar stands below.
        EXPECT_EQ(toolbar->geometry().bottom() < selected.top(), c.above);
        // Hidden so that the next case begins with a new show and not with a move of the old
        // toolbar.
        page.selectionMenu()->hide();
    }

    // The selection grown while the menu shows: the toolbar follows it, still clear of it.
    page.editor()->setSelection(8, 6, 8, 11);
    page.showSelectionMenu(QPoint(200, 0));
    page.editor()->setSelection(4, 0, 8, 11);
    EXPECT_FALSE(toolbar->geometry().intersects(selectedLines(page)));
}

TEST(EditorColours, TheCodeAreaFollowsTheThemeAndEveryTextColourReadsOnItsPaper)
{
    loadEnglish();
    // The palette holds packed colours while the ratio takes QColor, so both are converted here.
    const auto contrast = [](QRgb a, QRgb b) {
        return ui::color_ext::contrastRatio(QColor::fromRgba(a), QColor::fromRgba(b));
    };
    // The theme is one object shared by the whole test program, so its settings are kept here and
    // put back at the end. Otherwise later tests would run with the dark theme applied last.
    const ui::ThemeSettings original = ui::Theme::app().settings();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const EditorPalette& c = editorPalette(dark);
        // Text also stands on the tinted line of the caret, so each of the seven colours is held
        // to the limit on both backgrounds, 14 pairs for each theme.
        for (const QRgb background : {c.paper, c.caretLine}) {
            for (const QRgb text : {c.text, c.comment, c.keyword, c.string, c.number, c.name, c.gutter}) {
                EXPECT_GE(contrast(text, background), 4.5) << std::hex << text << " on " << background;
            }
        }
        // Over a selection only the plain text colour is checked.
        EXPECT_GE(contrast(c.text, c.selection), 4.5);

        ui::ThemeSettings settings = original;
        settings.dark = dark;
        // The theme is applied before the page is built, so the lexer is checked with the colours
        // it gets at construction.
        ui::Theme::app().apply(settings);
        EditorProps props;
        props.content = QStringLiteral("const a = 1; // one");
        props.languages = {EditorLanguage::javaScript};
        code_editor::EditorPage page(props);
        EXPECT_EQ(page.editor()->lexer()->defaultPaper(), QColor::fromRgba(c.paper));
        EXPECT_EQ(page.editor()->lexer()->defaultColor(), QColor::fromRgba(c.text));
    }
    ui::Theme::app().apply(original);
}

// No container is given, so the width of the page alone picks the layout: 900 gives one row and
// 420 gives two lines.
TEST(EditorFindPanel, EmptyUntilOpenedThenOneRowOnTheDesktopAndTwoLinesOnAPhone)
{
    loadEnglish();
    EditorProps props;
    props.content = QStringLiteral("one two one");
    code_editor::EditorPage page(props);
    page.resize(900, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    code_editor::FindPanel* panel = page.findPanel();
    EXPECT_EQ(panel->sizeHint().height(), 0);
    EXPECT_FALSE(panel->isVisible());

    page.openFind();
    // Geometry changes only once the pending layout events have run, so each open, resize and
    // close is followed by this before anything is measured.
    QApplication::processEvents();
    EXPECT_FALSE(panel->isMobile());
    EXPECT_EQ(panel->height(), 64);
    EXPECT_LE(panel->input()->width(), 360);
    // Centres within one pixel of each other mean one row, even though the field and the label
    // differ in height.
    EXPECT_NEAR(panel->input()->geometry().center().y(), panel->label()->geometry().center().y(), 1) << "one row";
    EXPECT_LE(panel->input()->geometry().bottom(), panel->height() - code_editor::FindPanel::kMarginBelow)
        << "inside the panel";
    EXPECT_LT(panel->input()->x(), panel->label()->x()) << "the input first";

    page.resize(420, 600);
    QApplication::processEvents();
    EXPECT_TRUE(panel->isMobile());
    EXPECT_EQ(panel->height(), 120);
    EXPECT_GE(panel->input()->y(), panel->label()->geometry().bottom()) << "the input on the second line";
    EXPECT_GT(panel->input()->width(), 360) << "the whole line on a phone";
    EXPECT_LE(panel->input()->geometry().bottom(), panel->height() - code_editor::FindPanel::kMarginBelow)
        << "inside the panel";
    // The last row of the panel may not pass the first row of the editor, so the second line
    // pushes the code down and does not cover it.
    EXPECT_LE(panel->geometry().bottom(), page.editor()->y()) << "the code area starts below the panel";

    page.closeFind();
    QApplication::processEvents();
    EXPECT_EQ(panel->sizeHint().height(), 0);
}

// The label reads "current/total", or "none" without a match, and the arrows are enabled only in
// the first case. The steps share one search field, so each starts with the text and the match
// left before it.
TEST(EditorFindPanel, TheLabelAndArrowsFollowTheResultAndEnterMovesOnlyWithOne)
{
    loadEnglish();
    EditorProps props;
    props.content = QStringLiteral("one two one");
    code_editor::EditorPage page(props);
    page.resize(900, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.openFind();
    code_editor::FindPanel* panel = page.findPanel();
    EXPECT_EQ(panel->label()->text(), QStringLiteral("none"));
    EXPECT_FALSE(panel->nextButton()->isEnabled());
    EXPECT_FALSE(panel->previousButton()->isEnabled());

    QTest::keyClicks(panel->input(), QStringLiteral("zz"));
    // Enter without a match must leave the label alone and not count up from nothing.
    QTest::keyClick(panel->input(), Qt::Key_Return);
    EXPECT_EQ(panel->label()->text(), QStringLiteral("none"));

    // Cleared first, or the typed letters would follow "zz" and still match nothing.
    panel->input()->clear();
    QTest::keyClicks(panel->input(), QStringLiteral("one"));
    EXPECT_EQ(panel->label()->text(), QStringLiteral("1/2"));
    EXPECT_TRUE(panel->nextButton()->isEnabled());
    // Moves from the first "one" to the second. The editor's selection is the current match, which
    // is why the selected text is checked as well.
    QTest::keyClick(panel->input(), Qt::Key_Return);
    EXPECT_EQ(panel->label()->text(), QStringLiteral("2/2"));
    EXPECT_TRUE(panel->input()->hasFocus()) << "Enter keeps the focus in the field";
    EXPECT_EQ(page.editor()->selectedText(), QStringLiteral("one"));
    QTest::mouseClick(panel->previousButton(), Qt::LeftButton);
    EXPECT_EQ(panel->label()->text(), QStringLiteral("1/2"));

    QTest::mouseClick(panel->caseToggle(), Qt::LeftButton);
    // setText() replaces the whole field at once. The text holds only lower-case "one", so with
    // the toggle on "ONE" finds nothing.
    panel->input()->setText(QStringLiteral("ONE"));
    EXPECT_EQ(panel->label()->text(), QStringLiteral("none")) << "case-sensitive";
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->isActive());
}

TEST(EditorFindPanel, EveryMatchButTheCurrentOneIsTintedAndTheTintGoesWithTheFind)
{
    loadEnglish();
    EditorProps props;
    // Letters of two bytes before and between the matches: the tint is placed in the code area's bytes.
    props.content = QStringLiteral("é one ü one, one");
    code_editor::EditorPage page(props);
    page.resize(900, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QsciScintilla* code = page.editor();
    // Turns an index in the string into a byte position, as Scintilla counts in UTF-8. Index 8
    // follows two letters of two bytes each, so it becomes byte 10. The answer has a bit for each
    // indicator set there, and not zero means at least one.
    const auto tinted = [&](int unit) {
        const auto byte = static_cast<unsigned long>(props.content.left(unit).toUtf8().size());
        return code->SendScintilla(QsciScintillaBase::SCI_INDICATORALLONFOR, byte) != 0;
    };
    // Where each "one" starts, counted in UTF-16 units as QString does.
    const QList<int> matches{2, 8, 13};

    page.openFind();
    QTest::keyClicks(page.findPanel()->input(), QStringLiteral("one"));
    ASSERT_EQ(page.findPanel()->label()->text(), QStringLiteral("1/3"));
    EXPECT_FALSE(tinted(matches[0])) << "the current match is the selection alone";
    EXPECT_TRUE(tinted(matches[1]));
    // Index 15 is the final "e". A tint placed without counting the two-byte letters would end
    // before it.
    EXPECT_TRUE(tinted(matches[2] + 2)) << "to its last letter";
    EXPECT_FALSE(tinted(0));
    EXPECT_FALSE(tinted(6)) << "between matches";

    // The second match becomes the current one, so it loses its tint and the first one gets it
    // back.
    QTest::keyClick(page.findPanel()->input(), Qt::Key_Return);
    EXPECT_TRUE(tinted(matches[0]));
    EXPECT_FALSE(tinted(matches[1])) << "the tint follows the current match";

    page.closeFind();
    // All three are checked, since the match that was current has to stay plain too.
    for (const int at : matches) {
        EXPECT_FALSE(tinted(at)) << at;
    }
}

TEST(EditorFindPanel, TheStateDecidesTheMobileLayoutWhenGiven)
{
    loadEnglish();
    // Declared before the page, which gets a pointer to it through the props. Locals are destroyed
    // in reverse order, so the container outlives the page.
    state::Container container({providers::isMobileViewProvider.overrideWithValue(true)});
    EditorProps props;
    props.container = &container;
    code_editor::EditorPage page(props);
    // A page of 900 already takes the desktop layout when the width decides, so 1200 shows that
    // the state wins.
    page.resize(1200, 800);
    page.openFind();
    EXPECT_TRUE(page.findPanel()->isMobile()) << "the state says mobile, whatever the width";
    // The page is never shown here, so the height comes from the panel's own answer and not from
    // its laid-out geometry.
    EXPECT_EQ(page.findPanel()->panelHeight(), 120);
}

TEST(EditorMoreMenu, UndoAndRedoHaveAnActionOnlyWhenThereIsSomethingToDo)
{
    loadEnglish();
    EditorProps props;
    props.content = QStringLiteral("abc");
    code_editor::EditorPage page(props);
    // The menu is asked for again on each call, because whether undo and redo have an action
    // depends on the history at that moment. A list kept from the start would still show both
    // without one.
    auto entry = [&page](int index) { return page.menuItems().at(index); };
    EXPECT_EQ(entry(0).label, QStringLiteral("Search"));
    EXPECT_FALSE(entry(1).onPressed) << "nothing to undo";
    EXPECT_FALSE(entry(2).onPressed) << "nothing to redo";
    EXPECT_EQ(entry(3).subItems.size(), 2) << "import from an address or a file";

    // The cursor goes behind the "c", so the inserted letter makes "abcd".
    page.editor()->setCursorPosition(0, 3);
    page.editor()->insert(QStringLiteral("d"));
    ASSERT_TRUE(entry(1).onPressed);
    entry(1).onPressed();
    EXPECT_EQ(page.text(), QStringLiteral("abc"));
    // Redo gets its action only once the undo above has run, so the two cannot be checked in the
    // other order.
    ASSERT_TRUE(entry(2).onPressed);
    entry(2).onPressed();
    EXPECT_EQ(page.text(), QStringLiteral("abcd"));

    entry(0).onPressed();
    EXPECT_TRUE(page.findPanel()->isActive());
}

} // namespace
} // namespace korvel::settings
