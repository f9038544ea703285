/*
 * Tests a grid that packs children of different spans into equal columns. The placement is a pure
 * function that takes the width, the gaps and the cells and returns rectangles and a total height;
 * a helper picks the column and offset for the next child. The widget tests then check that real
 * children receive those rectangles and that the height reported for a width matches. A cell has a
 * column span and either a span along the height or none, in which case the child's natural height
 * is asked for.
 */
#include "widgets/column_grid.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace korvel::widgets {
namespace {

TEST(GridTest, PacksEachChildIntoTheTopmostFreePlace)
{
    // Answers 30 for any child at any width, so a 30 in the expected rectangles marks a natural
    // height.
    const auto natural = [](int, double) { return 30.0; };
    // In the gap case the stride is (88 + 8) / 3 = 32, so one column is 24 wide, two are 56, and a
    // span of one is 32 - 8 = 24 high. The last gap is taken off the total, which is why a grid
    // without children ends at 0 - 8 = -8.
    const struct {
        const char* name;
        double width;
        int columns;
        double mainGap, crossGap;
        QList<GridCell> cells;
        QList<QRectF> rects;
        double height;
    } cases[] = {
        {"two columns, a tall one then two squares",
         72,
         2,
         0,
         0,
         {{1, 2}, {1, 1}, {1, 1}},
         {{0, 0, 36, 72}, {36, 0, 36, 36}, {36, 36, 36, 36}},
         72},
        {"a span wider than the grid takes the full width", 100, 2, 0, 0, {{5, 1}}, {{0, 0, 100, 50}}, 50},
        {"gaps: cells derive their height from the stride",
         88,
         3,
         8,
         8,
         {{1, 1}, {2, 1}, {3, std::nullopt}},
         {{0, 0, 24, 24}, {32, 0, 56, 24}, {0, 32, 88, 30}},
         62},
        {"a natural-height child, then one fills the lower column",
         100,
         2,
         0,
         0,
         {{1, std::nullopt}, {1, 1}, {1, 1}},
         {{0, 0, 50, 30}, {50, 0, 50, 50}, {0, 30, 50, 50}},
         80},
        {"no children: the gap is taken off", 100, 2, 8, 0, {}, {}, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GridPlacement p = layoutGrid(c.width, c.columns, c.mainGap, c.crossGap, c.cells, natural);
        EXPECT_EQ(p.rects, c.rects);
        EXPECT_DOUBLE_EQ(p.height, c.height);
    }
}

// A difference of 0.5 counts as equal, so the first column wins and keeps its own 100.5; a
// difference of 1.5 sends the child to the lower offset.
TEST(GridTest, OffsetsWithinTheToleranceCountAsEqual)
{
    EXPECT_EQ(gridOrigin({100.5, 100}, 1).column, 0);
    EXPECT_DOUBLE_EQ(gridOrigin({100.5, 100}, 1).offset, 100.5);
    EXPECT_EQ(gridOrigin({101.5, 100}, 1).column, 1);
    EXPECT_DOUBLE_EQ(gridOrigin({101.5, 100}, 1).offset, 100);
    // Two adjacent free columns: the run after a taken column.
    EXPECT_EQ(gridOrigin({0, 50, 0, 0}, 2).column, 2);
}

TEST(GridTest, TheWidgetPlacesItsChildrenAndAnEmptyGridWithAGapOverflows)
{
    Grid grid(2, 0, 0);
    auto* tall = new QLabel(QStringLiteral("a"));
    auto* top = new QLabel(QStringLiteral("b"));
    auto* bottom = new QLabel(QStringLiteral("c"));
    grid.addItem(tall, 1, 2);
    grid.addItem(top, 1, 1);
    grid.addItem(bottom, 1, 1);
    grid.resize(72, grid.heightForWidth(72));
    grid.show(); // a hidden widget hears of its size only when shown
    EXPECT_EQ(grid.heightForWidth(72), 72);
    EXPECT_EQ(tall->geometry(), QRect(0, 0, 36, 72));
    EXPECT_EQ(bottom->geometry(), QRect(36, 36, 36, 36));
    EXPECT_FALSE(grid.overflows());

    Grid empty(2, 8, 0);
    empty.resize(100, 0);
    empty.show();
    // The raw height of -8 is reported as 0, because a widget cannot be negative in height, and
    // the shortfall shows up as an overflow.
    EXPECT_EQ(empty.heightForWidth(100), 0);
    EXPECT_TRUE(empty.overflows());
}

// A tile of a fixed height whose content alone would ask for less.
class FixedTile : public QWidget {
public:
    explicit FixedTile(int height) { setFixedHeight(height); }
    bool hasHeightForWidth() const override { return true; }
    // Contradicts the fixed height on purpose: a grid that trusted this answer alone would reserve
    // too little room.
    int heightForWidth(int) const override { return 50; }
};

// With 80 high tiles and a gap of 8 the second starts at 88 and the total is 168. Using the
// reported 50 would start it at 58, on top of the first tile.
TEST(GridTest, AChildOfAFixedHeightIsPlacedAtThatHeightSoNothingOverlapsIt)
{
    Grid grid(1, 8, 0);
    auto* first = new FixedTile(80);
    auto* second = new FixedTile(80);
    grid.addItem(first, 1);
    grid.addItem(second, 1);
    grid.resize(160, grid.heightForWidth(160));
    grid.show();
    EXPECT_EQ(first->geometry(), QRect(0, 0, 160, 80));
    EXPECT_EQ(second->geometry(), QRect(0, 88, 160, 80));
    EXPECT_EQ(grid.heightForWidth(160), 168) << "the last one is not cut off";
}

} // namespace
} // namespace korvel::widgets
