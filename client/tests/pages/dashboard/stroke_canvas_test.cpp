#include "pages/dashboard/stroke_canvas.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korvel::dashboard {
namespace {

struct Stroke {
    QPointF centre;
    double radius;
    double width;
    QColor colour;
    // Degrees clockwise from three o'clock; a sweep of 0 is a whole ring.
    double start = 0;
    double sweep = 0;
};

const QSize kSize(242, 242);

QImage blank()
{
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// What the aura drew before: antialiased QPainter strokes with round caps.
QImage painted(const QList<Stroke>& strokes)
{
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (const Stroke& s : strokes) {
        QPen pen(s.colour, s.width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        if (s.sweep == 0) {
            p.drawEllipse(s.centre, s.radius, s.radius);
        } else {
            const QRectF box(s.centre - QPointF(s.radius, s.radius), QSizeF(2 * s.radius, 2 * s.radius));
            p.drawArc(box, static_cast<int>(std::lround(-s.start * 16)), static_cast<int>(std::lround(-s.sweep * 16)));
        }
    }
    return image;
}

QImage canvas(const QList<Stroke>& strokes)
{
    StrokeCanvas c;
    c.reset(kSize);
    for (const Stroke& s : strokes) {
        if (s.sweep == 0) {
            c.ring(s.centre, s.radius, s.width, s.colour);
        } else {
            c.arc(s.centre, s.radius, s.width, s.start, s.sweep, s.colour);
        }
    }
    return c.image();
}

// The canvas's strokes land where QPainter's do with about the same ink. The raster engine flattens circles into
// chords, so single edge pixels differ by up to about 55 levels and its rings carry 3 to 4 per cent less ink; a
// stroke half a pixel off (about 128 levels on its edge), a tenth too wide, turned the other way or cut short
// differs by far more.
TEST(StrokeCanvasTest, StrokesMatchTheRasterEngines)
{
    const QColor solid(40, 90, 200);
    const QColor faint(40, 90, 200, 92);
    const struct {
        const char* name;
        QList<Stroke> strokes;
    } cases[] = {
        {"thin ring off the pixel grid", {{{121.3, 120.6}, 98.8, 1.6, solid}}},
        {"wide ring", {{{121, 121}, 60.2, 2.2, solid}}},
        {"ring cut by the canvas's edges", {{{20, 230}, 40, 2, solid}}},
        {"overlapping translucent rings", {{{121, 121}, 70, 2.2, faint}, {{121, 121}, 71.2, 1.6, faint}}},
        {"arc across three o'clock", {{{121, 121}, 77.4, 2.2, solid, 350, 32.6875}}},
        {"arc through six o'clock", {{{121, 121}, 77.4, 2.2, solid, 75.5, 32.6875}}},
        {"arc through nine and a bit", {{{121, 121}, 77.4, 2.2, solid, 166.8125, 32.6875}}},
        {"arc swept anticlockwise", {{{121, 121}, 77.4, 2.2, solid, 300, -32.6875}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = painted(c.strokes);
        const QImage actual = canvas(c.strokes);
        int worst = 0;
        double inkExpected = 0;
        double inkActual = 0;
        for (int y = 0; y < kSize.height(); ++y) {
            for (int x = 0; x < kSize.width(); ++x) {
                const QRgb e = expected.pixel(x, y);
                const QRgb a = actual.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(e) - qAlpha(a)), std::abs(qRed(e) - qRed(a)),
                                  std::abs(qGreen(e) - qGreen(a)), std::abs(qBlue(e) - qBlue(a))});
                inkExpected += qAlpha(e);
                inkActual += qAlpha(a);
            }
        }
        EXPECT_LE(worst, 64);
        ASSERT_GT(inkExpected, 0);
        EXPECT_NEAR(inkActual / inkExpected, 1.0, 0.05);
    }
}

// A ring gives each pixel the part of the pixel's width along the radius that lies inside the band: every pixel
// that takes any is drawn, none is cut off at the ends of a row's run, and the rest stay untouched.
TEST(StrokeCanvasTest, ARingTakesEveryPixelItsBandReaches)
{
    const struct {
        const char* name;
        QPointF centre;
        double radius;
        double width;
    } cases[] = {
        {"on the pixel grid", {121, 121}, 60, 2},
        {"off the grid", {121.3, 120.6}, 98.8, 1.6},
        {"wide", {120.5, 121.5}, 40.25, 3.4},
        {"thinner than a pixel", {121, 121}, 30.6, 0.7},
        {"small, filled to its centre", {121.2, 121.7}, 1.1, 2.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeCanvas canvas;
        canvas.reset(kSize);
        canvas.ring(c.centre, c.radius, c.width, Qt::black);
        const double inner = c.radius - c.width / 2;
        const double outer = c.radius + c.width / 2;
        int drawn = 0;
        for (int y = 0; y < kSize.height(); ++y) {
            for (int x = 0; x < kSize.width(); ++x) {
                const double d = std::hypot(x + 0.5 - c.centre.x(), y + 0.5 - c.centre.y());
                const double cover =
                    std::clamp(outer - d + 0.5, 0.0, 1.0) - (inner > 0 ? std::clamp(inner - d + 0.5, 0.0, 1.0) : 0.0);
                const int expected = static_cast<int>(std::max(0.0, cover) * 255 + 0.5);
                ASSERT_NEAR(qAlpha(canvas.image().pixel(x, y)), expected, 1) << x << "," << y;
                drawn += expected > 0 ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, 0);
    }
}

TEST(StrokeCanvasTest, ResetClearsTheLastFrameAndKeepsTheRatio)
{
    StrokeCanvas c;
    c.reset(kSize, 1.5);
    c.ring({121, 121}, 60, 2, Qt::black);
    c.reset(kSize, 1.5);
    QImage cleared = blank();
    cleared.setDevicePixelRatio(1.5);
    EXPECT_TRUE(c.image() == cleared);
    EXPECT_EQ(c.image().devicePixelRatio(), 1.5);
}

// Under an opaque disk the strokes around its centre leave its pixels alone and draw every other pixel as before;
// strokes around another centre and the next frame are not cut.
TEST(StrokeCanvasTest, CoveredDiskIsLeftOutOfItsOwnStrokesOnly)
{
    const QPointF centre(121, 121);
    const double covered = 72;
    const QList<Stroke> strokes{{centre, 60, 2.2, Qt::black},
                                {centre, 72, 2.2, Qt::black},
                                {centre, 77.4, 2.2, Qt::black, 100, 40},
                                {{100, 121}, 40, 2, Qt::black}};
    const QImage whole = canvas(strokes);
    StrokeCanvas c;
    c.reset(kSize);
    c.setCovered(centre, covered);
    for (const Stroke& s : strokes) {
        if (s.sweep == 0) {
            c.ring(s.centre, s.radius, s.width, s.colour);
        } else {
            c.arc(s.centre, s.radius, s.width, s.start, s.sweep, s.colour);
        }
    }
    const QImage& cut = c.image();
    int inside = 0;
    for (int y = 0; y < kSize.height(); ++y) {
        for (int x = 0; x < kSize.width(); ++x) {
            const QPointF pixel(x + 0.5, y + 0.5);
            const bool under = std::hypot(pixel.x() - centre.x(), pixel.y() - centre.y()) < covered;
            const bool otherRing = std::abs(std::hypot(pixel.x() - 100, pixel.y() - 121) - 40) < 3;
            if (under && !otherRing) {
                ASSERT_EQ(qAlpha(cut.pixel(x, y)), 0) << x << "," << y;
                inside += qAlpha(whole.pixel(x, y)) > 0 ? 1 : 0;
            } else if (!under) {
                ASSERT_EQ(cut.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(inside, 100);
    // The ring around the other centre is whole, under the disk too.
    EXPECT_EQ(cut.pixel(100, 80), whole.pixel(100, 80));
    EXPECT_GT(qAlpha(cut.pixel(100, 80)), 0);

    c.reset(kSize);
    c.ring(centre, 60, 2.2, Qt::black);
    EXPECT_GT(qAlpha(c.image().pixel(181, 121)) + qAlpha(c.image().pixel(180, 121)), 0);
}

} // namespace
} // namespace korvel::dashboard
