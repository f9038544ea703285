/*
 * Splits a name into plain text and emoji, lays out the text with a gap for each emoji, and paints
 * the emoji into the gaps from cached pixmaps. The constructor builds the laid-out string and the
 * list of gap positions once; layOut() turns them into lines for measuring and for drawing. draw()
 * keeps its latest layout in _laid, which drawEmoji() reads, so drawEmoji() must not run before it
 * is filled. The two static caches are shared by all names and have no lock, so use from several
 * threads at once would corrupt them.
 */
#include "pages/home/proxy_name_text.h"

#include "assets/assets.h"
#include "widgets/emoji_text.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvel::home {
namespace {

// Each emoji is laid out as one no-break space widened to the emoji's advance and drawn from a pixmap: the emoji
// font's glyphs are PNG bitmaps that Qt decodes again on every layout and every draw, which made names the bulk of
// a scrolled frame.
constexpr QChar kStandIn(0x00A0);
// Room around the pixmap's glyph for ink beyond the advance.
constexpr int kPad = 2;

struct Metrics {
    double advance = 0;
    double ascent = 0;
    double descent = 0;
};

// The line is given a width of 1e6 so that a sequence is not wrapped, and only one is created, so
// callers read everything from lineAt(0). Its position stays at the origin, which makes the point
// passed to draw() the top left of the glyph's line.
std::unique_ptr<QTextLayout> emojiLayout(const QString& sequence, const QFont& emoji)
{
    auto layout = std::make_unique<QTextLayout>(sequence, emoji);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(1e6);
    layout->endLayout();
    return layout;
}

// A few hundred flags and symbols at most; the bound guards against a long session's drift.
QCache<QString, Metrics>& metricsCache()
{
    static QCache<QString, Metrics> cache(1000);
    return cache;
}

QCache<QString, QPixmap>& pixmapCache()
{
    // Entries go in at the default cost of 1, so the limit counts pixmaps, not bytes.
    static QCache<QString, QPixmap> cache(600);
    return cache;
}

Metrics emojiMetrics(const QString& sequence, const QFont& emoji)
{
    const QString key = sequence + QLatin1Char('\n') + emoji.key();
    if (const Metrics* kept = metricsCache().object(key)) {
        // A copy is returned because a later insert may evict the entry and delete what the
        // pointer refers to.
        return *kept;
    }
    const std::unique_ptr<QTextLayout> layout = emojiLayout(sequence, emoji);
    const QTextLine line = layout->lineAt(0);
    const Metrics metrics{line.naturalTextWidth(), line.ascent(), line.descent()};
    // The cache takes ownership of the new object and may delete it at any later insert, so the
    // local value is what gets returned.
    metricsCache().insert(key, new Metrics(metrics));
    return metrics;
}

// The emoji with its start at kPad and its baseline at pixmapBaseline(), whole pixels as the glyphs are placed.
int pixmapBaseline(const Metrics& metrics) { return kPad + static_cast<int>(std::ceil(metrics.ascent)); }

QPixmap emojiPixmap(const QString& sequence, const QFont& emoji, double dpr, const QColor& pen)
{
    // The scale and pen colour are part of the key because both are baked into the pixels: a
    // window moved to a screen with another ratio gets its own sharp pixmap.
    const QString key = sequence + QLatin1Char('\n') + emoji.key() + QLatin1Char('\n') + QString::number(dpr)
                        + QLatin1Char('\n') + QString::number(pen.rgba());
    if (const QPixmap* kept = pixmapCache().object(key)) {
        return *kept;
    }
    const Metrics metrics = emojiMetrics(sequence, emoji);
    // With advance 20, ascent 18.4 and descent 4.6 the baseline is 2 + 19 = 21 and the size 24 by
    // 21 + 5 + 2 = 28; at a ratio of 1.5 that gives 36 by 42 device pixels.
    const QSizeF size(metrics.advance + 2 * kPad, pixmapBaseline(metrics) + std::ceil(metrics.descent) + kPad);
    QPixmap pixmap(
        QSize(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr))));
    // Set before painting, so that the painter below works in logical coordinates and scales the
    // glyph up itself.
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is copied into the cache.
        QPainter painter(&pixmap);
        painter.setPen(pen);
        // The layout is placed by its top, so the ascent is taken off the baseline: 21 - 18.4 =
        // 2.6 in the example above.
        emojiLayout(sequence, emoji)->draw(&painter, QPointF(kPad, pixmapBaseline(metrics) - metrics.ascent));
    }
    pixmapCache().insert(key, new QPixmap(pixmap));
    return pixmap;
}

// The three lists run in step and hold count entries each. The layout itself may hold one line
// more, the one that revealed left-over text, so loops must go by count.
struct Lines {
    std::unique_ptr<QTextLayout> layout;
    int count = 0;
    bool cut = false; // text left over beyond the lines laid out
    // Per line: its top, height and baseline, taller than the text's where an emoji stands in it.
    QList<double> tops;
    QList<double> heights;
    QList<double> baselines;
};

} // namespace

ProxyNameText::ProxyNameText(const QString& text, const QFont& font) : _text(text), _font(font), _emoji(font)
{
    _emoji.setFamilies({assets::emojiFamily()});
    for (const widgets::EmojiSpan& span : widgets::buildTextSpans(text)) {
        if (span.emoji) {
            const QString shaped = widgets::shapingText(span.text);
            _shaped += shaped;
            _standIns.append({static_cast<int>(_laidText.size()), shaped});
            _laidText += kStandIn;
        } else {
            _shaped += span.text;
            _laidText += span.text;
        }
    }
}

namespace {

// A maxLines of 0 or less sets no limit here. The metrics list is filled in the order of standIns,
// so the same index serves both.
Lines layOut(const QString& text, const QFont& font, const QFont& emoji, const QList<QPair<int, QString>>& standIns,
             double width, int maxLines)
{
    Lines lines;
    lines.layout = std::make_unique<QTextLayout>(text, font);
    QList<QTextLayout::FormatRange> formats;
    QList<Metrics> metrics;
    // The space is set tiny so that a line of emoji alone is as tall as the emoji, not the text.
    QFont tiny = font;
    tiny.setPixelSize(1);
    const double spaceAdvance = QFontMetricsF(tiny).horizontalAdvance(kStandIn);
    for (const auto& [index, sequence] : standIns) {
        metrics.append(emojiMetrics(sequence, emoji));
        QTextCharFormat format;
        format.setFont(tiny);
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(metrics.last().advance - spaceAdvance);
        formats.append({index, 1, format});
    }
    lines.layout->setFormats(formats);
    QTextOption option;
    // A single line is not wrapped, so a long name stays whole on it and draw() finds the overflow
    // by comparing natural width with the rectangle.
    option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines.layout->setTextOption(option);
    lines.layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = lines.layout->createLine();
        if (!line.isValid()) {
            break;
        }
        // A valid line past the limit proves that text is left over; it is not counted or given a
        // place.
        if (maxLines > 0 && lines.count == maxLines) {
            lines.cut = true;
            break;
        }
        line.setLineWidth(width);
        double ascent = line.ascent();
        double descent = line.descent();
        for (qsizetype i = 0; i < standIns.size(); ++i) {
            const int index = standIns[i].first;
            if (index >= line.textStart() && index < line.textStart() + line.textLength()) {
                ascent = std::max(ascent, metrics[i].ascent);
                descent = std::max(descent, metrics[i].descent);
            }
        }
        // Moves the text down to share the emoji's baseline: with a text ascent of 12 and an emoji
        // ascent of 18, the line's top goes 6 below y.
        line.setPosition(QPointF(0, y + ascent - line.ascent()));
        // Rounded up so that the top of the next line is again a whole number.
        const double height = std::ceil(ascent + descent);
        lines.tops.append(y);
        lines.heights.append(height);
        lines.baselines.append(y + ascent);
        y += height;
        ++lines.count;
    }
    lines.layout->endLayout();
    return lines;
}

} // namespace

double ProxyNameText::naturalWidth() const
{
    const Lines lines = layOut(_laidText, _font, _emoji, _standIns, 1e6, 1);
    return lines.count > 0 ? lines.layout->lineAt(0).naturalTextWidth() : 0;
}

double ProxyNameText::lineHeight() const
{
    // An empty name is measured as a space. The font's own height is the lower bound, so a name of
    // small emoji alone does not give a lower line than text.
    const Lines lines = layOut(_laidText.isEmpty() ? QStringLiteral(" ") : _laidText, _font, _emoji, _standIns, 1e6, 1);
    return std::max(QFontMetricsF(_font).height(), lines.count > 0 ? lines.heights[0] : 0.0);
}

// The width and line limit are the key the layout was made for; text and fonts are set only in the
// constructor, so they need no check. Copies of a name share the object, which is const once
// stored and gets replaced, not changed.
struct ProxyNameText::Laid {
    Lines lines;
    double width = 0;
    int maxLines = 0;
};

void ProxyNameText::drawEmoji(QPainter& painter, int line, double x, double top) const
{
    const Lines& lines = _laid->lines;
    const QTextLine laid = lines.layout->lineAt(line);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const auto& [index, sequence] : _standIns) {
        if (index < laid.textStart() || index >= laid.textStart() + laid.textLength()) {
            continue;
        }
        const Metrics metrics = emojiMetrics(sequence, _emoji);
        // The position is snapped in device pixels, then the padding is taken off: at a ratio of
        // 2, an x of 15.75 becomes 31.5, floored to 31, thus 15.5, and the pixmap starts at 13.5.
        const QPixmap pixmap = emojiPixmap(sequence, _emoji, dpr, painter.pen().color());
        // Whole pixels, where the emoji font's glyph would be put.
        painter.drawPixmap(QPointF(std::floor((x + laid.cursorToX(index)) * dpr) / dpr - kPad,
                                   std::round((top + lines.baselines[line]) * dpr) / dpr - pixmapBaseline(metrics)),
                           pixmap);
    }
}

void ProxyNameText::draw(QPainter& painter, const QRectF& rect, int maxLines, Qt::Alignment horizontal) const
{
    if (_shaped.isEmpty() || rect.width() <= 0) {
        return;
    }
    // Keeps 0 and negative values from reaching layOut(), where they would mean no limit.
    maxLines = std::max(1, maxLines);
    if (!_laid || _laid->width != rect.width() || _laid->maxLines != maxLines) {
        auto laid = std::make_shared<Laid>();
        laid->lines = layOut(_laidText, _font, _emoji, _standIns, rect.width(), maxLines);
        laid->width = rect.width();
        laid->maxLines = maxLines;
        _laid = std::move(laid);
    }
    const Lines& lines = _laid->lines;
    painter.save();
    painter.setClipRect(rect);
    for (int i = 0; i < lines.count; ++i) {
        QTextLine line = lines.layout->lineAt(i);
        // The first line is drawn even if it is too tall. The half pixel forgives rounded-up
        // heights: two lines of 20 still fit into 39.6.
        if (lines.tops[i] + lines.heights[i] > rect.height() + 0.5 && i > 0) {
            break;
        }
        const bool last = i == lines.count - 1;
        const bool tooWide = line.naturalTextWidth() > rect.width();
        double x = rect.left();
        // A line that is too wide stays at the left edge, so its beginning is what remains
        // visible.
        if (horizontal.testFlag(Qt::AlignHCenter) && !tooWide) {
            x += (rect.width() - line.naturalTextWidth()) / 2;
        }
        if (last && (lines.cut || tooWide)) {
            // The last line shown ends in an ellipsis after the part that fits.
            const QFontMetricsF metrics(_font);
            const double dots = metrics.horizontalAdvance(QChar(0x2026));
            const double room = std::max(0.0, rect.width() - dots);
            // The inner save confines the narrower clip to text and emoji; the ellipsis lies
            // beyond that clip and is drawn after the restore.
            painter.save();
            painter.setClipRect(QRectF(rect.left(), rect.top() + lines.tops[i], room, lines.heights[i]),
                                Qt::IntersectClip);
            line.draw(&painter, QPointF(x, rect.top()));
            drawEmoji(painter, i, x, rect.top());
            painter.restore();
            const double end = std::min(line.naturalTextWidth(), room);
            painter.setFont(_font);
            painter.drawText(QPointF(rect.left() + end, rect.top() + lines.baselines[i]), QString(QChar(0x2026)));
            continue;
        }
        // The line already carries its y from layOut(), so only the rectangle's top is added;
        // adding tops[i] as well would shift it twice.
        line.draw(&painter, QPointF(x, rect.top()));
        drawEmoji(painter, i, x, rect.top());
    }
    painter.restore();
}

} // namespace korvel::home
