/*
 * Draws a dialog's title band and keeps its colours in step with the theme. The colours come from
 * a callback: restyle() asks it for the ink of the icon and the title, paintEvent() for the fill.
 * A theme change leads to restyle(), which ends by asking for a repaint, so ink and fill change
 * together.
 */
#include "pages/commerce/dialog_header.h"

#include "assets/assets.h"
#include "navigation/dialog_route.h"
#include "pages/commerce/commerce_labels.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace korvel::commerce {

DialogHeader::DialogHeader(const QString& icon, const QString& title, std::function<Colours()> colours, QWidget* parent)
    : QWidget(parent), _iconName(icon), _colours(std::move(colours))
{
    setObjectName(QStringLiteral("dialogHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 18);
    row->setSpacing(12);
    _icon = new QLabel(this);
    _icon->setFixedSize(24, 24);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    // The invalid colour is a placeholder: restyle() sets the real ink before the constructor
    // ends.
    _title = textLabel(title, this, ui::TextRole::titleLarge, QColor(), true);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    row->addWidget(_title, 1, Qt::AlignVCenter);
    // Has to come after both labels exist, since it writes to them.
    restyle();
    connect(&ui::Theme::app(), &ui::Theme::changed, this, &DialogHeader::restyle);
}

void DialogHeader::restyle()
{
    const Colours c = _colours();
    _icon->setPixmap(assets::iconPixmap(_iconName, c.ink, 24, devicePixelRatioF()));
    QPalette p = _title->palette();
    p.setColor(QPalette::WindowText, c.ink);
    _title->setPalette(p);
    update();
}

void DialogHeader::paintEvent(QPaintEvent*)
{
    // Square at the bottom, where the dialog's body meets it; the card's own radius at the top.
    constexpr qreal r = navigation::DialogRoute::kCornerRadius;
    const QRectF box(rect());
    QPainterPath band;
    band.moveTo(box.left(), box.bottom() + 1);
    band.lineTo(box.left(), box.top() + r);
    // Angles count anticlockwise from three o'clock: 180 with a sweep of -90 runs from the left
    // edge up to the top, and the second arc runs from 90 to 0, the right edge.
    band.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    band.lineTo(box.right() + 1 - r, box.top());
    band.arcTo(QRectF(box.right() + 1 - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    band.lineTo(box.right() + 1, box.bottom() + 1);
    band.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(band, _colours().fill);
}

} // namespace korvel::commerce
