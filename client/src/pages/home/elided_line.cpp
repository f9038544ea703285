#include "pages/home/elided_line.h"

#include <QTextDocument>

namespace korvel::home {

ElidedLine::ElidedLine(QString full, QWidget* parent) : QLabel(parent), _full(std::move(full))
{
    // Names from subscriptions and the core show as they are, never as rich text (which loads what it names).
    setTextFormat(Qt::PlainText);
    setToolTip(Qt::mightBeRichText(_full) ? Qt::convertFromPlainText(_full) : _full);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(_full);
}

QSize ElidedLine::sizeHint() const { return {fontMetrics().horizontalAdvance(_full) + 2, QLabel::sizeHint().height()}; }

QSize ElidedLine::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("M…")), QLabel::sizeHint().height()};
}

void ElidedLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
}

} // namespace korvel::home
