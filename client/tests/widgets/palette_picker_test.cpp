/*
 * Checks the colour picker's arithmetic and the boxes that preview colour schemes. The palette is
 * driven through pointerDown, pointerMove and pointerUp: the press decides whether the square, the
 * ring or nothing is held, and the resulting colour is read from the shared ColorHolder. The
 * scheme boxes are checked by their colours, by pixels of the drawn preview and by its size in
 * small cells.
 */
#include "widgets/palette_picker.h"

#include "widgets/card.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace korvel::widgets {
namespace {

class PaletteTest : public ::testing::Test {
protected:
    // The starting colour is half transparent, which lets a test see that picking keeps the alpha:
    // 0.5 becomes 128.
    PaletteTest() : holder(QColor::fromHsvF(0.5f, 0.2f, 0.3f, 0.5f)), palette(&holder) { palette.resize(250, 250); }

    QPointF centre() const { return {125, 125}; }

    // Declared before the palette, which is given its address, so it also outlives the palette.
    ColorHolder holder;
    Palette palette;
};

TEST_F(PaletteTest, GeometryOfA250Box)
{
    const PaletteGeometry g = PaletteGeometry::of(QSizeF(250, 250));
    EXPECT_DOUBLE_EQ(g.trackRadius, 115);
    EXPECT_DOUBLE_EQ(g.ringInnerRadius, 105);
    // The square's corners lie 68.59 times the root of 2, about 97, from the centre. That is
    // inside the ring's inner radius of 105 and leaves a gap between the two.
    EXPECT_NEAR(g.squareHalf, 68.59, 0.01);
}

TEST_F(PaletteTest, PressesPickInTheSquareOnTheRingOrNowhere)
{
    const double q = PaletteGeometry::of(QSizeF(250, 250)).squareHalf;
    const struct {
        const char* name;
        QPointF at;
        bool changes;
    } cases[] = {
        {"the centre", {0, 0}, true},
        {"the square's corner (strict test)", {q, -q}, false},
        {"on the ring straight below", {0, 110}, true},
        {"outside the ring", {0, 126}, false},
        {"between square and ring", {0, 100}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, because an earlier press may already have changed the colour.
        const QColor before = holder.color();
        palette.pointerDown(centre() + c.at);
        palette.pointerUp();
        EXPECT_EQ(holder.color() != before, c.changes);
    }
    palette.pointerDown(centre());
    EXPECT_DOUBLE_EQ(palette.saturation(), 0.5);
    EXPECT_DOUBLE_EQ(palette.value(), 0.5);
    palette.pointerDown(centre() + QPointF(0, 110));
    // The y axis points down and angles grow clockwise from the right, so straight below is 90
    // and, in vectorToHue further on, straight above is 270.
    EXPECT_DOUBLE_EQ(palette.hue(), 90);
    EXPECT_EQ(holder.color().alpha(), 128) << "the holder's alpha stays";
}

TEST_F(PaletteTest, ADragStartedInTheSquareNeverChangesTheHue)
{
    palette.pointerDown(centre() + QPointF(10, 10));
    const double hue = palette.hue();
    // The square holds the drag until the release. The point 110 above the centre lies on the
    // ring, but it is clamped to the square's top edge, where the value is 1.
    palette.pointerMove(centre() + QPointF(0, -110)); // onto the ring, above
    EXPECT_EQ(palette.hue(), hue);
    EXPECT_EQ(palette.value(), 1.0) << "clamped at the square's edge";
    palette.pointerUp();

    const QColor before = holder.color();
    palette.pointerDown(centre() + QPointF(0, 100)); // the gap
    // The press in the gap took hold of nothing, so passing over the square afterwards picks no
    // colour.
    palette.pointerMove(centre());
    EXPECT_EQ(holder.color(), before);
}

TEST(ColorSchemeBoxTest, TheDefaultAccentShowsThePipetteAndASeedItsScheme)
{
    ColorSchemeBox accent(std::nullopt, true, [] {});
    EXPECT_TRUE(accent.showsPipette());
    EXPECT_EQ(accent.previewColors().first(), ui::Theme::app().primary());
    ColorSchemeBox red(QColor(0xFF, 0x00, 0x00), false, [] {});
    EXPECT_FALSE(red.showsPipette());
    EXPECT_NE(red.previewColors().first(), ui::Theme::app().primary());
    EXPECT_FALSE(red.card()->isSelected());
    EXPECT_EQ(vectorToHue(QPointF(0, -1)), 270);
}

TEST(ColorSchemeBoxTest, ThePreviewShowsPrimaryLeftSecondaryTopRightTertiaryBottomRight)
{
    ColorSchemeBox box(QColor(0x00, 0x80, 0xFF), false, [] {});
    box.resize(120, 120);
    box.show();
    QWidget* preview = box.preview();
    ASSERT_NE(preview, nullptr);
    const QImage picture = preview->grab().toImage();
    const QList<QColor> colors = box.previewColors();
    // Takes fractions of the picture instead of pixels, because a grab on a scaled screen is
    // larger than the widget.
    const auto at = [&](double x, double y) {
        return picture.pixelColor(static_cast<int>(x * picture.width()), static_cast<int>(y * picture.height()));
    };
    EXPECT_EQ(at(0.25, 0.5).rgb(), colors[0].rgb());
    EXPECT_EQ(at(0.75, 0.3).rgb(), colors[1].rgb());
    EXPECT_EQ(at(0.75, 0.7).rgb(), colors[2].rgb());
    EXPECT_NE(at(0.02, 0.02).rgb(), colors[0].rgb()) << "clipped to a circle";
}

TEST(ColorSchemeBoxTest, ThePreviewShrinksToFitANarrowCellInsteadOfBeingCut)
{
    // A cell of the theme view's grid: a child placed by its parent, not a window.
    QWidget grid;
    grid.resize(200, 200);
    auto* box = new ColorSchemeBox(
        QColor(0x00, 0x80, 0xFF), false, [] {}, &grid);
    QWidget* preview = box->preview();
    ASSERT_NE(preview, nullptr);
    const struct {
        int side;
        // The preview keeps 8 pixels free on each side and grows to at most 72: a cell of 88 still
        // gives 88 - 16 = 72, one of 64 gives 48, and one of 40 gives 24.
        int preview;
    } cases[] = {{120, 72}, {88, 72}, {64, 48}, {40, 24}};
    grid.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        box->setGeometry(0, 0, c.side, c.side);
        QCoreApplication::processEvents();
        EXPECT_EQ(preview->size(), QSize(c.preview, c.preview));
        const QRect inBox(preview->mapTo(box, QPoint(0, 0)), preview->size());
        EXPECT_TRUE(box->rect().adjusted(8, 8, -8, -8).contains(inBox));
    }
}

} // namespace
} // namespace korvel::widgets
