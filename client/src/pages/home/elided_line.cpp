/*
 * Keeps the full text apart from what the label displays and recomputes the displayed part from it
 * on each resize. shownLines does the cutting for both resizeEvent and heightForWidth, so the
 * height asked for matches the lines drawn.
 */
#include "pages/home/elided_line.h"

#include <QTextDocument>

#include <algorithm>

namespace korvel::home {

ElidedLine::ElidedLine(QString full, QWidget* parent, int lines)
    : QLabel(parent), _full(std::move(full)), _lines(std::clamp(lines, 1, 2))
{
    // Names from subscriptions and the core show as they are, never as rich text (which loads what it names).
    setTextFormat(Qt::PlainText);
    // A tooltip detects rich text by itself, so a text that looks like markup is escaped first to
    // show literally.
    setToolTip(Qt::mightBeRichText(_full) ? Qt::convertFromPlainText(_full) : _full);
    QSizePolicy policy(QSizePolicy::Preferred, _lines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(_lines > 1);
    setSizePolicy(policy);
    setText(_full);
}

// Measured on the full text, so a label already cut still asks for the room to show everything.
QSize ElidedLine::sizeHint() const { return {fontMetrics().horizontalAdvance(_full) + 2, QLabel::sizeHint().height()}; }

QSize ElidedLine::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("M…")), fontMetrics().height()};
}

int ElidedLine::heightForWidth(int width) const
{
    return static_cast<int>(shownLines(width).size()) * fontMetrics().height();
}

QStringList ElidedLine::shownLines(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    if (_lines == 1 || metrics.horizontalAdvance(_full) <= width) {
        return {metrics.elidedText(_full, Qt::ElideRight, width)};
    }
    // "Hong Kong 01" is tried as "Hong Kong", then "Hong". Stopping at 0 avoids an empty first
    // line and a start index of -1, which lastIndexOf would take as the text's end.
    for (qsizetype space = _full.lastIndexOf(u' '); space > 0; space = _full.lastIndexOf(u' ', space - 1)) {
        const QString first = _full.left(space);
        if (metrics.horizontalAdvance(first) <= width) {
            return {first, metrics.elidedText(_full.mid(space + 1), Qt::ElideRight, width)};
        }
    }
    return {metrics.elidedText(_full, Qt::ElideRight, width)};
}

void ElidedLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    setText(shownLines(width()).join(u'\n'));
}

} // namespace korvel::home
