#include "widgets/tooltip_text.h"

#include "richtext/measure.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace korvel::widgets {

TooltipText::TooltipText(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

double TooltipText::measuredWidth() const
{
    richtext::Measure measure(ui::Theme::of(this));
    return measure.computeTextSize(text(), font(), 1).width();
}

void TooltipText::check()
{
    // A width that cannot be compared (not laid out yet) shows the text alone.
    // The margins take their part of the width: the text gets only the contents rectangle.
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
        // Above the text, not below the pointer.
        QToolTip::showText(mapToGlobal(QPoint(0, -fontMetrics().height() - 8)), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void TooltipText::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}

} // namespace korvel::widgets
