/*
 * Builds a popup card whose rows either run an action or slide over to a nested list. The card
 * holds one list level; a level keeps a two-sided slide with its own rows on the first side and
 * the page of the last opened row on the second. That page holds another level, so depth is
 * recursive. What a row does is settled when it is built: it is handed a function, and an empty
 * one leaves it disabled. Size changes travel the other way, from the level that moved up through
 * its parents to the card and then to the popup route.
 */
#include "widgets/popup_menu.h"

#include "assets/assets.h"
#include "navigation/navigator.h"
#include "navigation/popup.h"
#include "ui/color_ext.h"
#include "ui/control_colors.h"
#include "ui/focus.h"
#include "ui/theme.h"
#include "widgets/effects.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvel::widgets {
namespace {

constexpr int kIconSize = 19;
constexpr int kIconGap = 16;
constexpr int kRightPadding = 64;
constexpr int kBackIconSize = 18;
constexpr double kFocusRadius = 8;

// Places the popup holding widget again, when it sits in one. The layouts up to the card keep the size hints
// of the last pass (Qt refreshes them only on its next layout request); they are dropped first, so the popup
// takes this step's size and not the one before.
void relayoutPopup(QWidget* widget)
{
    // The walk ends at the card. A change two levels down has to pass through the enclosing
    // levels, since a stale hint on the way would leave the card at its old size.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (QLayout* layout = w->layout()) {
            layout->invalidate();
        }
        w->updateGeometry();
        if (qobject_cast<CommonPopupMenu*>(w)) {
            break;
        }
    }
    // Outside a popup route the cast gives null, and only the hints are refreshed.
    if (auto* route = qobject_cast<navigation::PopupRoute*>(navigation::Route::of(widget))) {
        route->relayout();
    }
}

} // namespace

PopupMenuEntry::PopupMenuEntry(const PopupMenuItemData& item, std::function<void()> action, QWidget* parent)
    : Pressable(parent), _iconName(item.icon), _action(std::move(action)), _label(new QLabel(this))
{
    setObjectName(item.label);
    setMinimumWidth(CommonPopupMenu::kMinItemWidth);
    // An entry without an action is disabled, not only dimmed: assistive tools and contrast rules then treat its
    // faded label as the inactive control it is.
    setEnabled(isTappable());
    setFocusPolicy(isTappable() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto* layout = new QHBoxLayout(this);
    const int pad = CommonPopupMenu::kItemPadding;
    layout->setContentsMargins(pad, pad, kRightPadding, pad);
    layout->setSpacing(kIconGap);
    // At least an icon's height, with or without one: a sub-menu of plain entries keeps its parent's row pitch.
    setMinimumHeight(2 * pad + kIconSize);
    if (_iconName) {
        _icon = new QLabel(this);
        _icon->setFixedSize(kIconSize, kIconSize);
        layout->addWidget(_icon, 0, Qt::AlignVCenter);
    }
    // A label holding something like "<b>" is shown as typed; QLabel would otherwise detect it as
    // rich text.
    _label->setTextFormat(Qt::PlainText);
    _label->setText(item.label);
    _label->setWordWrap(true);
    // Presses on the text go to the entry, which handles the row as a whole.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(_label, 1);
    // Comes last because it draws the icon's pixmap, so _icon must exist by now. _action was set
    // in the initialiser list, so isTappable() already answers correctly.
    restyle();
}

QString PopupMenuEntry::label() const { return _label->text(); }

// Text 100 wide with an icon gives 16 + 64 + 100 + 1 + 19 + 16 = 216; without the icon, 181 is
// raised to the minimum of 200. The height is then asked for at that width, so a label that has to
// wrap gets its extra lines.
QSize PopupMenuEntry::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    int width = margins.left() + margins.right() + QFontMetrics(_label->font()).horizontalAdvance(_label->text()) + 1;
    if (_icon) {
        width += kIconSize + kIconGap;
    }
    // An entry without a parent is its own window and must not limit itself. In a window 300 wide
    // the row stops at 284. The minimum is applied afterwards and wins in a very narrow window.
    if (const QWidget* top = window(); top != this && top->width() > 0) {
        width = std::min(width, top->width() - 16);
    }
    width = std::max(width, int(CommonPopupMenu::kMinItemWidth));
    return {width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : Pressable::sizeHint().height()};
}

void PopupMenuEntry::setDividerBelow(bool divider)
{
    _dividerBelow = divider;
    update();
}

void PopupMenuEntry::tap()
{
    // The pointer and key handlers of Pressable ask isTappable() first; this check covers direct
    // calls.
    if (_action) {
        _action();
    }
}

// Font and palette are set on the label and not on the entry, so running this from changeEvent()
// does not raise another palette change here.
void PopupMenuEntry::restyle()
{
    const ui::Theme& theme = ui::Theme::of(this);
    // Disabled at Material's 38 %: at 30 % the label fell below 2:1 on the menu and could hardly be told apart.
    const QColor color = isTappable() ? theme.onSurface() : ui::color_ext::opacity38(theme.onSurface());
    QFont font = theme.font(ui::TextRole::bodyMedium);
    // Rounded to whole pixels: at a text scale of 1.25, 15 becomes 18.75 and then 19.
    font.setPixelSize(static_cast<int>(std::lround(CommonPopupMenu::kFontSize * theme.textScale())));
    _label->setFont(font);
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, color);
    _label->setPalette(palette);
    if (_icon) {
        _icon->setPixmap(
            assets::iconPixmap(*_iconName, color, kIconSize, devicePixelRatioF(), assets::IconStyle::outlined));
    }
}

void PopupMenuEntry::changeEvent(QEvent* event)
{
    // The icon is a pixmap painted in a fixed colour, so a new palette reaches it only by drawing
    // it again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        restyle();
    }
    Pressable::changeEvent(event);
}

void PopupMenuEntry::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const ui::Theme& theme = ui::Theme::of(this);
    // A disabled row shows neither hover nor focus, but still gets its divider below.
    if (isTappable()) {
        ui::ControlState state;
        state.hovered = isHovered();
        state.pressed = isPressed();
        state.focused = ui::hasKeyboardFocus(this);
        const QColor layer = ui::stateLayer(theme.onSurface(), state);
        if (layer.alpha() > 0) {
            painter.fillRect(rect(), layer);
        }
        if (state.focused) {
            ui::drawFocusRing(&painter, rect(), kFocusRadius, theme.primary());
        }
    }
    if (_dividerBelow) {
        // Width 0 makes a cosmetic pen, one device pixel at any scale. The line lies inside the
        // row's last pixel, at 50.5 in a row 51 high.
        painter.setPen(QPen(theme.outlineVariant(), 0));
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

PopupMenuItems::PopupMenuItems(QList<PopupMenuItemData> items, QWidget* parent) : QWidget(parent), _slide(nullptr)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Nothing remembered yet: an empty box stands in for the sub-menu.
    _slide = new AnimatedCrossSlide(buildItems(items), new QWidget, CrossSlideState::showFirst, this);
    _slide->second()->setFixedHeight(0);
    layout->addWidget(_slide);
    // The popup follows the list's size on every step of a slide.
    connect(_slide->controller(), &ui::AnimationController::valueChanged, this, [this] { relayoutPopup(this); });
}

// Also fills _entries, which holds this level's rows only; sub-menu rows land in the list of their
// own level. The constructor calls it once, and a second call would append to the same list.
QWidget* PopupMenuItems::buildItems(const QList<PopupMenuItemData>& items)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* entry = new PopupMenuEntry(items[i], actionFor(items[i]), column);
        entry->setDividerBelow(i + 1 < items.size());
        layout->addWidget(entry);
        _entries.append(entry);
    }
    return column;
}

std::function<void()> PopupMenuItems::actionFor(const PopupMenuItemData& item)
{
    // Sub-entries win: an item that also has onPressed opens its sub-menu and the callback is not
    // run. With neither, the empty function returned below disables the row.
    if (!item.subItems.isEmpty()) {
        return [this, item] { openSubMenu(item); };
    }
    if (!item.onPressed) {
        return {};
    }
    return [this, run = item.onPressed] {
        // Close first, then act: the action may open something else on the navigator.
        navigation::Route* route = navigation::Route::of(this);
        // pop() is not told which route to close, so it is called only while this popup's route is
        // the current one; otherwise it could close something opened above it. The callback runs
        // either way.
        if (navigation::Navigator* navigator = navigation::Navigator::of(this);
            navigator && route && route->isCurrent()) {
            navigator->pop();
        }
        run();
    };
}

QWidget* PopupMenuItems::buildSubMenu(const PopupMenuItemData& item)
{
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor muted = ui::color_ext::opacity80(theme.onSurfaceVariant());
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(page);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 6, 0, 2);
    headerLayout->setSpacing(4);
    auto* backButton = new QToolButton(header);
    backButton->setObjectName(QStringLiteral("back"));
    _subBack = backButton;
    // Cleared first, because an item without a label creates no title and subMenuTitleLabel()
    // would otherwise still point at the previous one.
    _subTitle = nullptr;
    backButton->setAutoRaise(true);
    backButton->setIcon(assets::icon(QStringLiteral("arrow_back"), muted, assets::IconStyle::outlined));
    backButton->setIconSize(QSize(kBackIconSize, kBackIconSize));
    backButton->setFixedSize(kBackIconSize + 16, kBackIconSize + 16);
    backButton->setCursor(Qt::PointingHandCursor);
    // Bound to the level that opened the page, so in a deeper sub-menu the button goes back one
    // level and not to the top.
    connect(backButton, &QToolButton::clicked, this, &PopupMenuItems::back);
    headerLayout->addWidget(backButton, 0, Qt::AlignVCenter);
    if (!item.label.isEmpty()) {
        auto* title = new QLabel(header);
        title->setTextFormat(Qt::PlainText);
        title->setText(item.label);
        title->setObjectName(QStringLiteral("title"));
        _subTitle = title;
        title->setFont(theme.font(ui::TextRole::bodySmall));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, muted);
        title->setPalette(palette);
        headerLayout->addWidget(title, 1, Qt::AlignVCenter);
    } else {
        headerLayout->addStretch(1);
    }
    layout->addWidget(header);
    // The nested level brings its own slide, which is how its entries can open further pages.
    _subItems = new PopupMenuItems(item.subItems, page);
    layout->addWidget(_subItems);
    return page;
}

QAbstractButton* PopupMenuItems::subMenuBackButton() const { return _subBack; }

QLabel* PopupMenuItems::subMenuTitleLabel() const { return _subTitle; }

void PopupMenuItems::openSubMenu(const PopupMenuItemData& item)
{
    _subMenuTitle = item.label;
    // The page is put in place before the state changes, so the slide has the new sub-menu to move
    // to. Building it also points _subItems, _subBack and _subTitle at the new page.
    _slide->setSecond(buildSubMenu(item));
    _subMenuShown = true;
    _slide->setState(CrossSlideState::showSecond);
    relayoutPopup(this);
}

void PopupMenuItems::back()
{
    // A second press during the slide back changes nothing.
    if (!_subMenuShown) {
        return;
    }
    // The sub-entries stay: the list slides back over them.
    _subMenuShown = false;
    _slide->setState(CrossSlideState::showFirst);
    relayoutPopup(this);
}

CommonPopupMenu::CommonPopupMenu(QList<PopupMenuItemData> items, QWidget* parent)
    : QWidget(parent), _items(new PopupMenuItems(std::move(items), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_items);
    // Keeps a surrounding layout from stretching the card beyond its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool CommonPopupMenu::inSubMenu() const { return _items->inSubMenu(); }

bool CommonPopupMenu::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A deeper level changed size: the popup takes the new size.
    if (event->type() == QEvent::LayoutRequest) {
        relayoutPopup(this);
    }
    return handled;
}

// QWidget's own handler would ignore the event, and Qt would then offer it to the parent.
void CommonPopupMenu::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CommonPopupMenu::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CommonPopupMenu::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(shape, ui::Theme::of(this).surfaceContainer());
}

} // namespace korvel::widgets
