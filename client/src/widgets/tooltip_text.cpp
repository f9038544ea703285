#include "widgets/tooltip_text.h"

#include "richtext/measure.h"
#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace korvel::widgets {
namespace {
constexpr int kTooltipGap = 4;

struct Wrapped {
    QStringList lines;
    bool cut = false;
};

// Whole lines while more are allowed; the rest of the text goes on the last line, cut there when it is too long.
Wrapped wrapText(const QString& text, const QFont& font, double width, int maxLines)
{
    Wrapped out;
    if (text.isEmpty() || width <= 0) {
        return out;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than the line is broken rather than left to the ellipsis of the last line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (out.lines.size() < maxLines - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString rest = text.mid(consumed).trimmed();
    if (!rest.isEmpty()) {
        const QString shown = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
        out.cut = shown != rest;
        out.lines << shown;
    }
    return out;
}
} // namespace

TooltipText::TooltipText(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

double TooltipText::measuredWidth() const
{
    richtext::Measure measure(ui::Theme::of(this));
    return measure.computeTextSize(text(), font(), 1).width();
}

void TooltipText::setMaxLines(int lines, const QFont& wrapped)
{
    _maxLines = std::max(1, lines);
    _wrapFont = wrapped == QFont() ? std::nullopt : std::optional<QFont>(wrapped);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(_maxLines > 1);
    setSizePolicy(policy);
    check();
    updateGeometry();
    update();
}

QFont TooltipText::fontAt(double width) const
{
    // Not laid out yet (no width): the label's own font, which a layout asks about before it gives a width.
    if (_maxLines <= 1 || !_wrapFont || width <= 0 || QFontMetricsF(font()).horizontalAdvance(text()) <= width) {
        return font();
    }
    return *_wrapFont;
}

QStringList TooltipText::linesAt(double width) const
{
    if (_maxLines <= 1) {
        return {fontMetrics().elidedText(text(), Qt::ElideRight, static_cast<int>(width))};
    }
    return wrapText(text(), fontAt(width), width, _maxLines).lines;
}

int TooltipText::linePitch(const QFont& font) const
{
    // Wrapped lines sit as close as the glyphs allow, so two of them keep near the height of one spaced line.
    return QFontMetrics(font).height();
}

int TooltipText::heightForWidth(int width) const
{
    if (_maxLines <= 1) {
        return QLabel::heightForWidth(width);
    }
    const QMargins m = contentsMargins();
    const double inner = width - m.left() - m.right();
    const auto lines = static_cast<int>(linesAt(inner).size());
    return m.top() + m.bottom() + std::max(1, lines) * linePitch(fontAt(inner));
}

QSize TooltipText::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    if (_maxLines <= 1) {
        return hint;
    }
    const QMargins m = contentsMargins();
    return {hint.width(), m.top() + m.bottom() + linePitch(font())};
}

QSize TooltipText::minimumSizeHint() const
{
    if (_maxLines <= 1) {
        return QLabel::minimumSizeHint();
    }
    const QMargins m = contentsMargins();
    return {0, m.top() + m.bottom() + linePitch(font())};
}

void TooltipText::check()
{
    // A width that cannot be compared (not laid out yet) shows the text alone.
    // The margins take their part of the width: the text gets only the contents rectangle.
    if (_maxLines > 1) {
        const int inner = contentsRect().width();
        _cut = width() > 0 && wrapText(text(), fontAt(inner), inner, _maxLines).cut;
        return;
    }
    _cut = width() > 0 && contentsRect().width() < measuredWidth();
}

void TooltipText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    check();
}

void TooltipText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        check();
    }
}

bool TooltipText::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (!_cut) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // Above the text, not below the pointer. The toolkit puts its tip a little below and right of the point it
        // is given, whatever the tip's height, so the shown tip is moved to end just above the text.
        const QPoint above = mapToGlobal(QPoint(0, 0));
        QToolTip::showText(above, text(), this);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel") && top->isVisible()) {
                const QPoint place(above.x(), above.y() - top->height() - kTooltipGap);
                const QScreen* screen = top->screen();
                if (!screen || place.y() >= screen->geometry().top()) {
                    top->move(place);
                }
            }
        }
        return true;
    }
    return QLabel::event(event);
}

void TooltipText::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    if (_maxLines > 1) {
        const QRect area = contentsRect();
        const QFont shownFont = fontAt(area.width());
        painter.setFont(shownFont);
        const QStringList lines = linesAt(area.width());
        const int pitch = linePitch(shownFont);
        const int block = static_cast<int>(lines.size()) * pitch;
        int y = area.top() + (area.height() - block) / 2;
        if (alignment() & Qt::AlignTop) {
            y = area.top();
        } else if (alignment() & Qt::AlignBottom) {
            y = area.bottom() + 1 - block;
        }
        const int across = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
        for (const QString& line : lines) {
            painter.drawText(QRect(area.left(), y, area.width(), pitch), across | Qt::AlignVCenter | Qt::TextSingleLine,
                             line);
            y += pitch;
        }
        return;
    }
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}

} // namespace korvel::widgets
