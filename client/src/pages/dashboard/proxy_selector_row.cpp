#include "pages/dashboard/proxy_selector_row.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/card_surface.h"
#include "pages/dashboard/proxy_selector.h"
#include "pages/screen/readable_colour.h"
#include "ui/color_ext.h"
#include "ui/theme.h"

#include <QPainter>

namespace korvel::dashboard {

namespace {
constexpr double kChipTint = 0.14;
constexpr double kHoverLayer = 0.05;

QColor toneColour(DelayTone tone)
{
    switch (tone) {
    case DelayTone::good:
        return QColor(0x2E, 0x9D, 0x4E);
    case DelayTone::fair:
        return QColor(0xE6, 0x8A, 0x00);
    case DelayTone::poor:
        return QColor(0xD3, 0x2F, 0x2F);
    case DelayTone::none:
        break;
    }
    return {};
}

double rowTint(const ui::Theme& theme) { return theme.isDark() ? 0.1 : 0.06; }
} // namespace

QColor delayToneInk(DelayTone tone, const ui::Theme& theme, const QColor& accent)
{
    if (tone == DelayTone::none) {
        return {};
    }
    // On the row's tint of the accent over the floating card with the pointer's layer on it (the ink then reads
    // without it too), under the chip's own tint.
    const QColor tinted = ui::color_ext::blend(floatingCardSurface(theme), accent, rowTint(theme));
    const QColor row = ui::color_ext::blend(tinted, accent, kHoverLayer);
    return screen::readableOnTint(toneColour(tone), row, kChipTint);
}

ProxySelectorRow::ProxySelectorRow(ProxySelectorController* controller, QWidget* parent)
    : QAbstractButton(parent), _controller(controller)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, controller, &ProxySelectorController::activate);
    connect(controller, &ProxySelectorController::changed, this, &ProxySelectorRow::refresh);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, &ProxySelectorRow::refresh);
    refresh();
}

void ProxySelectorRow::setCompact(bool compact)
{
    if (compact != _compact) {
        _compact = compact;
        updateGeometry();
        update();
    }
}

void ProxySelectorRow::setAccent(const QColor& accent)
{
    _accent = accent;
    update();
}

void ProxySelectorRow::refresh()
{
    setAccessibleName(l10n::currentAppLocalizations().nodeSelection() + QStringLiteral(": ") + _controller->text());
    update();
}

QSize ProxySelectorRow::sizeHint() const { return {320, _compact ? 52 : 58}; }
QSize ProxySelectorRow::minimumSizeHint() const { return {120, _compact ? 52 : 58}; }

void ProxySelectorRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const bool available = _controller->available();
    const QColor accent = _accent.isValid() ? _accent : theme.primary();
    const QColor ink = available ? accent : theme.onSurfaceVariant();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);

    p.setPen(QPen(available ? ui::color_ext::scaleAlpha(accent, 0.35)
                            : ui::color_ext::scaleAlpha(theme.outlineVariant(), 0.6),
                  1));
    p.setBrush(available ? ui::color_ext::scaleAlpha(accent, rowTint(theme))
                         : ui::color_ext::scaleAlpha(theme.surfaceContainerHighest(), 0.4));
    p.drawRoundedRect(frame, 14, 14);
    if (isDown() || underMouse() || hasFocus()) {
        p.setPen(hasFocus() ? QPen(accent, 1.5) : Qt::NoPen);
        p.setBrush(ui::color_ext::scaleAlpha(accent, isDown() ? 0.12 : kHoverLayer));
        p.drawRoundedRect(frame, 14, 14);
    }

    const double badge = _compact ? 30 : 34;
    double x = frame.left() + 10;
    const double cy = frame.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(available ? ui::color_ext::scaleAlpha(accent, 0.16)
                         : ui::color_ext::scaleAlpha(theme.onSurfaceVariant(), 0.12));
    p.drawEllipse(QPointF(x + badge / 2, cy), badge / 2, badge / 2);
    const int globe = _compact ? 16 : 18;
    p.drawPixmap(QPointF(x + (badge - globe) / 2, cy - globe / 2.0),
                 assets::iconPixmap(QStringLiteral("language"), ink, globe, devicePixelRatioF()));
    x += badge + 10;

    // From the right: the arrow, then the delay chip.
    const double arrowBox = _compact ? 22 : 26;
    double right = frame.right() - 10;
    if (available) {
        p.setBrush(ui::color_ext::scaleAlpha(accent, 0.14));
        p.drawEllipse(QPointF(right - arrowBox / 2, cy), arrowBox / 2, arrowBox / 2);
    }
    const int arrow = _compact ? 16 : 18;
    p.drawPixmap(QPointF(right - arrowBox / 2 - arrow / 2.0, cy - arrow / 2.0),
                 assets::iconPixmap(QStringLiteral("chevron_right"), ink, arrow, devicePixelRatioF()));
    right -= arrowBox + 8;

    const DelayTone tone = _controller->tone();
    if (tone != DelayTone::none) {
        QFont chipFont = theme.font(ui::TextRole::labelSmall);
        chipFont.setWeight(QFont::DemiBold);
        const QFontMetricsF m(chipFont);
        const QString text = QString::number(*_controller->delay()) + QStringLiteral("ms");
        const double w = m.horizontalAdvance(text) + 14;
        const QRectF chip(right - w, cy - 11, w, 22);
        const QColor colour = delayToneInk(tone, theme, accent);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::color_ext::scaleAlpha(colour, kChipTint));
        p.drawRoundedRect(chip, 11, 11);
        p.setFont(chipFont);
        p.setPen(colour);
        p.drawText(chip, Qt::AlignCenter, text);
        right -= w + 8;
    }

    const double textWidth = std::max(0.0, right - x);
    QFont caption = theme.font(_compact ? ui::TextRole::labelSmall : ui::TextRole::labelMedium);
    QFont name = theme.font(_compact ? ui::TextRole::titleSmall : ui::TextRole::titleMedium);
    const QFontMetricsF cm(caption);
    const QFontMetricsF nm(name);
    const double block = cm.height() + 2 + nm.height();
    double y = cy - block / 2;
    p.setFont(caption);
    p.setPen(theme.onSurfaceVariant());
    p.drawText(QRectF(x, y, textWidth, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               cm.elidedText(l10n::currentAppLocalizations().nodeSelection(), Qt::ElideRight, textWidth));
    y += cm.height() + 2;
    p.setFont(name);
    p.setPen(available ? accent : theme.onSurfaceVariant());
    p.drawText(QRectF(x, y, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(_controller->text(), Qt::ElideRight, textWidth));
}

} // namespace korvel::dashboard
