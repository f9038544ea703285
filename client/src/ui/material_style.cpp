/*
 * Paints and measures Qt's standard controls through the QStyle hooks. The drawing methods turn a
 * style option into a ControlState, ask the colour functions for that state's colours in the
 * widget's theme, and paint with a few shared helpers; elements they do not handle go on to the
 * Fusion base. Sizes, metrics and sub-rectangles have to agree with the painting, so both sides
 * use the same constants and, for sliders and scroll bars, the same geometry functions. The style
 * keeps no data of its own: a widget's variant is read from its dynamic properties on each call.
 */
#include "ui/focus.h"
#include "ui/material_style.h"

#include "ui/button.h"
#include "ui/paint.h"
#include "ui/progress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

namespace korvel::ui {
namespace {

constexpr int kButtonHeight = 40;
constexpr int kButtonPadding = 24;     // label to edge
constexpr int kTextButtonPadding = 12; // text buttons sit closer to their neighbours
constexpr int kFabSize = 56;
constexpr int kFabRadius = 16;
constexpr qreal kTipRadius = 4; // the plain tooltip's corners
constexpr int kButtonIconSize = 18;
constexpr int kIconSize = 24;
constexpr int kTarget = 40; // state layer and touch target of small controls
constexpr int kSliderHandle = 20;
constexpr int kTrack = 4;
constexpr int kScrollBarExtent = 10;   // thickness of a scroll bar, thumb included
constexpr int kScrollBarThumbMin = 32; // shortest thumb

const Theme& themeOf(const QWidget* widget) { return Theme::of(widget); }

// A bare line edit gets no outline in drawPrimitive(), no frame width in pixelMetric() and no
// extra size in sizeFromContents(); the three go together, or the text would sit in room left for
// a frame that is not drawn.
bool isBareLineEdit(const QWidget* widget) { return widget && widget->property("korvelBare").toBool(); }

// Measures with the theme's labelLarge font, the one drawControl() paints the label in, so size
// and drawing match whatever font the widget itself has.
QSize pushButtonSize(const QStyleOptionButton& b, const QWidget* widget)
{
    const ButtonKind kind = buttonKindOf(widget);
    const QFontMetrics fm(themeOf(widget).font(TextRole::labelLarge));
    const bool hasIcon = !b.icon.isNull();
    const bool hasText = !b.text.isEmpty();
    if (kind == ButtonKind::fab) {
        if (!hasText) {
            return {kFabSize, kFabSize};
        }
        const int iconPart = hasIcon ? kIconSize + buttonIconGap(kIconSize) : 0;
        // An extended FAB is 16 before the content and 20 after it: a 60 px label without an icon
        // gives 16 + 60 + 20 = 96 wide, still 56 high.
        return {16 + iconPart + fm.horizontalAdvance(b.text) + 20, kFabSize};
    }
    const int padding = kind == ButtonKind::text ? kTextButtonPadding : kButtonPadding;
    const int iconPart = hasIcon ? kButtonIconSize + buttonIconGap(kButtonIconSize) : 0;
    const int leading = hasIcon ? padding - 8 : padding; // a leading icon takes some of the padding
    const int width = leading + iconPart + fm.horizontalAdvance(b.text) + padding;
    // A label keeps the button at least 64 wide: 10 px of text gives 24 + 10 + 24 = 58, raised to
    // 64, while 50 px gives 98. Without text the floor is 40, the button's height.
    return {std::max(hasText ? 64 : kButtonHeight, width), std::max(kButtonHeight, fm.height())};
}

// Icon then text, centred, in the content colour.
void drawButtonLabel(QPainter* p, const QRect& rect, const QIcon& icon, int iconSize, const QString& text,
                     const QFont& font, const QColor& color, const QWidget* widget)
{
    const QFontMetrics fm(font);
    const int gap = !icon.isNull() && !text.isEmpty() ? buttonIconGap(iconSize) : 0;
    const int iconWidth = icon.isNull() ? 0 : iconSize;
    const int textWidth = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
    // Capping the content at the rectangle's width keeps x from falling left of it: 120 px of text
    // in 100 px starts at the left edge and is elided below, instead of starting 10 px outside.
    const int total = std::min(rect.width(), iconWidth + gap + textWidth);
    int x = rect.x() + (rect.width() - total) / 2;
    if (!icon.isNull()) {
        // The icon is rendered at the device's pixel ratio, so it stays sharp on a scaled screen;
        // without a widget the application's ratio stands in.
        const qreal dpr = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
        const QPixmap pixmap = tintedIcon(icon, QSize(iconSize, iconSize), color, dpr);
        // QRect::center() rounds down, hence the + 1: in a rectangle 40 high from y = 0 the centre
        // is 19, so an 18 px icon starts at 19 - 9 + 1 = 11 and leaves 11 px above and below.
        p->drawPixmap(QRect(x, rect.center().y() - iconSize / 2 + 1, iconSize, iconSize), pixmap);
        x += iconWidth + gap;
    }
    if (!text.isEmpty()) {
        p->save();
        p->setFont(font);
        p->setPen(color);
        // QRect::right() is the last pixel inside, so the + 1 gives the full width that remains:
        // for a rectangle from 0 to 99 and x = 20 that is 99 - 20 + 1 = 80.
        const QRect textRect(x, rect.y(), rect.right() - x + 1, rect.height());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic,
                    elideToFit(fm, text, textRect.width(), Qt::TextShowMnemonic));
        p->restore();
    }
}

// The order matters: the state layer tints the container beneath it, and the outline comes last so
// that neither fill covers it.
void drawSurface(QPainter* p, const QRectF& r, double radius, const ButtonColors& c)
{
    fillRounded(p, r, radius, c.container);
    fillRounded(p, r, radius, c.stateLayer);
    strokeRounded(p, r, radius, c.outline, 1);
}

// The tick's three points are fractions of the box, so it scales with it: in an 18 px box at the
// origin it runs from (4.68, 9.36) down to (7.74, 12.24) and up to (13.32, 6.48).
void drawCheckMark(QPainter* p, const QRectF& box, const QColor& color, double width = 2)
{
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.68);
    path.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.36);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    p->drawPath(path);
    p->restore();
}

// Scroll bars without arrow buttons: the groove is the whole bar and the thumb's length follows the page.
QRect scrollBarRect(const QStyleOptionSlider& s, QStyle::SubControl sc)
{
    const bool horizontal = s.orientation == Qt::Horizontal;
    const int length = horizontal ? s.rect.width() : s.rect.height();
    // Taken in 64 bits, since the difference of two ints, such as a large maximum and a negative
    // minimum, can exceed an int.
    const qint64 range = qint64(s.maximum) - s.minimum;
    int thumb = length;
    if (range > 0) {
        // The thumb is to the bar as the page is to the whole content: a 200 px bar with range 300
        // and page 100 gets 200 * 100 / 400 = 50 px. With range 9900 the result is 2 px, which the
        // clamp below raises to 32.
        thumb = static_cast<int>(qint64(length) * s.pageStep / (range + s.pageStep));
        // The lower bound shrinks with the bar because std::clamp needs its low bound not above
        // its high one; a 20 px bar gets a 20 px thumb.
        thumb = std::clamp(thumb, std::min(kScrollBarThumbMin, length), length);
    }
    // The thumb's start can travel only over the length it does not fill. In the 200 px bar with a
    // 50 px thumb, position 150 of 300 starts it at 75, so the page areas are 0 to 75 and 125 to
    // 200 and the three parts cover the groove without a gap or an overlap.
    const int start =
        QStyle::sliderPositionFromValue(s.minimum, s.maximum, s.sliderPosition, length - thumb, s.upsideDown);
    const auto along = [&s, horizontal](int from, int size) {
        return horizontal ? QRect(s.rect.x() + from, s.rect.y(), size, s.rect.height())
                          : QRect(s.rect.x(), s.rect.y() + from, s.rect.width(), size);
    };
    switch (sc) {
    case QStyle::SC_ScrollBarGroove:
        return s.rect;
    case QStyle::SC_ScrollBarSlider:
        return along(start, thumb);
    case QStyle::SC_ScrollBarSubPage:
        return along(0, start);
    case QStyle::SC_ScrollBarAddPage:
        return along(start + thumb, length - start - thumb);
    default:
        // The arrow buttons get an empty rectangle and so have no area that a click could hit.
        return {};
    }
}

// The handle's travel is the slider's length less the handle, so it stays inside at both ends: 220
// px leaves 200, and value 50 of 0 to 100 puts the handle at 100 with its centre at 110, the
// middle. A slider shorter than its handle has a travel of 0.
QRect sliderHandleRect(const QStyleOptionSlider& s)
{
    const bool horizontal = s.orientation == Qt::Horizontal;
    const int span = (horizontal ? s.rect.width() : s.rect.height()) - kSliderHandle;
    const int pos =
        QStyle::sliderPositionFromValue(s.minimum, s.maximum, s.sliderPosition, std::max(0, span), s.upsideDown);
    if (horizontal) {
        return {s.rect.x() + pos, s.rect.center().y() - kSliderHandle / 2 + 1, kSliderHandle, kSliderHandle};
    }
    return {s.rect.center().x() - kSliderHandle / 2 + 1, s.rect.y() + pos, kSliderHandle, kSliderHandle};
}

} // namespace

ControlState controlState(const QStyleOption& option)
{
    ControlState s;
    s.enabled = option.state & QStyle::State_Enabled;
    s.hovered = option.state & QStyle::State_MouseOver;
    s.pressed = option.state & QStyle::State_Sunken;
    // Focus counts only when it also came by keyboard, so a mouse click does not leave a focus
    // ring behind. Line edits override this in drawPrimitive().
    s.focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
    s.checked = option.state & QStyle::State_On;
    return s;
}

// Starts from controlState() and, for a busy button, overrides everything except the checked flag,
// so a toggle keeps its on or off look while it waits.
ControlState buttonState(const QStyleOption& option, const QWidget* widget)
{
    ControlState s = controlState(option);
    if (isButtonBusy(qobject_cast<const QAbstractButton*>(widget))) {
        s.enabled = true;
        s.hovered = s.pressed = s.focused = false;
    }
    return s;
}

ButtonKind buttonKindOf(const QWidget* widget)
{
    if (!widget) {
        return ButtonKind::filled;
    }
    const QVariant kind = widget->property(kButtonKindProperty);
    // Validity has to be tested, not the number: toInt() gives 0 both for a property that was
    // never set and for a kind stored as 0.
    if (kind.isValid()) {
        return static_cast<ButtonKind>(kind.toInt());
    }
    const auto* button = qobject_cast<const QPushButton*>(widget);
    return button && button->isFlat() ? ButtonKind::text : ButtonKind::filled;
}

ButtonTone buttonToneOf(const QWidget* widget)
{
    // A missing property converts to 0, so the default depends on ButtonTone::normal being the
    // enumerator with value 0.
    return widget ? static_cast<ButtonTone>(widget->property(kButtonToneProperty).toInt()) : ButtonTone::normal;
}

void setButtonTone(QWidget* button, ButtonTone tone)
{
    button->setProperty(kButtonToneProperty, static_cast<int>(tone));
    // Changing a dynamic property does not repaint a widget by itself, so the new tone would
    // otherwise wait for the next paint.
    button->update();
}

// QProxyStyle takes ownership of the Fusion style and passes on to it the calls this class does
// not answer.
MaterialStyle::MaterialStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void MaterialStyle::install()
{
    // The application takes ownership of the style. It goes in before the palette because a change
    // of style can reset the application's palette. Tooltips keep a palette and font of their own,
    // so they are set separately below.
    QApplication::setStyle(new MaterialStyle);
    const Theme& theme = Theme::app();
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.font(TextRole::bodyMedium));
    QToolTip::setPalette(theme.palette());
    QToolTip::setFont(theme.font(TextRole::bodySmall));
}

void MaterialStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget)
        || qobject_cast<QScrollBar*>(widget)) {
        // With WA_Hover Qt repaints the widget when the pointer enters or leaves; without it the
        // hovered colours could appear late or linger.
        widget->setAttribute(Qt::WA_Hover, true);
    }
}

void MaterialStyle::unpolish(QWidget* widget) { QProxyStyle::unpolish(widget); }

void MaterialStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                                  const QWidget* widget) const
{
    const Theme& t = themeOf(widget);
    switch (element) {
    case PE_FrameFocusRect:
        return; // the state layer shows focus
    case PE_IndicatorCheckBox: {
        ControlState st = controlState(*option);
        const bool partial = option->state & State_NoChange;
        // A partly checked box takes the checked colours and filled disc; only the mark differs, a
        // dash in place of the tick.
        st.checked = st.checked || partial;
        const SelectionColors c = checkBoxColors(t, st);
        const QPointF centre = QRectF(option->rect).center();
        fillCircle(p, centre, kTarget, c.stateLayer);
        // The visible box is 18 px in the middle of the 40 px indicator that pixelMetric()
        // reports; the rest is room for the state layer.
        const QRectF box(centre.x() - 9, centre.y() - 9, 18, 18);
        if (st.checked) {
            fillCircle(p, centre, 18, c.fill);
            if (partial) {
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(QPen(c.mark, 2, Qt::SolidLine, Qt::RoundCap));
                // The line is 8 px long, from 5 px inside one edge to 5 px inside the other, and
                // its round caps add 1 px at each end.
                p->drawLine(QPointF(box.left() + 5, centre.y()), QPointF(box.right() - 5, centre.y()));
                p->restore();
            } else {
                drawCheckMark(p, box, c.mark);
            }
        } else {
            // The empty box keeps a faint mark: round as it is, it must not read as a radio button.
            strokeRounded(p, box, 9, c.ring, 2);
            QColor hint = c.ring;
            // Scaling the ring's own alpha, not setting a fixed one, keeps the hint fainter than a
            // ring that is already translucent: 0.5 becomes 0.3.
            hint.setAlphaF(hint.alphaF() * 0.6);
            drawCheckMark(p, box.adjusted(1, 1, -1, -1), hint, 1.5);
        }
        return;
    }
    case PE_IndicatorRadioButton: {
        const ControlState st = controlState(*option);
        const SelectionColors c = radioColors(t, st);
        const QPointF centre = QRectF(option->rect).center();
        fillCircle(p, centre, kTarget, c.stateLayer);
        strokeRounded(p, QRectF(centre.x() - 10, centre.y() - 10, 20, 20), 10, c.ring, 2);
        // The dot is painted without a test of st.checked, so whether it shows rests on the fill
        // colour that radioColors() returns for the state.
        fillCircle(p, centre, 10, c.fill);
        return;
    }
    case PE_PanelTipLabel: {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The radius has to match the one styleHint() uses for the tip's mask, or the window's cut
        // corners and the painted ones would differ.
        shape.addRoundedRect(QRectF(option->rect), kTipRadius, kTipRadius);
        p->fillPath(shape, t.inverseSurface());
        p->restore();
        return;
    }
    case PE_PanelLineEdit:
    case PE_FrameLineEdit: {
        if (isBareLineEdit(widget)) {
            return;
        }
        ControlState st = controlState(*option);
        // A text field shows focus however it came, by mouse too, since the outline tells where
        // typing goes; this replaces the keyboard-only rule of controlState().
        st.focused = option->state & State_HasFocus;
        const TextFieldColors c = textFieldColors(t, st, false);
        strokeRounded(p, option->rect, 4, c.outline, c.outlineWidth);
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, p, widget);
    }
}

void MaterialStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                                const QWidget* widget) const
{
    const Theme& t = themeOf(widget);
    switch (element) {
    // The surface, focus ring and label are all painted here in one pass, so the base style's
    // separate bevel and label steps are not reached for a push button.
    case CE_PushButton: {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!b) {
            break;
        }
        const ButtonKind kind = buttonKindOf(widget);
        const ControlState st = buttonState(*option, widget);
        const ButtonColors c = buttonColors(kind, t, st, buttonToneOf(widget));
        const QRectF r = option->rect;
        // Half the shorter side gives fully round ends: a button of 98 by 40 gets a radius of 20.
        // The FAB keeps its fixed 16.
        const double radius = kind == ButtonKind::fab ? kFabRadius : std::min(r.height(), r.width()) / 2;
        drawSurface(p, r, radius, c);
        if (st.focused) {
            drawFocusRing(p, r, radius, t.primary(), c.container, c.content);
        }
        const int iconSize = kind == ButtonKind::fab ? kIconSize : kButtonIconSize;
        drawButtonLabel(p, option->rect, b->icon, iconSize, b->text, t.font(TextRole::labelLarge), c.content, widget);
        return;
    }
    case CE_ProgressBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (!bar) {
            break;
        }
        const ProgressColors c = progressColors(t);
        const bool horizontal = bar->state & State_Horizontal;
        QRectF track = option->rect;
        if (horizontal) {
            // The bar is a 4 px band centred across the option's rectangle, however thick the
            // layout makes that.
            track = QRectF(track.x(), track.center().y() - kTrack / 2.0, track.width(), kTrack);
        } else {
            track = QRectF(track.center().x() - kTrack / 2.0, track.y(), kTrack, track.height());
        }
        fillRounded(p, track, kTrack / 2.0, c.track);
        // With range 200 and progress 50 the share is 0.25, or 75 px of a 300 px track.
        // QProgressBar reports a value below the minimum after a reset, which the clamp turns into
        // an empty bar.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // A busy bar (no range) shows a fixed segment; the animated form is LinearProgress.
        const double share = range > 0 ? std::clamp(double(bar->progress - bar->minimum) / range, 0.0, 1.0) : 0.3;
        QRectF done = track;
        if (horizontal) {
            done.setWidth(track.width() * share);
            if (bar->invertedAppearance) {
                // moveRight() keeps the width and slides the filled part to the far end, so an
                // inverted bar fills from the right.
                done.moveRight(track.right());
            }
        } else {
            done.setHeight(track.height() * share);
            // Heights grow downwards from the top, so a vertical bar that is not inverted has its
            // filled part moved to the bottom and fills upwards.
            if (!bar->invertedAppearance) {
                done.moveBottom(track.bottom());
            }
        }
        fillRounded(p, done, kTrack / 2.0, option->state & State_Enabled ? c.indicator : t.outlineVariant());
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, p, widget);
}

void MaterialStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                                       const QWidget* widget) const
{
    const Theme& t = themeOf(widget);
    switch (control) {
    case CC_ToolButton: {
        const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (!tb) {
            break;
        }
        ControlState st = buttonState(*option, widget);
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        // The style option tells whether the button is on but not whether it can be toggled, so
        // that is asked of the widget; without a widget it counts as not checkable.
        st.checkable = button && button->isCheckable();
        const QVariant kindValue = widget ? widget->property(kIconButtonKindProperty) : QVariant();
        const auto kind =
            kindValue.isValid() ? static_cast<IconButtonKind>(kindValue.toInt()) : IconButtonKind::standard;
        const ButtonColors c = iconButtonColors(kind, t, st);
        const QRectF r = option->rect;
        drawSurface(p, r, std::min(r.width(), r.height()) / 2, c);
        if (st.focused) {
            drawFocusRing(p, r, std::min(r.width(), r.height()) / 2, t.primary(), c.container, c.content);
        }
        const bool iconOnly = tb->toolButtonStyle == Qt::ToolButtonIconOnly || tb->text.isEmpty();
        // The icon is drawn square, at the smallest of its width, its height and the button's
        // height: 32 by 24 in a 40 px button gives 24. A size of zero or less, as from an unset
        // QSize, falls back to kIconSize.
        const int iconSize = std::min({tb->iconSize.width(), tb->iconSize.height(), int(r.height())});
        drawButtonLabel(p, option->rect, tb->icon, iconSize > 0 ? iconSize : kIconSize, iconOnly ? QString() : tb->text,
                        t.font(TextRole::labelLarge), c.content, widget);
        return;
    }
    case CC_Slider: {
        const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!s) {
            break;
        }
        ControlState st = controlState(*option);
        // Pressing counts only on the handle, so a press on another part of the slider does not
        // light the handle's state layer.
        st.pressed = (s->state & State_Sunken) && (s->activeSubControls & SC_SliderHandle);
        st.focused = (s->state & State_HasFocus) && (s->state & State_KeyboardFocusChange);
        const SliderColors c = sliderColors(t, st);
        const QRect handle = sliderHandleRect(*s);
        const QPointF centre = QRectF(handle).center();
        const bool horizontal = s->orientation == Qt::Horizontal;
        // The track starts and ends half a handle inside, where the handle's centre stops: on a
        // 220 px slider both run from 10 to 210, so at the minimum the active part has no length.
        const double inset = kSliderHandle / 2.0;
        if (horizontal) {
            const QRectF track(s->rect.x() + inset, centre.y() - kTrack / 2.0, s->rect.width() - 2 * inset, kTrack);
            // An upside-down horizontal slider has its minimum on the right, so the active part
            // lies between the handle and the right end.
            const bool fromRight = s->upsideDown;
            QRectF active = track, inactive = track;
            if (!fromRight) {
                active.setRight(centre.x());
                inactive.setLeft(centre.x());
            } else {
                active.setLeft(centre.x());
                inactive.setRight(centre.x());
            }
            fillRounded(p, inactive, kTrack / 2.0, c.inactiveTrack);
            fillRounded(p, active, kTrack / 2.0, c.activeTrack);
        } else {
            const QRectF track(centre.x() - kTrack / 2.0, s->rect.y() + inset, kTrack, s->rect.height() - 2 * inset);
            QRectF active = track, inactive = track;
            // Vertical sliders grow upwards unless upside down.
            if (!s->upsideDown) {
                active.setTop(centre.y());
                inactive.setBottom(centre.y());
            } else {
                active.setBottom(centre.y());
                inactive.setTop(centre.y());
            }
            fillRounded(p, inactive, kTrack / 2.0, c.inactiveTrack);
            fillRounded(p, active, kTrack / 2.0, c.activeTrack);
        }
        fillCircle(p, centre, kTarget, c.stateLayer);
        // Painted last, so the handle covers the point where the two track parts meet and lies on
        // top of its own state layer.
        fillCircle(p, centre, kSliderHandle, c.handle);
        return;
    }
    case CC_ScrollBar: {
        const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!s) {
            break;
        }
        // A thin rounded thumb on no track; nothing while there is nothing to scroll.
        if (s->maximum <= s->minimum) {
            return;
        }
        // The thumb darkens only when the pointer is on the thumb itself, not elsewhere on the
        // bar.
        const bool active =
            (s->activeSubControls & SC_ScrollBarSlider) && (s->state & (State_Sunken | State_MouseOver));
        QColor thumb = t.onSurfaceVariant();
        thumb.setAlphaF(active ? 0.6 : 0.35);
        // The inset is for painting only: a 10 px bar shows a 6 px thumb with a radius of 3, while
        // subControlRect() still reports the full thickness for the pointer to catch.
        const QRectF bar = QRectF(scrollBarRect(*s, SC_ScrollBarSlider)).adjusted(2, 2, -2, -2);
        fillRounded(p, bar, std::min(bar.width(), bar.height()) / 2, thumb);
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, p, widget);
}

// Qt hit-tests and drags by these rectangles, so they come from the same functions that place the
// painted thumb and handle.
QRect MaterialStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                                    const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        if (const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            return scrollBarRect(*s, sc);
        }
    }
    if (control == CC_Slider) {
        if (const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            if (sc == SC_SliderHandle) {
                return sliderHandleRect(*s);
            }
            if (sc == SC_SliderGroove) {
                // The groove is the whole slider, not the 4 px track: it gives an easy click area,
                // and QSlider turns pixels into values from the groove's ends and the handle's
                // length, which matches the travel in sliderHandleRect().
                return s->rect;
            }
        }
    }
    return QProxyStyle::subControlRect(control, option, sc, widget);
}

QRect MaterialStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    switch (element) {
    case SE_PushButtonFocusRect:
    case SE_CheckBoxFocusRect:
    case SE_RadioButtonFocusRect:
        return {}; // no dotted focus frames
    default:
        return QProxyStyle::subElementRect(element, option, widget);
    }
}

QSize MaterialStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const
{
    switch (type) {
    case CT_PushButton:
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // The size passed in is ignored, as Qt worked it out from the widget's own font and
            // not the theme's label font.
            return pushButtonSize(*b, widget);
        }
        break;
    case CT_ToolButton:
        if (const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            if (tb->toolButtonStyle == Qt::ToolButtonIconOnly || tb->text.isEmpty()) {
                return {kTarget, kTarget};
            }
            const QFontMetrics fm(themeOf(widget).font(TextRole::labelLarge));
            // Room for the icon and its gap is counted whether or not the button has an icon: 50
            // px of text gives 12 + 24 + 8 + 50 + 16 = 110.
            return {12 + kIconSize + 8 + fm.horizontalAdvance(tb->text) + 16, kTarget};
        }
        break;
    case CT_ProgressBar:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
            // Only the thickness is fixed, at the track's 4 px; the length stays as asked.
            return bar->state & State_Horizontal ? QSize(size.width(), kTrack) : QSize(kTrack, size.height());
        }
        break;
    case CT_LineEdit:
        if (isBareLineEdit(widget)) {
            return size;
        }
        return {size.width() + 16, std::max(size.height(), kButtonHeight)};
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int MaterialStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        // Larger than the marks that are drawn, so the 40 px state layer fits inside the
        // indicator's own rectangle and is not clipped.
        return kTarget;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 4;
    case PM_SliderThickness:
        return kTarget;
    case PM_SliderLength:
    case PM_SliderControlThickness:
        // Has to equal the handle length in sliderHandleRect(): QSlider uses this metric to turn a
        // drag into a value, and a different number would let the handle drift from the pointer.
        return kSliderHandle;
    case PM_ToolTipLabelFrameWidth:
        return 4;
    case PM_ScrollBarExtent:
        return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
        return kScrollBarThumbMin;
    case PM_ButtonIconSize:
        return kButtonIconSize;
    case PM_ToolBarIconSize:
    case PM_SmallIconSize:
        return kIconSize;
    case PM_DefaultFrameWidth:
        // Only line edits get these widths; other framed widgets keep the base style's value.
        if (qobject_cast<const QLineEdit*>(widget)) {
            return isBareLineEdit(widget) ? 0 : 4;
        }
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int MaterialStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ToolTipLabel_Opacity:
        return 255;
    case SH_ToolTip_Mask:
        // The tip is a window of its own: its rounded corners are cut out rather than painted over a backdrop.
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData); mask && option) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(option->rect), kTipRadius, kTipRadius);
            // A region is made of whole pixels, so the curve is flattened to integer points.
            // Returning 1 tells the caller that the mask was filled in; 0 leaves the tip
            // rectangular.
            mask->region = QRegion(shape.toFillPolygon().toPolygon());
            return 1;
        }
        return 0;
    case SH_DialogButtonBox_ButtonsHaveIcons:
    case SH_UnderlineShortcut:
        return 0;
    case SH_Slider_AbsoluteSetButtons:
        // A left click on the groove moves the handle straight to the pointer; the page-step hint
        // below names no button, so no click moves it by pages.
        return Qt::LeftButton;
    case SH_Slider_PageSetButtons:
        return Qt::NoButton;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

} // namespace korvel::ui
