/*
 * Lays out, paints and handles input for a chip whose parts depend on its kind and checked state.
 * sizeHint() and paintEvent() add up the same paddings, so a change in one needs the same change
 * in the other. removeRect() serves both the painting and the mouse handling, which keeps the
 * remove mark and its click area together.
 */
#include "ui/chip.h"

#include "ui/material_style.h"
#include "ui/paint.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace korvel::ui {
namespace {

constexpr int kHeight = 32;
constexpr int kRadius = 8;
constexpr int kIcon = 18;
constexpr int kPadding = 16;
constexpr int kIconPadding = 8; // beside an icon or mark
constexpr int kGap = 8;

} // namespace

Chip::Chip(ChipKind kind, const QString& text, QWidget* parent) : QAbstractButton(parent), _kind(kind)
{
    setText(text);
    setCheckable(kind == ChipKind::filter);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The fixed size policy makes the hint the chip's width in a layout, so the layout has to ask
    // again.
    connect(this, &QAbstractButton::toggled, this, &QWidget::updateGeometry); // the check mark takes room
}

bool Chip::showsCheck() const { return _kind == ChipKind::filter && isChecked(); }

QSize Chip::sizeHint() const
{
    const QFontMetrics fm(Theme::of(this).font(TextRole::labelLarge));
    const bool leading = showsCheck() || !icon().isNull();
    // With a 50 wide label, an unselected filter chip without an icon is 16 + 50 + 16 = 82 wide;
    // selected, it is 8 + 18 + 8 + 50 + 16 = 100.
    int width = (leading ? kIconPadding + kIcon + kGap : kPadding) + fm.horizontalAdvance(text());
    width += _kind == ChipKind::input ? kGap + kIcon + kIconPadding : kPadding;
    return {width, kHeight};
}

QRect Chip::removeRect() const
{
    if (_kind != ChipKind::input) {
        // The empty rectangle contains no point, so a press on another kind never counts as one on
        // the mark.
        return {};
    }
    return {width() - kIconPadding - kIcon, (height() - kIcon) / 2, kIcon, kIcon};
}

void Chip::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    ControlState state = buttonState(option, this);
    // A plain QStyleOption knows nothing of the button's own states, so they are filled in here.
    state.checked = isChecked();
    state.pressed = isDown();
    state.checkable = isCheckable();
    const ButtonColors c = chipColors(_kind, Theme::of(this), state);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - kHeight) / 2.0, width(), kHeight);
    fillRounded(&p, box, kRadius, c.container);
    fillRounded(&p, box, kRadius, c.stateLayer);
    strokeRounded(&p, box, kRadius, c.outline, 1);

    int x = kPadding;
    const int iconTop = static_cast<int>(box.center().y()) - kIcon / 2;
    // The check mark takes the place of a selected filter chip's icon; both use the same 18
    // square.
    if (showsCheck()) {
        QPainterPath mark;
        mark.moveTo(kIconPadding + 3.5, iconTop + 9.5);
        mark.lineTo(kIconPadding + 7.5, iconTop + 13.5);
        mark.lineTo(kIconPadding + 14.5, iconTop + 5.5);
        p.setPen(QPen(c.content, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(mark);
        x = kIconPadding + kIcon + kGap;
    } else if (!icon().isNull()) {
        // The assist chip's icon is in the primary colour, as Material draws it.
        const Theme& t = Theme::of(this);
        const QColor iconColor = _kind == ChipKind::assist && state.enabled ? t.primary() : c.content;
        p.drawPixmap(kIconPadding, iconTop, tintedIcon(icon(), {kIcon, kIcon}, iconColor, devicePixelRatioF()));
        x = kIconPadding + kIcon + kGap;
    }
    // An input chip 100 wide has its mark at 74, so the label ends at 66; begun at 16, it has the
    // 50 that sizeHint() gave it.
    const int right = _kind == ChipKind::input ? removeRect().left() - kGap : width() - kPadding;
    p.setFont(Theme::of(this).font(TextRole::labelLarge));
    p.setPen(c.content);
    const QRect textRect(x, static_cast<int>(box.top()), std::max(0, right - x), kHeight);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, elideToFit(p.fontMetrics(), text(), textRect.width()));

    if (_kind == ChipKind::input) {
        // The cross is 8 wide, but the whole 18 square takes the click.
        const QRectF r = QRectF(removeRect()).adjusted(5, 5, -5, -5);
        p.setPen(QPen(c.content, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    }
}

void Chip::mousePressEvent(QMouseEvent* event)
{
    _pressOnRemove = removeRect().contains(event->position().toPoint());
    // The base still gets the press, so the chip looks pressed on the mark too.
    QAbstractButton::mousePressEvent(event);
}

void Chip::mouseReleaseEvent(QMouseEvent* event)
{
    // The base must not see this release, or it would emit clicked as well. A press on the mark
    // that is let go elsewhere does nothing but lift the chip.
    if (_pressOnRemove && event->button() == Qt::LeftButton) {
        _pressOnRemove = false;
        const bool inside = removeRect().contains(event->position().toPoint());
        setDown(false);
        event->accept();
        if (inside) {
            emit removeRequested();
        }
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void Chip::keyPressEvent(QKeyEvent* event)
{
    if (_kind == ChipKind::input && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        // Accepted before the signal, as nothing here touches the chip after it.
        event->accept();
        emit removeRequested();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Chip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace korvel::ui
