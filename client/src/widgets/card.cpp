/*
 * Draws selectable cards and the header and check mark that go with them. The free functions
 * derive colours from the theme and the card's type, selection and error state; CommonCard calls
 * them when it restyles its child widgets and again when it paints itself. The card has no layout
 * of its own: resizeEvent() places the body inside the padding and the overlay on top, and the
 * size hints add the same padding back. A change of selection, error or theme goes through
 * restyle().
 */
#include "widgets/card.h"

#include "assets/assets.h"
#include "ui/animation.h"
#include "ui/color_ext.h"
#include "ui/control_colors.h"
#include "ui/focus.h"
#include "ui/motion.h"
#include "util/format.h"
#include "widgets/effects.h"
#include "widgets/tooltip_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvel::widgets {

using namespace ui::color_ext;

QColor cardBackground(const ui::Theme& theme, CommonCardType type, bool selected)
{
    if (type == CommonCardType::plain) {
        return selected ? theme.secondaryContainer() : theme.surfaceContainerLow();
    }
    return selected ? opacity80(theme.secondaryContainer()) : theme.surfaceContainerHigh();
}

QColor cardForeground(const ui::Theme& theme, bool selected, bool error)
{
    // Error wins over selection, so a selected card in error still shows the error colour.
    if (error) {
        return theme.error();
    }
    if (!selected) {
        return theme.onSurfaceVariant();
    }
    // The secondary palette's far tone: on-secondary-container reads on its container only at rest (4.6:1) and
    // not under the pointer's layer.
    return theme.isDark() ? theme.secondaryFixed() : theme.onSecondaryFixed();
}

QColor cardIconColor(const ui::Theme& theme, bool error) { return error ? theme.error() : theme.primary(); }

// Returns none only for a filled card without an error, and the card then draws no outline. For
// the other types error is tested before selection: a selected card in error gets opacity60 of the
// error colour at rest and opacity80 when active, an unselected one opacity30 and opacity38.
std::optional<QColor> cardBorder(const ui::Theme& theme, CommonCardType type, bool selected, bool error, bool active)
{
    if (type == CommonCardType::filled) {
        return error ? std::optional<QColor>(theme.error()) : std::nullopt;
    }
    if (error) {
        if (selected) {
            return active ? opacity80(theme.error()) : opacity60(theme.error());
        }
        return active ? opacity38(theme.error()) : opacity30(theme.error());
    }
    if (selected) {
        // Here the full colour is the resting state and the active one is the reduced tone, the
        // reverse of the error branches.
        return active ? opacity80(theme.primary()) : theme.primary();
    }
    return active ? opacity60(theme.primary()) : theme.surfaceContainerHighest();
}

SelectionLook selectionLook(const ui::Theme& theme, bool selected)
{
    if (selected) {
        return {theme.secondaryContainer(), theme.primary(), 2, theme.onSecondaryContainer(),
                theme.onSecondaryContainer()};
    }
    return {Qt::transparent, theme.outlineVariant(), 1, theme.onSurface(), theme.onSurfaceVariant()};
}

QMargins baseInfoEdgeInsets()
{
    const int side = static_cast<int>(std::lround(num_ext::mAp(16, ui::Theme::app().textScale())));
    return {side, side, side, side};
}

InfoHeader::InfoHeader(const Info& info, QList<QWidget*> actions, std::optional<QMargins> padding, QWidget* parent)
    : QWidget(parent)
{
    const ui::Theme& theme = ui::Theme::of(parent ? parent : this);
    QMargins margins = padding.value_or(baseInfoEdgeInsets());
    // Actions sit in a box taller than the title line, so the outer margins give some of that
    // height back. A margin of 16 with a cut of 8 leaves 8, and a given margin of 4 stops at 0 and
    // does not go negative.
    if (!actions.isEmpty()) {
        const int cut = static_cast<int>(std::lround(num_ext::mAp(8, ui::Theme::app().textScale())));
        margins.setTop(std::max(0, margins.top() - cut));
        margins.setBottom(std::max(0, margins.bottom() - cut));
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(margins);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("infoIcon"));
    icon->setPixmap(assets::iconPixmap(info.icon, theme.onSurfaceVariant(), 20, devicePixelRatioF()));
    row->addWidget(icon);
    _label = new TooltipText(info.label, this);
    _label->setFont(theme.font(ui::TextRole::titleSmall));
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, theme.onSurfaceVariant());
    _label->setPalette(palette);
    // The label takes the spare width, which keeps the actions at the far end of the row.
    row->addWidget(_label, 1);
    if (!actions.isEmpty()) {
        auto* box = new QWidget(this);
        box->setFixedHeight(static_cast<int>(
            std::lround(theme.lineHeight(ui::TextRole::titleSmall) + num_ext::ap(16, ui::Theme::app().textScale()))));
        auto* actionRow = new QHBoxLayout(box);
        actionRow->setContentsMargins(0, 0, 0, 0);
        actionRow->addStretch(1);
        for (QWidget* action : actions) {
            actionRow->addWidget(action);
        }
        row->addWidget(box);
    }
}

QMargins InfoHeader::padding() const { return layout()->contentsMargins(); }

SelectIcon::SelectIcon(QWidget* parent)
    : QWidget(parent), _fade(new ui::AnimationController(ui::durations::stateChange, this))
{
    setFixedSize(24, 24);
    _shown = ui::Theme::of(this).inversePrimary();
    connect(_fade, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void SelectIcon::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        const QColor target = ui::Theme::of(this).inversePrimary();
        if (target != _shown) {
            // Starts from the colour on screen at this moment, so a theme change in the middle of
            // a fade does not jump. It must be worked out before _shown is overwritten with the
            // new target.
            _from = blend(_from.isValid() ? _from : _shown, _shown, _fade->value());
            _shown = target;
            _fade->forward(0.0);
        }
    }
    QWidget::changeEvent(event);
}

void SelectIcon::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // _from stays invalid until the first colour change, and until then the plain colour is
    // painted.
    const QColor fill = _from.isValid() ? blend(_from, _shown, _fade->value()) : _shown;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect());
    const ui::Theme& theme = ui::Theme::of(this);
    // A 16 px mark in the 24 px circle leaves 4 px on each side.
    painter.drawPixmap(QPoint(4, 4),
                       assets::iconPixmap(QStringLiteral("check"), theme.onSurface(), 16, devicePixelRatioF()));
}

CommonCard::CommonCard(QWidget* content, const CommonCardOptions& options, std::function<void()> onPressed,
                       QWidget* selectionOverlay, QWidget* parent)
    : QAbstractButton(parent),
      _options(options),
      _onPressed(std::move(onPressed)),
      _body(new QWidget(this)),
      _content(content),
      _overlay(selectionOverlay),
      _enter(nullptr)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // A button's children would take the button-text role (the icon colour) for their text; the content's text
    // takes the card's foreground instead.
    _body->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (options.info) {
        QMargins padding = baseInfoEdgeInsets();
        // The content follows directly below the header, so the header gives up its bottom
        // padding.
        padding.setBottom(0);
        _header = new InfoHeader(*options.info, {}, padding, _body);
        column->addWidget(_header);
    }
    column->addWidget(content, 1);
    if (_overlay) {
        // setParent() hides the widget; restyle() at the end of the constructor shows it again if
        // the card is selected.
        _overlay->setParent(this);
        // The overlay covers the content, so mouse events must pass through it for a click there
        // to press the card.
        _overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (options.enterAnimation) {
        _enter = new ui::AnimationController(ChildSwitcher::kDurationMs, this);
        // Sets the first step of the animation now, so the card is not seen at full size before
        // showEvent() starts the controller.
        TransformEffect::set(this, FadeScaleEnterBox::transformAt(0));
        connect(_enter, &ui::AnimationController::valueChanged, this,
                [this](double v) { TransformEffect::set(this, FadeScaleEnterBox::transformAt(v)); });
    }
    // The handler is looked up at the moment of the click, so setOnPressed() can swap it without a
    // new connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onPressed) {
            _onPressed();
        }
    });
    // A card without a handler is disabled, and Qt disables the widgets inside it along with it.
    setEnabled(static_cast<bool>(_onPressed));
    restyle();
}

void CommonCard::setSelected(bool selected)
{
    if (_options.selected != selected) {
        _options.selected = selected;
        restyle();
    }
}

void CommonCard::setError(bool error)
{
    if (_options.error != error) {
        _options.error = error;
        restyle();
    }
}

void CommonCard::setOnPressed(std::function<void()> onPressed)
{
    _onPressed = std::move(onPressed);
    setEnabled(static_cast<bool>(_onPressed));
}

// Feeds the border colour only. Any focus counts here, while the focus ring in paintEvent() asks
// ui::hasKeyboardFocus().
bool CommonCard::isActive() const { return underMouse() || hasFocus() || isDown(); }

QColor CommonCard::backgroundColor() const
{
    return cardBackground(ui::Theme::of(this), _options.type, _options.selected);
}

std::optional<QColor> CommonCard::borderColor() const
{
    return cardBorder(ui::Theme::of(this), _options.type, _options.selected, _options.error, isActive());
}

void CommonCard::restyle()
{
    const ui::Theme& theme = ui::Theme::of(this);
    // The colours go on the body and not on the card, whose own palette change would send it
    // another PaletteChange and lead back here. setColor() without a group covers the disabled
    // state too, so a card without a handler keeps these text colours.
    QPalette palette = _body->palette();
    palette.setColor(QPalette::WindowText, cardForeground(theme, _options.selected, _options.error));
    palette.setColor(QPalette::Text, cardForeground(theme, _options.selected, _options.error));
    palette.setColor(QPalette::ButtonText, cardIconColor(theme, _options.error));
    _body->setPalette(palette);
    if (_header) {
        // The header's muted title reads on the plain surfaces only; on the selected container, under the pointer's
        // layer, it takes the card's own foreground.
        QPalette title = _header->label()->palette();
        title.setColor(QPalette::WindowText, _options.selected && !_options.error ? cardForeground(theme, true, false)
                                                                                  : theme.onSurfaceVariant());
        _header->label()->setPalette(title);
    }
    if (_overlay) {
        _overlay->setVisible(_options.selected);
        // The hint or the area may have changed while the mark was hidden, so it is placed again
        // whenever the card is restyled.
        placeOverlay();
    }
    update();
}

void CommonCard::placeOverlay()
{
    if (!_overlay) {
        return;
    }
    // Over the whole content, the mark centred when it is smaller.
    const QRect area = contentsRect().marginsRemoved(_options.padding);
    // A hint larger than the area is cut to it, and a widget without a valid hint fills the area.
    // In an area of 100 by 60 a hint of 24 by 24 lands 38 from the left and 18 from the top; a
    // hint of 200 by 40 becomes 100 by 40.
    const QSize size = _overlay->sizeHint().isValid() ? _overlay->sizeHint().boundedTo(area.size()) : area.size();
    _overlay->setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size, area));
    _overlay->raise();
}

QSize CommonCard::sizeHint() const
{
    // The counterpart of resizeEvent(): with a padding of 12 on each side, a body of 80 by 20 asks
    // for 104 by 44, and that size leaves the body exactly 80 by 20.
    const QSize body = _body->sizeHint();
    return body.grownBy(_options.padding);
}

QSize CommonCard::minimumSizeHint() const { return _body->minimumSizeHint().grownBy(_options.padding); }

void CommonCard::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    _body->setGeometry(rect().marginsRemoved(_options.padding));
    placeOverlay();
}

void CommonCard::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // Only the first show plays the entrance; hiding the card and showing it again does not repeat
    // it.
    if (_enter && !_entered) {
        _entered = true;
        _enter->forward();
    }
}

bool CommonCard::event(QEvent* event)
{
    // Hover and focus change only what paintEvent() draws, so a repaint is enough. A new palette
    // or style also changes the colours set on the child widgets, which need restyle(). Both still
    // go on to the base class, which handles the button's own behaviour.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        restyle();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void CommonCard::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px outline on whole pixels: on a card 100 wide the box runs
    // from 0.5 to 99.5, and the stroke covers 0 to 1 and 99 to 100. Without it, half the line
    // would fall outside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, _options.radius, _options.radius);
    painter.fillPath(shape, backgroundColor());
    const ui::Theme& theme = ui::Theme::of(this);
    // The state layer of a pressable surface.
    ui::ControlState state;
    state.enabled = isEnabled();
    state.hovered = underMouse();
    state.pressed = isDown();
    state.focused = ui::hasKeyboardFocus(this);
    // Painted over the background and before the border, so the layer tints the surface and leaves
    // the outline's own colour on top.
    painter.fillPath(shape, ui::stateLayer(cardForeground(theme, _options.selected, _options.error), state));
    if (const std::optional<QColor> border = borderColor()) {
        painter.setPen(QPen(*border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    if (state.focused) {
        ui::drawFocusRing(&painter, box, _options.radius, theme.primary(), backgroundColor(),
                          cardForeground(theme, _options.selected, _options.error));
    }
}

// Both lambdas run before the base class is constructed, so they must not touch this; the label
// takes its font from the application's theme and has no parent until the card's layout adopts it.
SettingTextCard::SettingTextCard(const QString& text, bool selected, std::function<void()> onPressed, QWidget* parent)
    : CommonCard(
        [&] {
            auto* label = new QLabel;
            // Plain text keeps Qt from reading markup in the string, so angle brackets appear as
            // typed.
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
            label->setWordWrap(true);
            label->setFont(ui::Theme::app().font(ui::TextRole::bodyMedium));
            return label;
        }(),
        [selected] {
            CommonCardOptions options;
            options.selected = selected;
            options.padding = QMargins(12, 12, 12, 12);
            return options;
        }(),
        std::move(onPressed), nullptr, parent)
{
}

} // namespace korvel::widgets
