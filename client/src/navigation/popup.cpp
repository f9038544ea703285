/*
 * Opens a popup beside a widget as a route on the nearest navigator, and provides a menu to put in
 * it. PopupBox::open pushes a PopupRoute that asks the box for its anchor each time it is placed;
 * placeContent turns the anchor into a clamped position and drives the scale, fade and shade from
 * the animation value. PopupMenu keeps its pages in _stack, with _levels holding the matching
 * entries at the same index. A menu that changes page, or a box that moves, calls relayout to
 * place the popup again.
 */
#include "navigation/popup.h"

#include "base/errors.h"
#include "navigation/motion.h"
#include "navigation/navigator.h"
#include "navigation/overlay_colors.h"
#include "ui/soft_shadow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::navigation {
namespace {

constexpr int kEdgeGap = 16;
constexpr qreal kMenuRadius = 14;

// The popup's elevation: a soft shade under the card, on a sibling below it, as the card cannot paint past its own
// edges. It reaches kReach beyond the card and falls kDrop below it; the overlay cuts it at the window's edges.
class PopupShadow : public QWidget {
public:
    static constexpr int kReach = 18;
    static constexpr int kDrop = 6;

    explicit PopupShadow(QWidget* parent) : QWidget(parent)
    {
        // Mouse events on the shade pass through to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // Under a card at that place (scaled as the card is mid-entry), as strong as the card is opaque.
    void place(const QRectF& card, double strength)
    {
        _card = card;
        _strength = std::clamp(strength, 0.0, 1.0);
        // For a card at (100, 50) sized 200 x 100 the reach is (82, 32) sized 236 x 142: 18 on
        // each side, and 6 more below for the drop.
        const QRect reach = card.adjusted(-kReach, -kReach, kReach, kReach + kDrop).toAlignedRect();
        const QRect area = parentWidget() ? parentWidget()->rect() : reach;
        setGeometry(reach & area);
        setVisible(!card.isEmpty() && _strength > 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // _card is in the parent's coordinates, so the painter is moved to match them.
        painter.translate(-pos());
        // Stacked rounded rectangles from inside the card out to kReach; each ring's weight follows a bell, so the
        // summed shade thins out to nothing instead of stopping at an edge. A dark theme needs more of it to show.
        const bool dark = overlayColors(this).surface.lightness() < 128;
        const double peak = (dark ? 0.55 : 0.22) * _strength;
        const QRectF core = _card.translated(0, kDrop);
        ui::paintSoftShadow(painter, core, kMenuRadius, -6, kReach, 14, peak);
    }

private:
    QRectF _card;
    double _strength = 0;
};

} // namespace

// target is where the popup's top-right corner should go. In an 800 x 600 area, a 200 x 300 popup
// with target (500, 400) gets x = 500 - 200 = 300 and y = min(400, 600 - 16 - 300) = 284. A target
// at x = 150 would give -50, which becomes 0, so the gap is kept only at the right and bottom
// edges.
QPoint popupPosition(QPoint target, QSize popup, QSize area)
{
    // A popup larger than the area has no valid range; it then sits at the left or top edge.
    const int x = std::max(0, std::min(target.x() - popup.width(), area.width() - kEdgeGap - popup.width()));
    const int y = std::max(0, std::min(target.y(), area.height() - kEdgeGap - popup.height()));
    return {x, y};
}

PopupRoute::PopupRoute(std::function<QWidget*(QWidget*)> builder, std::function<QPoint()> anchor)
    : ModalRoute(BarrierStyle{Qt::transparent, true, false}), _builder(std::move(builder)), _anchor(std::move(anchor))
{
}

QWidget* PopupRoute::createContent(QWidget* parent)
{
    // Made first, so it lies under the popup.
    _shadow = new PopupShadow(parent);
    return _builder(parent);
}

// Places the popup again at the animation value it has reached, so a move in mid-entry does not
// restart the motion. Does nothing before the route has a widget.
void PopupRoute::relayout()
{
    if (widget()) {
        placeContent(QRect(QPoint(0, 0), widget()->size()), animationValue());
    }
}

void PopupRoute::placeContent(const QRect& area, double v)
{
    QWidget* popup = content();
    const QSize size = popup->sizeHint().boundedTo(area.size());
    const QPoint target = _anchor() + QPoint(kRightShift, -kUpShift);
    popup->setGeometry(QRect(popupPosition(target, size, area.size()), size));
    // easeOutBack rises above 1 near the end, so the scale overshoots and settles at 1 while the
    // opacity is clamped. For a popup 200 high the shift runs from -4 at c = 0 to 0 at c = 1.
    const double c = curves::easeOutBack.transform(v);
    const double scale = std::max(0.0, c);
    const QPointF shift(0, -0.02 * size.height() * (1.0 - c));
    TransitionEffect::set(popup, std::clamp(c, 0.0, 1.0), scale, QPointF(size.width(), 0), shift);
    if (auto* shadow = static_cast<PopupShadow*>(_shadow.data())) {
        // The card grows from its top-right corner; the shade follows it.
        const QRectF card = popup->geometry();
        shadow->place(QRectF(card.right() + 1 - card.width() * scale, card.top() + shift.y(), card.width() * scale,
                             card.height() * scale),
                      c);
    }
}

PopupBox::PopupBox(std::function<QWidget*(QWidget*, Open)> targetBuilder,
                   std::function<QWidget*(QWidget*)> popupBuilder, QWidget* parent)
    : QWidget(parent), _popupBuilder(std::move(popupBuilder))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(targetBuilder(this, [this](QPoint offset) { open(offset); }));
}

QPoint PopupBox::anchor() const
{
    // mapTo needs an ancestor, which of() ensures by walking up the parents. Without a navigator
    // the bare offset is returned.
    Navigator* navigator = Navigator::of(this);
    return (navigator ? mapTo(navigator, QPoint(0, 0)) : QPoint(0, 0)) + _offset;
}

QCoro::Task<RouteResult> PopupBox::open(QPoint offset)
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        throw StateError(QStringLiteral("No navigator to open a popup on"));
    }
    _offset = offset;
    QPointer<PopupBox> self(this);
    // The anchor is a function so that each placement reads the box's current position. The
    // QPointer covers a route that outlives the box, which then gets (0, 0).
    auto* route = new PopupRoute(_popupBuilder, [self] { return self ? self->anchor() : QPoint(); });
    _route = route;
    return navigator->push(route);
}

bool PopupBox::event(QEvent* event)
{
    // The popup follows the box when the layout moves it.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && _route) {
        _route->relayout();
    }
    return QWidget::event(event);
}

PopupMenu::PopupMenu(QList<PopupMenuItemData> items, QWidget* parent)
    : QWidget(parent), _items(std::move(items)), _stack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    // The first level matches the first page; openSubMenu keeps one level per page.
    _levels.append(Level{});
    _stack->addWidget(buildItems(_items, _stack, _levels.last()));
}

bool PopupMenu::inSubMenu() const { return _stack->currentIndex() > 0; }

QList<QPushButton*> PopupMenu::entries() const { return _levels.at(_stack->currentIndex()).entries; }

QToolButton* PopupMenu::backButton() const { return _levels.at(_stack->currentIndex()).back; }

QWidget* PopupMenu::buildItems(const QList<PopupMenuItemData>& items, QWidget* parent, Level& level)
{
    const OverlayColors colors = overlayColors(this);
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const PopupMenuItemData& item : items) {
        const bool hasSub = !item.subItems.isEmpty();
        // An entry works with sub-items or an action; with both, the sub-menu wins and onPressed
        // is not connected.
        const bool enabled = hasSub || item.onPressed;
        auto* button = new QPushButton(item.label, column);
        button->setObjectName(item.label);
        button->setFlat(true);
        button->setMinimumWidth(kMinItemWidth);
        button->setEnabled(enabled);
        QFont font = overlayFont(button, OverlayText::menuEntry);
        font.setPixelSize(kFontSize);
        button->setFont(font);
        QColor text = colors.onSurface;
        if (!enabled) {
            text.setAlphaF(0.3);
        }
        // The first arg fills all three %1 places. HexArgb keeps the alpha, so a disabled entry's
        // 0.3 survives in the style sheet.
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: %1px 64px %1px %1px; border: "
                                             "none; color: %2; background: transparent; }")
                                  .arg(kItemPadding)
                                  .arg(text.name(QColor::HexArgb)));
        if (hasSub) {
            connect(button, &QPushButton::clicked, this, [this, item] { openSubMenu(item); });
        } else if (item.onPressed) {
            // Pops only while the menu's own route is on top, so a click does not close some other
            // route.
            connect(button, &QPushButton::clicked, this, [this, run = item.onPressed] {
                // Close first, then act: the action may open something else on the navigator.
                if (Navigator* navigator = Navigator::of(this);
                    navigator && Route::of(this) && Route::of(this)->isCurrent()) {
                    navigator->pop();
                }
                run();
            });
        }
        layout->addWidget(button);
        level.entries.append(button);
    }
    return column;
}

void PopupMenu::openSubMenu(const PopupMenuItemData& item)
{
    // One level below the current one replaces whatever was below it.
    while (_stack->count() > _stack->currentIndex() + 1) {
        QWidget* old = _stack->widget(_stack->count() - 1);
        _stack->removeWidget(old);
        old->deleteLater();
    }
    // Drops the levels of the removed pages so both lists match again. After going back from page
    // 1 to page 0 the stack holds 2 pages; opening a sub-menu there removes page 1, cuts _levels
    // to 1 and adds the new pair at index 1.
    _levels.resize(_stack->count());
    // A reference into _levels: the list must not grow until buildItems below has filled it.
    Level& level = _levels.emplaceBack();
    auto* page = new QWidget(_stack);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(page);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 6, 0, 2);
    headerLayout->setSpacing(4);
    level.back = new QToolButton(header);
    level.back->setObjectName(QStringLiteral("back"));
    level.back->setArrowType(Qt::LeftArrow);
    level.back->setAutoRaise(true);
    connect(level.back, &QToolButton::clicked, this, &PopupMenu::back);
    headerLayout->addWidget(level.back);
    auto* title = new QLabel(item.label, header);
    title->setFont(overlayFont(title, OverlayText::subMenuTitle));
    QPalette palette = title->palette();
    QColor muted = overlayColors(this).onSurfaceVariant;
    muted.setAlphaF(0.8);
    palette.setColor(QPalette::WindowText, muted);
    title->setPalette(palette);
    headerLayout->addWidget(title, 1);
    layout->addWidget(header);
    layout->addWidget(buildItems(item.subItems, page, level));
    _stack->addWidget(page);
    _stack->setCurrentWidget(page);
    // The stack's size hint covers its largest page, so the new page can change the popup's size
    // and place. A menu outside a PopupRoute skips the relayout.
    updateGeometry();
    if (auto* route = qobject_cast<PopupRoute*>(Route::of(this))) {
        route->relayout();
    }
}

void PopupMenu::back()
{
    if (_stack->currentIndex() > 0) {
        // The page left behind stays in the stack until openSubMenu removes it.
        _stack->setCurrentIndex(_stack->currentIndex() - 1);
        if (auto* route = qobject_cast<PopupRoute*>(Route::of(this))) {
            route->relayout();
        }
    }
}

void PopupMenu::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The entries have transparent backgrounds, so this is the menu's ground; the shade is drawn
    // with the same radius.
    shape.addRoundedRect(QRectF(rect()), kMenuRadius, kMenuRadius);
    painter.fillPath(shape, overlayColors(this).surfaceContainer);
}

} // namespace korvel::navigation
