/*
 * Paints a button entirely from the three colours it was given, while text, icon and interaction
 * state still come from the base button. The order matters: container, state layer, outline, then
 * icon and label on top.
 */
#include "pages/home/tone_button.h"

#include "ui/control_colors.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include <algorithm>

namespace korvel::home {
namespace {

constexpr int kIconSize = 18;
constexpr int kIconGap = 8;
constexpr int kSidePadding = 16;

} // namespace

ToneButton::ToneButton(ui::ButtonKind kind, const QIcon& icon, const QString& text, ToneColors colors, QWidget* parent)
    : ui::Button(kind, icon, text, parent), _colors(std::move(colors))
{
}

void ToneButton::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    ui::ControlState state;
    state.enabled = option.state & QStyle::State_Enabled;
    state.hovered = option.state & QStyle::State_MouseOver;
    state.pressed = option.state & QStyle::State_Sunken;
    // Focus is shown only when it came from the keyboard, so a mouse click leaves no focus layer
    // behind.
    state.focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
    const ui::Theme& theme = ui::Theme::of(this);
    QColor content = _colors.content;
    QColor container = _colors.container;
    QColor outline = _colors.outline;
    if (!state.enabled) {
        content = theme.color(ui::ColorRole::onSurface);
        content.setAlphaF(0.38);
        // A transparent container or outline stays transparent when disabled; otherwise a button
        // without a box would gain one.
        if (container.alpha() > 0) {
            container = theme.color(ui::ColorRole::onSurface);
            container.setAlphaF(0.12);
        }
        if (outline.alpha() > 0) {
            outline = theme.color(ui::ColorRole::onSurface);
            outline.setAlphaF(0.12);
        }
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the shorter side gives round ends: a 100 by 40 button has a 99 by 39 box and a radius
    // of 19.5.
    const double radius = std::min(box.height(), box.width()) / 2;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, container);
    painter.fillPath(shape, ui::stateLayer(content, state));
    if (outline.alpha() > 0) {
        painter.setPen(QPen(outline, 1));
        painter.drawPath(shape);
    }

    const QFont font = theme.font(ui::TextRole::labelLarge);
    const QFontMetrics metrics(font);
    const bool hasIcon = !icon().isNull();
    // At a width of 120 with an icon, 120 - 32 - 26 leaves 62 for the label; a longer one is
    // elided.
    const int room = width() - 2 * kSidePadding - (hasIcon ? kIconSize + kIconGap : 0);
    const QString label = metrics.elidedText(text(), Qt::ElideRight, std::max(0, room));
    const int total = (hasIcon ? kIconSize + kIconGap : 0) + metrics.horizontalAdvance(label);
    // Icon and label are centred as one group, measured after eliding.
    int x = (width() - total) / 2;
    if (hasIcon) {
        icon().paint(&painter, QRect(x, (height() - kIconSize) / 2, kIconSize, kIconSize), Qt::AlignCenter,
                     state.enabled ? QIcon::Normal : QIcon::Disabled);
        x += kIconSize + kIconGap;
    }
    painter.setFont(font);
    painter.setPen(content);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace korvel::home
