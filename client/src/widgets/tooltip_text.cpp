#include "widgets/tooltip_text.h"

#include "richtext/measure.h"
#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

namespace korvel::widgets {
namespace {
constexpr int kTooltipGap = 4;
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
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}

} // namespace korvel::widgets
