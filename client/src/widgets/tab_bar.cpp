/*
 * Draws a translucent pill of tabs with a capsule that glides to the chosen one, and turns pointer
 * releases into calls to the owner. A release maps to a tab and goes through tapTab, which tells
 * the owner but leaves the choice alone; the picture moves when setCurrentIndex is called. That
 * call freezes the present look as the starting point and restarts one animation, from which
 * capsule place, label style and icon scale are all derived at paint time. The chosen index is
 * stored as given and clamped wherever it is read.
 */
#include "widgets/tab_bar.h"

#include "assets/assets.h"
#include "ui/animation.h"
#include "ui/color_ext.h"
#include "ui/motion.h"
#include "ui/soft_shadow.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvel::widgets {

namespace {

// Left free at each side of the pill; barRect takes it off twice, so the 360 wide size hint leaves
// a pill of 304.
constexpr double kSide = 28;
constexpr double kBottom = 10;

// Replaces the colour's own alpha rather than multiplying it.
QColor alpha(QColor c, double share)
{
    c.setAlphaF(static_cast<float>(share));
    return c;
}

} // namespace

// The count is tested first because std::clamp is undefined when its upper bound, here count - 1,
// lies below the lower one.
int clampedTabIndex(int index, int count) { return count <= 0 ? 0 : std::clamp(index, 0, count - 1); }

double tabHighlightWidth(double slot)
{
    constexpr double kInset = 4; // between the capsules of neighbouring tabs
    // Four tabs on a pill of 304 have slots of 76 and a capsule of 72; three have slots of about
    // 101 and stop at 80. Below a slot of 48 the minimum of 44 wins, so the gap shrinks and the
    // capsule can even be wider than its slot.
    return std::clamp(slot - kInset, double(IosLiquidTabBar::kHighlight), double(IosLiquidTabBar::kHighlightMaxWidth));
}

double tabHighlightLeft(int index, int count, double width)
{
    if (count <= 0) {
        return 0;
    }
    const double slot = width / count;
    // Index 1 of 4 at width 304: 1 * 76 + (76 - 72) / 2 = 78.
    return clampedTabIndex(index, count) * slot + (slot - tabHighlightWidth(slot)) / 2;
}

IosLiquidTabBar::IosLiquidTabBar(QList<TabBarItem> items, int currentIndex, std::function<void(int)> onTap,
                                 QWidget* parent)
    : QWidget(parent),
      _items(std::move(items)),
      _current(currentIndex),
      _onTap(std::move(onTap)),
      _move(new ui::AnimationController(kMoveMs, this))
{
    // Starts at the end of the run, so the first paint shows the highlight on the current tab
    // instead of gliding in from slot 0.
    _move->setValue(1);
    setAttribute(Qt::WA_TranslucentBackground);
    // Each animation step repaints through this connection; setCurrentIndex requests no update
    // itself.
    connect(_move, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize IosLiquidTabBar::sizeHint() const { return {360, static_cast<int>(kBarHeight + kBottom)}; }

// A widget narrower than both margins gives a pill of zero width, never a negative one.
QRectF IosLiquidTabBar::barRect() const { return QRectF(kSide, 0, std::max(0.0, width() - 2 * kSide), kBarHeight); }

double IosLiquidTabBar::highlightSlot() const
{
    const double target = clampedTabIndex(_current, static_cast<int>(_items.size()));
    const double t = ui::curves::easeOutCubic().valueForProgress(_move->value());
    // From slot 0 to tab 2, an eased progress of 0.5 gives slot 1, whatever the pixel width is at
    // that moment.
    return _fromSlot + (target - _fromSlot) * t;
}

double IosLiquidTabBar::highlightLeft() const
{
    const int n = static_cast<int>(_items.size());
    if (n == 0) {
        return 0;
    }
    const double slot = barRect().width() / n;
    // The same centring as tabHighlightLeft but with a fractional slot; the result counts from the
    // pill's left edge, which highlightRect adds.
    return highlightSlot() * slot + (slot - tabHighlightWidth(slot)) / 2;
}

QRectF IosLiquidTabBar::highlightRect() const
{
    const QRectF bar = barRect();
    const double slot = _items.isEmpty() ? 0 : bar.width() / _items.size();
    // The 6 centres the capsule of 44 in the bar of 56.
    return {bar.left() + highlightLeft(), bar.top() + 6, tabHighlightWidth(slot), double(kHighlight)};
}

QFont IosLiquidTabBar::labelFont(int index) const
{
    QFont font = ui::Theme::of(this).font(ui::TextRole::labelSmall);
    font.setPixelSize(11);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    // The weight steps at the middle of the change, as a weight between 500 and 600 has no face.
    font.setWeight(tabEmphasis(index) >= 0.5 ? QFont::DemiBold : QFont::Medium);
    return font;
}

QString IosLiquidTabBar::shownLabel(int index) const
{
    const double slot = _items.isEmpty() ? 0 : barRect().width() / _items.size();
    // Takes the smaller of slot and capsule, as the capsule can outgrow a narrow slot, then keeps
    // 3 free on each side: slot 76 gives min(76, 72) - 6 = 66. A negative room is raised to 0
    // before eliding.
    const int room = static_cast<int>(std::min(slot, tabHighlightWidth(slot)) - 6);
    return QFontMetrics(labelFont(index)).elidedText(_items.value(index).label, Qt::ElideRight, std::max(0, room));
}

QRectF IosLiquidTabBar::labelRect(int index) const
{
    const int n = static_cast<int>(_items.size());
    if (index < 0 || index >= n) {
        return {};
    }
    const QRectF bar = barRect();
    const double slot = bar.width() / n;
    const QFontMetricsF metrics(labelFont(index));
    const int iconSize = index == clampedTabIndex(_current, n) ? 23 : 21;
    // Icon, a gap of 2 and the text are centred as one block, and this is the text's top. With an
    // icon of 23 and a text height of 13, the block is 38 high and starts at 28 - 19 = 9, so the
    // label starts at 34. paintEvent places the icon upwards from this value.
    const double top = bar.center().y() - (iconSize + 2 + metrics.height()) / 2 + iconSize + 2;
    const double textWidth = metrics.horizontalAdvance(shownLabel(index));
    const double centre = bar.left() + (index + 0.5) * slot;
    return {centre - textWidth / 2, top, textWidth, metrics.height()};
}

double IosLiquidTabBar::tabEmphasis(int index) const
{
    const double target = index == clampedTabIndex(_current, static_cast<int>(_items.size())) ? 1 : 0;
    // Before the first change the list is empty, so the start equals the target and the tab simply
    // has its resting look.
    const double from = _fromEmphasis.value(index, target);
    // Rescales the 360 ms run to 280 ms: at half the move this is 0.5 * 360 / 280, about 0.64, and
    // it reaches 1 at about 0.78 of the move.
    const double run = std::min(1.0, _move->value() * kMoveMs / kTabStyleMs);
    return from + (target - from) * ui::curves::easeOutCubic().valueForProgress(run);
}

double IosLiquidTabBar::iconScale(int index) const { return 1 + (kChosenIconScale - 1) * tabEmphasis(index); }

void IosLiquidTabBar::setCurrentIndex(int index)
{
    if (index == _current) {
        return;
    }
    // Must be read before _current and the animation change, as it depends on both; a change
    // mid-glide then continues from where the highlight stands.
    _fromSlot = highlightSlot();
    // Gathered in a separate list because tabEmphasis still reads _fromEmphasis for the tabs that
    // follow.
    QList<double> looks;
    for (int i = 0; i < _items.size(); ++i) {
        looks.append(tabEmphasis(i));
    }
    _fromEmphasis = looks;
    _current = index;
    _move->forward(0.0);
}

void IosLiquidTabBar::tapTab(int index)
{
    // No haptic engine on this platform: the light impact has nothing to drive.
    if (index == clampedTabIndex(_current, static_cast<int>(_items.size())) || !_onTap) {
        return;
    }
    // _current stays as it is here: the highlight moves only once setCurrentIndex is called.
    _onTap(index);
}

void IosLiquidTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    const QRectF bar = barRect();
    if (_items.isEmpty() || !bar.contains(event->position())) {
        return;
    }
    const double slot = bar.width() / _items.size();
    // QRectF::contains accepts the edges, so a release exactly on the right edge computes index n;
    // the clamp brings it back to the last tab.
    tapTab(std::clamp(static_cast<int>((event->position().x() - bar.left()) / slot), 0,
                      static_cast<int>(_items.size()) - 1));
}

QImage IosLiquidTabBar::shadowImage() const
{
    const qreal dpr = devicePixelRatioF();
    // Keyed on size and pixel ratio only. The theme need not be part of the key, since paintEvent
    // applies the light or dark strength as opacity.
    if (_shadow.size() == size() * dpr && _shadow.devicePixelRatio() == dpr) {
        return _shadow;
    }
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Stacked rounded rectangles from the pill shrunk by 4 (8 down) out to 20 beyond it; each ring's weight
    // follows a bell, so the summed shade thins out to nothing at the outer edge instead of stopping.
    const QRectF core = barRect().translated(0, 8);
    ui::paintSoftShadow(painter, core, kBarHeight / 2.0, -4, 20, 16);
    // The widget leaves only the bottom margin under the pill: fade the shade out before the widget's edges so no
    // cut line shows (above the pill too, where the outer rings would reach past the top).
    QLinearGradient fade(0, 0, 0, height());
    // At least 1, so the stops below never divide by a zero height. At a height of 66 they fall at
    // 28 / 66, about 0.42, and 56 / 66, about 0.85: full strength from the pill's middle to its
    // bottom edge.
    const double h = std::max(1, height());
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(std::clamp((barRect().top() + kBarHeight / 2.0) / h, 0.0, 1.0), Qt::black);
    fade.setColorAt(std::clamp(barRect().bottom() / h, 0.0, 1.0), Qt::black);
    fade.setColorAt(1, Qt::transparent);
    // DestinationIn keeps the shade already drawn and multiplies it by the gradient's alpha; the
    // gradient's black is never seen.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(QRectF(0, 0, width(), height()), fade);
    painter.end();
    _shadow = image;
    return _shadow;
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
    // The shadow, then the pill over it.
    painter.save();
    // Saved and restored around the shadow, or this opacity would also thin the pill, icons and
    // labels.
    painter.setOpacity(dark ? 0.28 : 0.10);
    painter.drawImage(QPointF(0, 0), shadowImage());
    painter.restore();
    painter.fillPath(pill, alpha(theme.surface(), dark ? 0.68 : 0.76));
    painter.setPen(QPen(alpha(theme.outlineVariant(), dark ? 0.22 : 0.32), 0.6));
    painter.drawPath(pill);
    const int n = static_cast<int>(_items.size());
    if (n == 0) {
        return;
    }
    const int chosen = clampedTabIndex(_current, n);
    // Set after the outline, which would otherwise lose the outer half of its stroke; from here on
    // the highlight and tab contents stay inside the rounded ends.
    painter.setClipPath(pill);
    const QRectF highlight = highlightRect();
    painter.setBrush(alpha(theme.primary(), dark ? 0.22 : 0.16));
    painter.setPen(QPen(alpha(theme.primary(), dark ? 0.30 : 0.24), 0.5));
    // A capsule, not a circle: a circle's edge would run through a label wider than the icon.
    painter.drawRoundedRect(highlight, kHighlight / 2.0, kHighlight / 2.0);
    const double slot = bar.width() / n;
    for (int i = 0; i < n; ++i) {
        const bool selected = i == chosen;
        const QRectF tab(bar.left() + i * slot, bar.top(), slot, bar.height());
        const int iconSize = selected ? 23 : 21;
        // Icon colour and base size switch at once with the choice, while the label colour and the
        // icon's extra scale follow the emphasis gradually.
        const QColor iconColor = selected ? theme.primary() : alpha(theme.onSurfaceVariant(), dark ? 0.72 : 0.78);
        const double emphasis = tabEmphasis(i);
        // Opaque: at 68 % / 74 % the small labels fell to about 4.1:1 on the pill.
        const QColor rest = theme.onSurfaceVariant();
        const QColor labelColor = ui::color_ext::blend(rest, theme.primary(), emphasis);
        const QPixmap icon = assets::iconPixmap(_items[i].icon, iconColor, iconSize, devicePixelRatioF());
        const QRectF label = labelRect(i);
        const double scale = iconScale(i);
        const QPointF iconCentre(tab.center().x(), label.top() - 2 - iconSize / 2.0);
        painter.save();
        // The origin moves to the icon's centre so that the scale grows it evenly on all sides
        // instead of away from the top left corner.
        painter.translate(iconCentre);
        painter.scale(scale, scale);
        painter.drawPixmap(QPointF(-iconSize / 2.0, -iconSize / 2.0), icon);
        painter.restore();
        painter.setFont(labelFont(i));
        painter.setPen(labelColor);
        // Drawn across the whole slot and centred there, so the text is not clipped to its
        // measured width; only top and height come from labelRect.
        painter.drawText(QRectF(tab.left(), label.top(), tab.width(), label.height()), Qt::AlignHCenter | Qt::AlignTop,
                         shownLabel(i));
    }
}

} // namespace korvel::widgets
