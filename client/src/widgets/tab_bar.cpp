#include "widgets/tab_bar.h"

#include "assets/assets.h"
#include "ui/animation.h"
#include "ui/motion.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvel::widgets {

namespace {

constexpr double kSide = 28;
constexpr double kBottom = 10;

QColor alpha(QColor c, double share)
{
    c.setAlphaF(static_cast<float>(share));
    return c;
}

} // namespace

int clampedTabIndex(int index, int count) { return count <= 0 ? 0 : std::clamp(index, 0, count - 1); }

double tabHighlightLeft(int index, int count, double width)
{
    if (count <= 0) {
        return 0;
    }
    const double slot = width / count;
    return clampedTabIndex(index, count) * slot + (slot - IosLiquidTabBar::kHighlight) / 2;
}

IosLiquidTabBar::IosLiquidTabBar(QList<TabBarItem> items, int currentIndex, std::function<void(int)> onTap,
                                 QWidget* parent)
    : QWidget(parent),
      _items(std::move(items)),
      _current(currentIndex),
      _onTap(std::move(onTap)),
      _move(new ui::AnimationController(kMoveMs, this))
{
    _move->setValue(1);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(_move, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize IosLiquidTabBar::sizeHint() const { return {360, static_cast<int>(kBarHeight + kBottom)}; }

QRectF IosLiquidTabBar::barRect() const { return QRectF(kSide, 0, std::max(0.0, width() - 2 * kSide), kBarHeight); }

double IosLiquidTabBar::highlightSlot() const
{
    const double target = clampedTabIndex(_current, static_cast<int>(_items.size()));
    const double t = ui::curves::easeOutCubic().valueForProgress(_move->value());
    return _fromSlot + (target - _fromSlot) * t;
}

double IosLiquidTabBar::highlightLeft() const
{
    const int n = static_cast<int>(_items.size());
    if (n == 0) {
        return 0;
    }
    const double slot = barRect().width() / n;
    return highlightSlot() * slot + (slot - kHighlight) / 2;
}

void IosLiquidTabBar::setCurrentIndex(int index)
{
    if (index == _current) {
        return;
    }
    _fromSlot = highlightSlot();
    _current = index;
    _move->forward(0.0);
}

void IosLiquidTabBar::tapTab(int index)
{
    // No haptic engine on this platform: the light impact has nothing to drive.
    if (index == clampedTabIndex(_current, static_cast<int>(_items.size())) || !_onTap) {
        return;
    }
    _onTap(index);
}

void IosLiquidTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    const QRectF bar = barRect();
    if (_items.isEmpty() || !bar.contains(event->position())) {
        return;
    }
    const double slot = bar.width() / _items.size();
    tapTab(std::clamp(static_cast<int>((event->position().x() - bar.left()) / slot), 0,
                      static_cast<int>(_items.size()) - 1));
}

void IosLiquidTabBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const ui::Theme& theme = ui::Theme::of(this);
    const bool dark = theme.isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    QPainterPath pill;
    pill.addRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
    // A soft shadow below the pill, then the pill.
    for (int i = 6; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(bar.translated(0, 8).adjusted(4 - i * 2, 4 - i * 2, i * 2 - 4, i * 2 - 4),
                              kBarHeight / 2.0, kBarHeight / 2.0);
        painter.fillPath(shadow, QColor(0, 0, 0, static_cast<int>((dark ? 0.28 : 0.10) * 255 / 8)));
    }
    painter.fillPath(pill, alpha(theme.surface(), dark ? 0.68 : 0.76));
    painter.setPen(QPen(alpha(theme.outlineVariant(), dark ? 0.22 : 0.32), 0.6));
    painter.drawPath(pill);
    const int n = static_cast<int>(_items.size());
    if (n == 0) {
        return;
    }
    const int chosen = clampedTabIndex(_current, n);
    painter.setClipPath(pill);
    const QRectF circle(bar.left() + highlightLeft(), bar.top() + 6, kHighlight, kHighlight);
    painter.setBrush(alpha(theme.primary(), dark ? 0.22 : 0.16));
    painter.setPen(QPen(alpha(theme.primary(), dark ? 0.30 : 0.24), 0.5));
    painter.drawEllipse(circle);
    const double slot = bar.width() / n;
    QFont font = theme.font(ui::TextRole::labelSmall);
    font.setPixelSize(11);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    for (int i = 0; i < n; ++i) {
        const bool selected = i == chosen;
        const QRectF tab(bar.left() + i * slot, bar.top(), slot, bar.height());
        const int iconSize = selected ? 23 : 21;
        const QColor iconColor = selected ? theme.primary() : alpha(theme.onSurfaceVariant(), dark ? 0.72 : 0.78);
        const QColor labelColor = selected ? theme.primary() : alpha(theme.onSurfaceVariant(), dark ? 0.68 : 0.74);
        const QPixmap icon = assets::iconPixmap(_items[i].icon, iconColor, iconSize, devicePixelRatioF());
        font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        const QFontMetricsF metrics(font);
        const double total = iconSize + 2 + metrics.height();
        const double top = tab.center().y() - total / 2;
        painter.drawPixmap(QPointF(tab.center().x() - iconSize / 2.0, top), icon);
        painter.setFont(font);
        painter.setPen(labelColor);
        const QString label = metrics.elidedText(_items[i].label, Qt::ElideRight, tab.width() - 4);
        painter.drawText(QRectF(tab.left() + 2, top + iconSize + 2, tab.width() - 4, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

} // namespace korvel::widgets
