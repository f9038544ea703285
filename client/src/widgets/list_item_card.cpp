/*
 * Builds card-like rows in two families on top of RowCard, which paints the surface, border and
 * divider and passes taps to its callback. The derived rows turn their place in the group into a
 * RowShape, put a ListItem tile inside themselves and leave a pixel below it for the divider. The
 * two variants with a check box create the box before their base is constructed, hand it over as
 * the tile's trailing widget and then trim the tile's margins around it. Selection, error and
 * shape are fixed at construction, so a change of state needs a new row.
 */
#include "widgets/list_item_card.h"

#include "ui/color_ext.h"
#include "ui/control_colors.h"
#include "ui/theme.h"
#include "widgets/card.h"
#include "widgets/dialog.h"
#include "widgets/list_item.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace korvel::widgets {
namespace {

// Walks clockwise from the left edge with a quarter arc per corner; the negative sweep is what
// makes arcTo go clockwise. A radius of 0 gives an arc rectangle without size, so that corner
// stays square. The radii must fit the row: top plus bottom may not exceed its height.
QPainterPath rowPath(const QRectF& r, int top, int bottom)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top() + top);
    path.arcTo(QRectF(r.left(), r.top(), 2.0 * top, 2.0 * top), 180, -90);
    path.lineTo(r.right() - top, r.top());
    path.arcTo(QRectF(r.right() - 2.0 * top, r.top(), 2.0 * top, 2.0 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    path.arcTo(QRectF(r.right() - 2.0 * bottom, r.bottom() - 2.0 * bottom, 2.0 * bottom, 2.0 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2.0 * bottom, 2.0 * bottom, 2.0 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

// Where the check box's centre sits from the row's right edge: in a 24 wide slot inside 16 of padding, as an icon
// or a chevron of the other rows would, so the editors' and the rules view's boxes line up.
constexpr int kCheckBoxSlot = 24;
// 16 + 24 / 2 = 28.
constexpr int kCheckBoxCentre = 16 + kCheckBoxSlot / 2;
// Between a drag handle and the check box's target, which has air of its own around the circle.
constexpr int kHandleGap = 4;

// The round check box showing selected; onSelected flips it (none: no action). Its 18 wide circle sits in the
// style's 40 wide target, which takes the 24 wide slot of the row's trailing place and its state layer.
CommonCheckBox* checkBoxSlot(bool selected, const std::function<void()>& onSelected)
{
    // Stays empty without onSelected, which leaves the box without an action. The new value the
    // box reports is dropped, since onSelected takes no argument.
    std::function<void(bool)> onChanged;
    if (onSelected) {
        onChanged = [onSelected](bool) { onSelected(); };
    }
    auto* box = new CommonCheckBox(selected, onChanged);
    box->setFixedSize(box->sizeHint());
    return box;
}

// The target is larger than the 24 x 24 slot: the tile's padding gives way by the overhang, so the circle keeps its
// place and the row its height.
void alignCheckBox(ListItem* tile, const CommonCheckBox* box)
{
    // With a 40 by 40 box the overhang is (40 - 24) / 2 = 8 and the right margin 28 - 20 = 8,
    // which puts the centre 28 from the edge; a top margin of 14 would shrink to 6. The clamps
    // keep a margin from turning negative. The current margins are the starting point, so a second
    // call would take the overhang off again.
    QMargins margins = tile->layout()->contentsMargins();
    const int overhang = std::max(0, (box->height() - kCheckBoxSlot) / 2);
    margins.setRight(std::max(0, kCheckBoxCentre - box->width() / 2));
    margins.setTop(std::max(0, margins.top() - overhang));
    margins.setBottom(std::max(0, margins.bottom() - overhang));
    tile->layout()->setContentsMargins(margins);
}

} // namespace

RowCard::RowCard(RowShape shape, bool selected, bool error, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent), _shape(shape), _selected(selected), _error(error), _onTap(std::move(onTap))
{
    // Has Qt repaint the row when the pointer enters or leaves, which the state layer and the
    // border depend on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a callback the row takes no focus, so Tab passes it by. isTappable reads _onTap,
    // which is already stored here.
    setFocusPolicy(isTappable() ? Qt::StrongFocus : Qt::NoFocus);
    restyle();
    connect(&ui::Theme::app(), &ui::Theme::changed, this, &RowCard::restyle);
}

// Runs at construction and on each theme change. The palette passes the foreground on to children
// that set no colour of their own, and paintEvent derives its state layer from the same
// WindowText. The explicit update covers the background and border, whose colours are read from
// the theme while painting.
void RowCard::restyle()
{
    const ui::Theme& theme = ui::Theme::of(this);
    QPalette palette = this->palette();
    const QColor foreground = cardForeground(theme, _selected, _error);
    palette.setColor(QPalette::WindowText, foreground);
    palette.setColor(QPalette::Text, foreground);
    setPalette(palette);
    update();
}

void RowCard::tap()
{
    if (_onTap) {
        _onTap();
    }
}

// Paints from the bottom up: surface, state layer, border, divider. Child widgets draw over all of
// it, so the derived rows keep the divider's pixel clear of their tile.
void RowCard::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QPainterPath path = rowPath(r, _shape.topRadius, _shape.bottomRadius);
    painter.fillPath(path, cardBackground(theme, CommonCardType::filled, _selected));
    if (isTappable()) {
        ui::ControlState state;
        state.hovered = isHovered();
        state.pressed = isPressed();
        state.focused = hasFocus();
        const QColor layer = ui::stateLayer(palette().color(QPalette::WindowText), state);
        if (layer.alpha() > 0) {
            painter.fillPath(path, layer);
        }
    }
    // A pen of width 1 is centred on its path, so the path moves in by half a pixel; on the outer
    // edge half of the line would be cut off.
    if (const std::optional<QColor> border =
            cardBorder(theme, CommonCardType::filled, _selected, _error, isHovered() || isPressed() || hasFocus())) {
        painter.strokePath(rowPath(r.adjusted(0.5, 0.5, -0.5, -0.5), _shape.topRadius, _shape.bottomRadius),
                           QPen(*border, 1));
    }
    if (_shape.divider) {
        // Without smoothing the line fills exactly the last pixel row. In a row 200 wide it runs
        // from 14 to 185, leaving 14 free on both sides.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(theme.outlineVariant());
        painter.drawLine(kDividerIndent, height() - 1, width() - 1 - kDividerIndent, height() - 1);
    }
}

// A decorator ignores its place and gets square corners and no divider. Otherwise a sole row,
// first and last at once, gives {24, 24, false} and a middle row {0, 0, true}.
RowShape CommonInputListItem::shapeFor(bool isFirst, bool isLast, bool isDecorator)
{
    if (isDecorator) {
        return {0, 0, false};
    }
    return {isFirst ? kGroupRadius : 0, isLast ? kGroupRadius : 0, !isLast};
}

CommonInputListItem::CommonInputListItem(CommonInputListItemProps props, QWidget* parent)
    : RowCard(shapeFor(props.isFirst, props.isLast, props.isDecorator), props.selected, false, std::move(props.onTap),
              parent)
{
    ListItemProps tile;
    tile.title = props.title;
    tile.subtitle = props.subtitle;
    tile.trailing = props.trailing;
    tile.contentPadding = QMargins(16, 0, 16, 0);
    tile.minVerticalPadding = 14;
    _tile = new ListItem(std::move(tile), nullptr, this);
    auto* layout = new QVBoxLayout(this);
    // Reserves the divider's pixel, which the tile would otherwise cover.
    layout->setContentsMargins(0, 0, 0, shape().divider ? 1 : 0);
    layout->setSpacing(0);
    layout->addWidget(_tile);
}

std::function<void()> CommonSelectedInputListItem::tapAction(const CommonSelectedInputListItemProps& props)
{
    // A row with just one of the callbacks is untappable in the other mode: with onTap alone and
    // isSelecting set, the empty onSelected is returned.
    if (props.isDecorator || (!props.onSelected && !props.onTap)) {
        return {};
    }
    return props.isSelecting ? props.onSelected : props.onTap;
}

// The check box has to exist before the base class, whose props need it as the trailing widget.
CommonSelectedInputListItem::CommonSelectedInputListItem(CommonSelectedInputListItemProps props, QWidget* parent)
    : CommonSelectedInputListItem(props, checkBoxSlot(props.selected, props.onSelected), parent)
{
}

CommonSelectedInputListItem::CommonSelectedInputListItem(const CommonSelectedInputListItemProps& props,
                                                         CommonCheckBox* checkBox, QWidget* parent)
    : CommonInputListItem(
        [&props, checkBox] {
            CommonInputListItemProps row;
            row.isDecorator = props.isDecorator;
            row.isFirst = props.isFirst;
            row.isLast = props.isLast;
            row.title = props.title;
            row.subtitle = props.subtitle;
            row.trailing = checkBox;
            if (props.dragHandle) {
                // The box stays last, at the wrapper's right end, so alignCheckBox, which measures
                // from the right edge, works the same with and without a handle. The layout makes
                // both widgets children of the wrapper.
                auto* trailing = new QWidget;
                auto* layout = new QHBoxLayout(trailing);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(kHandleGap);
                layout->addWidget(props.dragHandle, 0, Qt::AlignVCenter);
                layout->addWidget(checkBox, 0, Qt::AlignVCenter);
                row.trailing = trailing;
            }
            row.selected = props.selected;
            row.onTap = tapAction(props);
            return row;
        }(),
        parent),
      _checkBox(checkBox),
      _dragHandle(props.dragHandle)
{
    // Needs the tile, which the base constructor has made by now.
    alignCheckBox(tile(), _checkBox);
}

RowShape DecorationListItem::shapeFor(std::optional<ItemPosition> position, bool isError)
{
    // An absent position equals none of the values, so the row comes out as a middle one. For end
    // the result is {0, 24, false}; an error row drops its divider wherever it stands.
    const bool atStart = position == ItemPosition::start || position == ItemPosition::startAndEnd;
    const bool atEnd = position == ItemPosition::end || position == ItemPosition::startAndEnd;
    return {atStart ? kGroupRadius : 0, atEnd ? kGroupRadius : 0, !isError && !atEnd};
}

DecorationListItem::DecorationListItem(DecorationListItemProps props, QWidget* parent)
    : RowCard(shapeFor(props.position, props.isError), props.selected, props.isError, std::move(props.onTap), parent)
{
    ListItemProps tile;
    tile.title = props.content;
    tile.trailing = props.trailing;
    tile.contentPadding = props.contentPadding;
    tile.horizontalTitleGap = props.horizontalTitleGap;
    tile.minVerticalPadding = props.minVerticalPadding;
    tile.minTileHeight = kMinTileHeight;
    _tile = new ListItem(std::move(tile), nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, shape().divider ? 1 : 0);
    layout->setSpacing(0);
    // Centred at its own height rather than stretched when the row is taller.
    layout->addWidget(_tile, 0, Qt::AlignVCenter);
}

SelectedDecorationListItem::SelectedDecorationListItem(SelectedDecorationListItemProps props, QWidget* parent)
    : SelectedDecorationListItem(props, checkBoxSlot(props.selected, props.onSelected), parent)
{
}

SelectedDecorationListItem::SelectedDecorationListItem(const SelectedDecorationListItemProps& props,
                                                       CommonCheckBox* checkBox, QWidget* parent)
    : DecorationListItem(
        [&props, checkBox] {
            // Position and content padding keep their defaults, which means square corners and a
            // divider unless isError is set.
            DecorationListItemProps row;
            row.content = props.content;
            row.trailing = checkBox;
            row.selected = props.selected;
            row.horizontalTitleGap = props.horizontalTitleGap;
            row.isError = props.isError;
            row.minVerticalPadding = props.minVerticalPadding;
            row.onTap = props.isSelecting ? props.onSelected : props.onTap;
            return row;
        }(),
        parent),
      _checkBox(checkBox)
{
    alignCheckBox(tile(), _checkBox);
}

} // namespace korvel::widgets
