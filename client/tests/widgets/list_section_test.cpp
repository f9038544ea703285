/*
 * Checks the rows, headers and sections that lists are built from, going from single parts to a
 * complete scrolling list. Corner and divider rules are tested through static functions that need
 * no widget, while taps, check boxes and sizes are tested on rows built from properties. The
 * section builders come last: one returns a flat list of widgets that the tests delete themselves,
 * the other a single widget that owns its group and cards. The final test puts such sections into
 * a scroll area and measures their edges.
 */
#include "widgets/list_section.h"

#include "models/constants.h"
#include "ui/theme.h"
#include "util/format.h"
#include "widgets/dialog.h"
#include "widgets/list_item.h"
#include "widgets/list_item_card.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvel::widgets {
namespace {

// The label has no parent, so it must be handed to a row or section that adopts it, or be deleted
// by the test.
QLabel* text(const char* s) { return new QLabel(QString::fromLatin1(s)); }

// A shape reads as top radius, bottom radius, divider. A row has a divider when another follows
// it, so the last and the only row have none. Being a dragged copy overrides the position: with
// first and last both set it is still square and without a divider.
TEST(EditorRowShape, RoundsTheOuterCornersOfTheGroup)
{
    const struct {
        const char* name;
        bool first, last, decorator;
        RowShape shape;
    } cases[] = {
        {"only row", true, true, false, {24, 24, false}},  {"first", true, false, false, {24, 0, true}},
        {"middle", false, false, false, {0, 0, true}},     {"last", false, true, false, {0, 24, false}},
        {"dragged copy", true, true, true, {0, 0, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommonInputListItem::shapeFor(c.first, c.last, c.decorator), c.shape) << c.name;
    }
}

TEST(EditorRowTap, SelectsInSelectionModeEditsOtherwiseAndNothingAsACopy)
{
    const struct {
        const char* name;
        bool selecting, decorator, withCallbacks;
        const char* expected;
    } cases[] = {
        {"plain mode edits", false, false, true, "tap"},
        {"selection mode selects", true, false, true, "select"},
        {"dragged copy does nothing", true, true, true, ""},
        {"no callbacks", false, false, false, ""},
    };
    // Selection mode picks which callback a tap runs, and being a dragged copy suppresses both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString ran;
        CommonSelectedInputListItemProps props;
        props.title = text("a");
        props.isSelecting = c.selecting;
        props.isDecorator = c.decorator;
        if (c.withCallbacks) {
            props.onSelected = [&] { ran = "select"; };
            props.onTap = [&] { ran = "tap"; };
        }
        CommonSelectedInputListItem row(std::move(props));
        // A row counts as tappable exactly when a tap would run something, so the dragged copy is
        // not tappable even though it has callbacks.
        EXPECT_EQ(row.isTappable(), QString::fromLatin1(c.expected) != "");
        row.tap();
        EXPECT_EQ(ran, QString::fromLatin1(c.expected));
        // The box follows the presence of callbacks and not whether the row is tappable: on the
        // dragged copy it stays enabled.
        EXPECT_EQ(row.checkBox()->isEnabled(), c.withCallbacks);
    }
}

TEST(EditorRowCheckBox, ReportsASelectionThroughTheSelectCallback)
{
    int selected = 0;
    CommonSelectedInputListItemProps props;
    props.title = text("a");
    props.selected = true;
    props.onSelected = [&] { ++selected; };
    CommonSelectedInputListItem row(std::move(props));
    EXPECT_TRUE(row.checkBox()->value());
    // Selection mode is not switched on here, yet the box still reports through onSelected, and a
    // click on a selected row reports in the same way as one on an unselected row.
    row.checkBox()->click();
    EXPECT_EQ(selected, 1);
}

TEST(RowCheckBoxes, SitWhereA24WideTrailingIconWouldInEitherKindOfRowWithoutGrowingIt)
{
    // The editors' rows and the rules view's rows: the circle's centre 16 + 12 from the right edge.
    CommonSelectedInputListItemProps editor;
    editor.title = text("a.example.com");
    editor.onSelected = [] {};
    CommonSelectedInputListItem editorRow(std::move(editor));
    SelectedDecorationListItemProps rule;
    rule.content = text("DOMAIN-KEYWORD");
    rule.onSelected = [] {};
    SelectedDecorationListItem ruleRow(std::move(rule));
    const QList<std::pair<QWidget*, CommonCheckBox*>> rows = {{&editorRow, editorRow.checkBox()},
                                                              {&ruleRow, ruleRow.checkBox()}};
    for (const auto& [row, box] : rows) {
        // Taking the height from the size hint gives the row its natural height, so the box is
        // measured where the layout really puts it.
        row->resize(400, row->sizeHint().height());
        row->show();
        QCoreApplication::processEvents();
        // QRect::center() rounds down for even sizes, so one is added: a box 24 wide gives 11, and
        // 12 is its true middle. In a row 400 wide the centre must land at 372, which leaves 28.
        const QPoint centre = box->mapTo(row, box->rect().center() + QPoint(1, 1));
        EXPECT_EQ(row->width() - centre.x(), 28) << row->metaObject()->className();
    }
    // The box's larger press target does not make a one-line row taller than one.
    EXPECT_EQ(editorRow.tile()->sizeHint().height(), ListItem::kOneLineHeight);
    EXPECT_EQ(ruleRow.tile()->sizeHint().height(), DecorationListItem::kMinTileHeight);
}

// A missing position is treated as the middle of a group. An error then changes the divider alone;
// the corners stay square.
TEST(DecorationRowShape, FollowsItsPositionAndHidesTheDividerOnErrors)
{
    const struct {
        const char* name;
        std::optional<ItemPosition> position;
        bool error;
        RowShape shape;
    } cases[] = {
        {"no position is a middle row", std::nullopt, false, {0, 0, true}},
        {"error has no divider", std::nullopt, true, {0, 0, false}},
        {"start", ItemPosition::start, false, {24, 0, true}},
        {"end", ItemPosition::end, false, {0, 24, false}},
        {"start and end", ItemPosition::startAndEnd, false, {24, 24, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecorationListItem::shapeFor(c.position, c.error), c.shape) << c.name;
    }
}

TEST(SelectedDecorationRow, TapSelectsInSelectionModeAndOpensOtherwise)
{
    for (const bool selecting : {false, true}) {
        QString ran;
        SelectedDecorationListItemProps props;
        props.content = text("rule");
        props.isSelecting = selecting;
        // Both callbacks are set in both rounds, so the mode alone decides which one runs.
        props.onSelected = [&] { ran = "select"; };
        props.onTap = [&] { ran = "tap"; };
        SelectedDecorationListItem row(std::move(props));
        row.tap();
        EXPECT_EQ(ran, selecting ? "select" : "tap");
        EXPECT_EQ(row.tile()->minimumSizeHint().height(), DecorationListItem::kMinTileHeight);
    }
}

TEST(GenerateSection, EmptyItemsGiveNothingEvenWithATitle)
{
    // A title alone does not produce a header, so callers can pass an empty group without leaving
    // a stray heading.
    EXPECT_TRUE(generateSection({}, QStringLiteral("General")).isEmpty());
}

TEST(GenerateSection, PutsTheHeaderFirstAndDividersBetweenItems)
{
    {
        // The larger text scale lives for this block only; the section built under it is deleted
        // before the theme goes.
        const ui::AppTheme larger(ui::ThemeSettings{.textScale = 1.2});
        const QList<QWidget*> section =
            generateSection({text("a"), text("b"), text("c")}, QStringLiteral("General"), true);
        // One header, three items and two dividers: the items sit at 1, 3 and 5, the dividers at 2
        // and 4.
        ASSERT_EQ(section.size(), 6);
        auto* header = qobject_cast<ListHeader*>(section[0]);
        ASSERT_NE(header, nullptr);
        EXPECT_DOUBLE_EQ(header->padding().top(), num_ext::ap(8, 1.2)) << "the first section's header sits closer";
        // Being the first section affects the top padding; the left one stays that of an ordinary
        // header.
        EXPECT_DOUBLE_EQ(header->padding().left(), listHeaderPadding(1.2).left());
        EXPECT_NE(qobject_cast<Divider*>(section[2]), nullptr);
        EXPECT_NE(qobject_cast<Divider*>(section[4]), nullptr);
        qDeleteAll(section);
    }

    const QList<QWidget*> untitled = generateSection({text("a")});
    // No title means no header, and a single item needs no divider.
    ASSERT_EQ(untitled.size(), 1);
    qDeleteAll(untitled);
}

TEST(GenerateSectionV2, KeepsAnEmptyGroupWithoutHeader)
{
    std::unique_ptr<ListSection> empty(generateSectionV2({}, QStringLiteral("Rules")));
    // The title is dropped when there are no items, but unlike generateSection the group itself
    // remains.
    EXPECT_EQ(empty->header(), nullptr);
    EXPECT_EQ(empty->findChild<ListHeader*>(), nullptr);
    ASSERT_NE(empty->group(), nullptr);
    EXPECT_EQ(empty->group()->parentWidget(), empty.get());

    std::unique_ptr<ListSection> full(generateSectionV2({text("a"), text("b")}, QStringLiteral("Rules")));
    ASSERT_NE(full->header(), nullptr);
    EXPECT_EQ(full->header()->titleLabel()->text(), u"Rules");
    const QList<RowCard*> cards = full->findChildren<RowCard*>();
    ASSERT_EQ(cards.size(), 2);
    // The outer corners of the group get 18 and the corners between neighbours 4. Cards carry no
    // divider, unlike the rows above.
    EXPECT_EQ(cards[0]->shape(), (RowShape{18, 4, false}));
    EXPECT_EQ(cards[1]->shape(), (RowShape{4, 18, false}));
}

TEST(ListHeader, ShowsTitleSubtitleAndSpacedActions)
{
    auto* first = new QLabel;
    auto* second = new QLabel;
    ListHeader header(QStringLiteral("DNS"), QStringLiteral("Servers"), {first, second});
    EXPECT_EQ(header.titleLabel()->text(), QStringLiteral("DNS"));
    ASSERT_NE(header.subtitleLabel(), nullptr);
    const QList<QWidget*> trailing = header.trailing();
    // The order is first, gap, second, gap, so the actions are at 0 and 2.
    ASSERT_EQ(trailing.size(), 4) << "one gap between, one at the end";
    EXPECT_EQ(trailing[0], first);
    EXPECT_EQ(trailing[2], second);
    for (const QWidget* gap : {trailing[1], trailing[3]}) {
        EXPECT_GT(gap->minimumWidth(), 0);
        // Equal minimum and maximum make the gap a fixed width that a layout can neither stretch
        // nor squeeze.
        EXPECT_EQ(gap->minimumWidth(), gap->maximumWidth());
    }
}

// Two sections of tall rows in a list inside the page's gutter, as the resources view has them: at the narrow size
// they overflow, so the bar shows; at the wide one they fit.
TEST(GenerateSectionV2, CardsLineUpWithTheHeaderAndClearTheScrollBar)
{
    constexpr int kGutter = 16;
    const auto rows = [](int n) {
        QList<QWidget*> list;
        for (int i = 0; i < n; ++i) {
            QLabel* row = text("row");
            // Six rows of at least 120 take 720 before any header, which already fills the narrow
            // window's height, so the headers push it over. The same rows leave ample room in
            // 1400.
            row->setMinimumHeight(120);
            list << row;
        }
        return list;
    };
    for (const QSize size : {QSize(420, 720), QSize(1280, 1400)}) {
        SCOPED_TRACE(size.width());
        auto* sections = new QWidget;
        auto* column = new QVBoxLayout(sections);
        column->setContentsMargins(kGutter, 0, kGutter, 0);
        column->addWidget(generateSectionV2(rows(2), QStringLiteral("Options")));
        column->addWidget(generateSectionV2(rows(4), QStringLiteral("Resources")));
        std::unique_ptr<QScrollArea> list(generateListView({sections}));
        list->resize(size);
        list->show();
        // Layouts and the bar's visibility must settle before anything is measured.
        QCoreApplication::processEvents();
        QScrollBar* bar = list->verticalScrollBar();
        EXPECT_EQ(bar->isVisible(), size.width() == 420);
        QWidget* viewport = list->viewport();
        // The width left of the bar, or the whole width when the bar is hidden.
        const int clear = list->width() - (bar->isVisible() ? bar->width() : 0);
        const QList<ListHeader*> headers = list->findChildren<ListHeader*>();
        ASSERT_EQ(headers.size(), 2);
        for (ListHeader* header : headers) {
            const int left = header->mapTo(viewport, QPoint(0, 0)).x();
            EXPECT_EQ(left, kGutter);
            // The title sits over the rows' own 16 of padding.
            EXPECT_EQ(header->titleLabel()->mapTo(viewport, QPoint(0, 0)).x(),
                      left + qRound(listHeaderPadding(ui::Theme::app().textScale()).left()));
            // Searching from the header's parent limits the cards to that header's own section.
            for (RowCard* card : header->parentWidget()->findChildren<RowCard*>()) {
                const QRect box(card->mapTo(viewport, QPoint(0, 0)), card->size());
                EXPECT_EQ(box.left(), left);
                // QRect::right() is the last pixel inside the box, hence the extra 1: at 1280 wide
                // without a bar the cards end at 1263.
                EXPECT_EQ(box.right(), clear - 1 - kGutter) << "as far from the bar as from the left edge";
            }
        }
    }
}

} // namespace
} // namespace korvel::widgets
