/*
 * Draws the two-segment mode strip and turns clicks and keys into mode changes. Input ends in
 * activate(), which calls the controller; the strip does not move its own thumb in answer to a
 * tap. When the controller emits changed(), refresh() starts the slide towards the new side and
 * turns input on or off. The animation writes _thumb on each step, and paintEvent() draws from
 * _thumb, the hovered, pressed and focused segments and the controller's current mode.
 */
#include "pages/dashboard/mode_switch.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/mode_controller.h"
#include "pages/screen/readable_colour.h"
#include "ui/color_ext.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace korvel::dashboard {

namespace {
} // namespace

ModeToggleStrip::ModeToggleStrip(ModeController* controller, bool wide, QWidget* parent)
    : QWidget(parent), _controller(controller), _wide(wide), _slide(new QVariantAnimation(this))
{
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, move events arrive only while a button is held, and hovering would not
    // show.
    setMouseTracking(true);
    _slide->setDuration(kSlideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _thumb = v.toDouble();
        update();
    });
    // Set before the first refresh(), which then finds the thumb already at its target and starts
    // no slide.
    _thumb = controller->thumbAtStart() ? 0.0 : 1.0;
    connect(controller, &ModeController::changed, this, &ModeToggleStrip::refresh);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

void ModeToggleStrip::setWide(bool wide)
{
    _wide = wide;
    update();
}

void ModeToggleStrip::refresh()
{
    const double target = _controller->thumbAtStart() ? 0.0 : 1.0;
    // While a slide runs, its end value is compared rather than the thumb's place, so an unrelated
    // changed() does not restart it. With the thumb at 0.4 on its way to 1, another refresh for 1
    // does nothing, whereas a switch back to 0 slides from 0.4.
    const double end = _slide->state() == QAbstractAnimation::Running ? _slide->endValue().toDouble() : _thumb;
    if (end != target) {
        _slide->stop();
        _slide->setStartValue(_thumb);
        _slide->setEndValue(target);
        _slide->start();
    }
    setFocusPolicy(_controller->usable() ? Qt::StrongFocus : Qt::NoFocus);
    // With this attribute set, mouse events are delivered as if the strip were not there, so it
    // takes neither mouse nor focus until the controller is usable.
    setAttribute(Qt::WA_TransparentForMouseEvents, !_controller->usable());
    update();
}

int ModeToggleStrip::segmentAt(const QPointF& pos) const
{
    // At a width of 280, x = 139 gives 0 and x = 140 gives 1; points outside give -1, which
    // activate() ignores.
    if (!rect().contains(pos.toPoint())) {
        return -1;
    }
    return pos.x() < width() / 2.0 ? 0 : 1;
}

void ModeToggleStrip::activate(int segment)
{
    if (segment == 0) {
        _controller->onRuleTap();
    } else if (segment == 1) {
        _controller->onGlobalTap();
    }
}

void ModeToggleStrip::mousePressEvent(QMouseEvent* event)
{
    // A button other than the left one records -1, so its release activates nothing.
    _pressed = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
    update();
}

void ModeToggleStrip::mouseReleaseEvent(QMouseEvent* event)
{
    const int segment = segmentAt(event->position());
    // Press and release must fall in the same segment, so dragging away cancels. The test for >= 0
    // stops -1 from matching -1.
    const bool hit = segment >= 0 && segment == _pressed;
    _pressed = -1;
    update();
    if (hit) {
        activate(segment);
    }
}

void ModeToggleStrip::mouseMoveEvent(QMouseEvent* event)
{
    const int segment = segmentAt(event->position());
    if (segment != _hovered) {
        _hovered = segment;
        update();
    }
}

void ModeToggleStrip::leaveEvent(QEvent*)
{
    _hovered = -1;
    _pressed = -1;
    update();
}

void ModeToggleStrip::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // Arrows move only the focus ring, mirrored for right-to-left layouts; the mode changes on
        // Return, Enter or Space.
        _focusSegment = layoutDirection() == Qt::RightToLeft ? 1 : 0;
        update();
        return;
    case Qt::Key_Right:
        _focusSegment = layoutDirection() == Qt::RightToLeft ? 0 : 1;
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(_focusSegment);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ModeToggleStrip::focusInEvent(QFocusEvent* event)
{
    _focusSegment = _controller->globalSelected() ? 1 : 0;
    update();
    QWidget::focusInEvent(event);
}

void ModeToggleStrip::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

ModeStripColours modeStripColours(const ui::Theme& theme)
{
    const bool dark = theme.isDark();
    const QColor track = ui::color_ext::scaleAlpha(theme.surfaceContainerHighest(), dark ? 0.7 : 0.55);
    // The other segment is an action too: quieter than the chosen one, never faded below reading.
    if (dark) {
        // A dark block, lit by the accent's own light tone in its label and edge: the block's pale ink alone left it
        // reading as one more muted container.
        const screen::ToneBlock block = screen::primaryBlock(theme);
        // The values fill the struct by position: track, thumb, chosen, other. All are QColor, so
        // a swap would still compile.
        return {track, block.fill, screen::readableOn(theme.primary(), block.fill), theme.onSurfaceVariant()};
    }
    return {track, theme.surfaceContainerLowest(), theme.primary(), theme.onSurfaceVariant()};
}

void ModeToggleStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const bool dark = theme.isDark();
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ui::color_ext::scaleAlpha(theme.outlineVariant(), dark ? 0.5 : 0.6), 1));
    const ModeStripColours colours = modeStripColours(theme);
    p.setBrush(colours.track);
    p.drawRoundedRect(track, 12, 12);

    const QRectF inner = QRectF(rect()).adjusted(3, 3, -3, -3);
    const double half = inner.width() / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double position = rtl ? 1 - _thumb : _thumb;
    // At 280 px wide, inner is 274 and half is 137, so the thumb's left edge runs from 3 to 140.
    const QRectF thumb(inner.left() + position * half, inner.top(), half, inner.height());
    p.setPen(QPen(ui::color_ext::scaleAlpha(theme.primary(), dark ? 0.85 : 0.22), dark ? 1.5 : 1));
    p.setBrush(colours.thumb);
    p.drawRoundedRect(thumb, 9, 9);

    const double scale = _wide ? 1.0 : 0.95;
    QFont font = theme.font(ui::TextRole::labelLarge);
    // The clamp works on the size before text scaling: the narrow form gives 13 * 0.95 = 12.35,
    // cut to 12 px at a scale of 1, and a larger text scale may go past 14.
    font.setPixelSize(static_cast<int>(std::clamp(13 * scale, 11.0, 14.0) * theme.textScale()));
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF m(font);
    p.setFont(font);
    const auto& l10n = l10n::currentAppLocalizations();
    struct Segment {
        QString icon;
        QString label;
        bool selected;
    };
    const Segment segments[2] = {{QStringLiteral("auto_awesome"), l10n.rule(), _controller->ruleSelected()},
                                 {QStringLiteral("public"), l10n.global(), _controller->globalSelected()}};
    for (int i = 0; i < 2; ++i) {
        const int visual = rtl ? 1 - i : i;
        const QRectF area(inner.left() + visual * half, inner.top(), half, inner.height());
        if (_pressed == i || _hovered == i) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::color_ext::scaleAlpha(theme.primary(), _pressed == i ? 0.12 : 0.06));
            p.drawRoundedRect(area, 9, 9);
        }
        if (hasFocus() && _focusSegment == i) {
            p.setPen(QPen(theme.primary(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(area.adjusted(1, 1, -1, -1), 8, 8);
        }
        // In direct mode neither segment is selected, so both take the quieter colour although the
        // thumb rests on the global side.
        const QColor colour = segments[i].selected ? colours.chosen : colours.other;
        const int icon = 16;
        // The label gets what the icon, the gap and a 12 px margin leave: 137 - 16 - 5 - 12 = 104.
        // The extra pixel below keeps a label that just fits from being elided.
        const double textWidth = std::min(m.horizontalAdvance(segments[i].label), area.width() - icon - 5 - 12);
        const QString text = m.elidedText(segments[i].label, Qt::ElideRight, textWidth + 1);
        const double total = icon + 5 + textWidth;
        double x = area.center().x() - total / 2;
        p.drawPixmap(QPointF(x, area.center().y() - icon / 2.0),
                     assets::iconPixmap(segments[i].icon, colour, icon, devicePixelRatioF()));
        x += icon + 5;
        p.setPen(colour);
        p.drawText(QRectF(x, area.top(), textWidth + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

} // namespace korvel::dashboard
