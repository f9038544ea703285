#include "pages/home/proxy_name_text.h"

#include "assets/assets.h"
#include "widgets/emoji_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace korvel::home {
namespace {

struct Lines {
    std::unique_ptr<QTextLayout> layout;
    int count = 0;
    bool cut = false; // text left over beyond the lines laid out
};

} // namespace

ProxyNameText::ProxyNameText(const QString& text, const QFont& font) : _text(text), _font(font), _emoji(font)
{
    _emoji.setFamilies({assets::emojiFamily()});
    for (const widgets::EmojiSpan& span : widgets::buildTextSpans(text)) {
        if (span.emoji) {
            const QString shaped = widgets::shapingText(span.text);
            _emojiRanges.append({static_cast<int>(_shaped.size()), static_cast<int>(shaped.size())});
            _shaped += shaped;
        } else {
            _shaped += span.text;
        }
    }
}

namespace {

Lines layOut(const QString& shaped, const QFont& font, const QFont& emoji, const QList<QPair<int, int>>& ranges,
             double width, int maxLines)
{
    Lines lines;
    lines.layout = std::make_unique<QTextLayout>(shaped, font);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : ranges) {
        QTextCharFormat format;
        format.setFont(emoji);
        formats.append({start, length, format});
    }
    lines.layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines.layout->setTextOption(option);
    lines.layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = lines.layout->createLine();
        if (!line.isValid()) {
            break;
        }
        if (maxLines > 0 && lines.count == maxLines) {
            lines.cut = true;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines.count;
    }
    lines.layout->endLayout();
    return lines;
}

} // namespace

double ProxyNameText::naturalWidth() const
{
    const Lines lines = layOut(_shaped, _font, _emoji, _emojiRanges, 1e6, 1);
    return lines.count > 0 ? lines.layout->lineAt(0).naturalTextWidth() : 0;
}

double ProxyNameText::lineHeight() const
{
    const Lines lines = layOut(_shaped.isEmpty() ? QStringLiteral(" ") : _shaped, _font, _emoji, _emojiRanges, 1e6, 1);
    return std::max(QFontMetricsF(_font).height(), lines.count > 0 ? lines.layout->lineAt(0).height() : 0.0);
}

struct ProxyNameText::Laid {
    Lines lines;
    double width = 0;
    int maxLines = 0;
};

void ProxyNameText::draw(QPainter& painter, const QRectF& rect, int maxLines, Qt::Alignment horizontal) const
{
    if (_shaped.isEmpty() || rect.width() <= 0) {
        return;
    }
    maxLines = std::max(1, maxLines);
    if (!_laid || _laid->width != rect.width() || _laid->maxLines != maxLines) {
        auto laid = std::make_shared<Laid>();
        laid->lines = layOut(_shaped, _font, _emoji, _emojiRanges, rect.width(), maxLines);
        laid->width = rect.width();
        laid->maxLines = maxLines;
        _laid = std::move(laid);
    }
    const Lines& lines = _laid->lines;
    painter.save();
    painter.setClipRect(rect);
    for (int i = 0; i < lines.count; ++i) {
        QTextLine line = lines.layout->lineAt(i);
        if (line.y() + line.height() > rect.height() + 0.5 && i > 0) {
            break;
        }
        const bool last = i == lines.count - 1;
        const bool tooWide = line.naturalTextWidth() > rect.width();
        double x = rect.left();
        if (horizontal.testFlag(Qt::AlignHCenter) && !tooWide) {
            x += (rect.width() - line.naturalTextWidth()) / 2;
        }
        if (last && (lines.cut || tooWide)) {
            // The last line shown ends in an ellipsis after the part that fits.
            const QFontMetricsF metrics(_font);
            const double dots = metrics.horizontalAdvance(QChar(0x2026));
            const double room = std::max(0.0, rect.width() - dots);
            painter.save();
            painter.setClipRect(QRectF(rect.left(), rect.top() + line.y(), room, line.height()), Qt::IntersectClip);
            line.draw(&painter, QPointF(x, rect.top()));
            painter.restore();
            const double end = std::min(line.naturalTextWidth(), room);
            painter.setFont(_font);
            painter.drawText(QPointF(rect.left() + end, rect.top() + line.y() + line.ascent()), QString(QChar(0x2026)));
            continue;
        }
        line.draw(&painter, QPointF(x, rect.top()));
    }
    painter.restore();
}

} // namespace korvel::home
