#include "pages/home/elided_line.h"

namespace korvel::home {

ElidedLine::ElidedLine(QString full, QWidget* parent) : QLabel(parent), _full(std::move(full))
{
    setToolTip(_full);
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
