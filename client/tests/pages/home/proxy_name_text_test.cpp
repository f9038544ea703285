// Names with emoji drawn whole: keycaps and flags stay one sequence in the emoji font, long names end in an
// ellipsis.

#include "pages/home/proxy_name_text.h"

#include "widgets/emoji_text.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

// A pixel counts as coloured when its strongest and weakest channels lie more than 60 apart. Grey
// edges of black text have equal channels: (120,120,120) gives 0, while (200,30,40) gives 170.
int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60 ? 1 : 0;
        }
    }
    return count;
}

// A white canvas 60 high for a name, and the names' font.
QImage canvas(int width, int dpr)
{
    // The size is in device pixels: a width of 90 at a ratio of 2 gives 180 by 120. With the ratio
    // set on the image, the painter still works in the logical 90 by 60.
    QImage image(width * dpr, 60 * dpr, QImage::Format_ARGB32);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, so the fill has to come before any drawing or pixel
    // count.
    image.fill(Qt::white);
    return image;
}

// The size is set in pixels, not points, so widths do not follow the screen's resolution. Both
// ways of drawing a name must use this one font, or they could wrap differently.
QFont nameFont()
{
    QFont font;
    font.setPixelSize(16);
    return font;
}

QImage drawn(const QString& text, int width, int lines, QPointF origin = {}, int dpr = 1)
{
    QImage image = canvas(width, dpr);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const QFont font = nameFont();
    // The rect keeps the full width at any origin, so a shifted one reaches past the canvas: from
    // 3.5 at width 90 it ends at 93.5. The reference drawing is shifted the same way, and the
    // image edge cuts both alike.
    ProxyNameText(text, font).draw(painter, QRectF(origin, QSizeF(width, 60)), lines);
    return image;
}

// The name drawn with every emoji laid out and drawn by the emoji font itself, as a reference for the drawing from
// the kept pixmaps: lines, wrapping and the ellipsis follow the same rules.
QImage drawnDirectly(const QString& text, int width, int lines, QPointF origin, int dpr)
{
    QImage image = canvas(width, dpr);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const QFont font = nameFont();
    // Taken from the class under test, so that both drawings use the same emoji font.
    const QFont emoji = ProxyNameText(text, font).emojiFont();
    QString shaped;
    QList<QTextLayout::FormatRange> formats;
    for (const widgets::EmojiSpan& span : widgets::buildTextSpans(text)) {
        const QString part = span.emoji ? widgets::shapingText(span.text) : span.text;
        if (span.emoji) {
            QTextCharFormat format;
            format.setFont(emoji);
            // The range has to be noted before the part is appended, while the size is still the
            // part's start. Units are UTF-16: a flag at the start of a name gives start 0 and
            // length 4.
            formats.append({static_cast<int>(shaped.size()), static_cast<int>(part.size()), format});
        }
        shaped += part;
    }
    QTextLayout layout(shaped, font);
    layout.setFormats(formats);
    QTextOption option;
    // A single line must not wrap: the whole name then lands on it, and a natural width above the
    // rect's width shows that it needs an ellipsis.
    option.setWrapMode(lines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int count = 0;
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // One line more than allowed is asked for, only to learn whether text is left over. It is
        // neither placed nor counted, so the drawing loop below does not reach it.
        if (count == lines) {
            cut = true;
            break;
        }
        // The width comes first: it decides which text the line takes, and with it the height
        // added to y.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++count;
    }
    layout.endLayout();
    // The origin moves only the painting, after the layout is finished, so a fractional position
    // cannot change where lines break.
    painter.translate(origin);
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        // Only the last kept line can get an ellipsis, either because more text follows it or
        // because the unwrapped line is too wide.
        if (i == count - 1 && (cut || line.naturalTextWidth() > width)) {
            const double room = width - QFontMetricsF(font).horizontalAdvance(QChar(0x2026));
            // The clip stops the text where the ellipsis begins. It has to be undone before the
            // ellipsis is drawn, which lies outside it.
            painter.save();
            painter.setClipRect(QRectF(0, line.y(), room, line.height()));
            line.draw(&painter, QPointF(0, 0));
            painter.restore();
            painter.setFont(font);
            painter.drawText(QPointF(std::min(line.naturalTextWidth(), room), line.y() + line.ascent()),
                             QString(QChar(0x2026)));
        } else {
            line.draw(&painter, QPointF(0, 0));
        }
    }
    return image;
}

TEST(ProxyNameText, EmojiSequencesAreShapedWholeWithoutTheirSelectors)
{
    QFont font;
    // The keycap loses its presentation selector, which the emoji font cannot draw and which would split it.
    EXPECT_EQ(ProxyNameText(QStringLiteral("1\uFE0F\u20E3 One"), font).shaped(), QStringLiteral("1\u20E3 One"));
    EXPECT_EQ(ProxyNameText(QStringLiteral("🇯🇵 Tokyo"), font).shaped(), QStringLiteral("🇯🇵 Tokyo"));
    EXPECT_EQ(ProxyNameText(QString(), font).naturalWidth(), 0);
    EXPECT_GT(ProxyNameText(QStringLiteral("Tokyo"), font).lineHeight(), 0);
}

// The plain name is the control: it must give no coloured pixels at all, so those of the first
// drawing come from the flag.
TEST(ProxyNameText, AFlagDrawsInColour)
{
    EXPECT_GT(colouredPixels(drawn(QStringLiteral("🇯🇵 Tokyo"), 200, 1)), 10);
    EXPECT_EQ(colouredPixels(drawn(QStringLiteral("Tokyo"), 200, 1)), 0);
}

TEST(ProxyNameText, EmojiFromKeptPixmapsWrapElideAndDrawAsTheEmojiFontDoes)
{
    struct Case {
        QString name;
        int width;
        int lines;
        QPointF origin;
        int dpr = 1;
    };
    const QList<Case> cases = {
        {QStringLiteral("🇯🇵 Tokyo 01"), 200, 1, {}, 1},
        // Cards sit at fractional positions.
        {QStringLiteral("🇯🇵 Tokyo 01 🔥"), 200, 1, QPointF(0.4, 0.3), 1},
        {QStringLiteral("🇯🇵 Tokyo 01 🔥"), 200, 1, QPointF(0.6, 0.7), 1},
        {QStringLiteral("Hong Kong 🇭🇰 02 🔥 fast"), 90, 3, QPointF(3.5, 2.5), 1},
        // A screen scaled twice: the kept pixmaps are drawn at that ratio.
        {QStringLiteral("Hong Kong 🇭🇰 02 🔥 fast"), 90, 3, QPointF(3.25, 2.75), 2},
        {QStringLiteral("🇯🇵 Tokyo 01 🔥"), 200, 1, {}, 2},
        {QStringLiteral("🇺🇸 Los Angeles premium line with a long name 01"), 120, 1, {}, 1},
        {QStringLiteral("🇺🇸 Los Angeles premium line with a long name 01"), 120, 2, {}, 1},
        {QStringLiteral("Hong Kong 🇭🇰 02 🔥 fast"), 90, 3, {}, 1},
        {QStringLiteral("1\uFE0F\u20E3 One 🇬🇧🇩🇪 two flags"), 70, 3, {}, 1},
        {QStringLiteral("🇸🇬🇸🇬🇸🇬🇸🇬🇸🇬🇸🇬🇸🇬🇸🇬"), 60, 2, {}, 1},
        // The emoji's line is taller than the text's: the next line starts lower.
        {QStringLiteral("Plain words first 🇫🇷 then Paris"), 80, 3, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " at " + std::to_string(c.width));
        const QImage kept = drawn(c.name, c.width, c.lines, c.origin, c.dpr);
        const QImage direct = drawnDirectly(c.name, c.width, c.lines, c.origin, c.dpr);
        int ink = 0;
        int differing = 0;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                const QColor a = kept.pixelColor(x, y);
                const QColor b = direct.pixelColor(x, y);
                // Ink is counted on the reference alone. The check for more than 100 such pixels
                // keeps two blank images from passing as equal.
                ink += b != QColor(Qt::white) ? 1 : 0;
                const int delta = std::max(
                    {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                // A pixel differs when its worst channel is off by more than 48. The limit is a
                // fiftieth of the ink in whole numbers: 1000 inked pixels allow 20 differing ones.
                differing += delta > 48 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 100);
        // A line wrapped or cut elsewhere moves whole words; resampling the emoji moves a few edge pixels only.
        EXPECT_LE(differing, ink / 50);
    }
}

TEST(ProxyNameText, ALongNameStaysInsideItsRect)
{
    // The image is larger than the rect on all sides, so text that spills over lands on pixels
    // that can be counted.
    const QString name = QStringLiteral("🇺🇸 Los Angeles premium line with a long name 01");
    QImage image(300, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setPen(Qt::black);
        QFont font;
        font.setPixelSize(16);
        ProxyNameText(name, font).draw(painter, QRectF(10, 10, 100, 40), 2);
    }
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool ink = image.pixel(x, y) != qRgb(255, 255, 255);
            // The bounds are half open, as the rect covers columns 10 to 109 and rows 10 to 49.
            const bool within = x >= 10 && x < 110 && y >= 10 && y < 50;
            (within ? inside : outside) += ink ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 50);
    // A single inked pixel outside fails the test; the count inside shows that something was drawn
    // at all.
    EXPECT_EQ(outside, 0);
}

} // namespace
} // namespace korvel::home
