/*
 * Lays out a settings row from the widgets and the delegate it is given, and turns a tap into that
 * delegate's action. The constructor builds the layout once and makes the radio or the switch
 * itself. After that, isTappable() and tap() both branch on the same variant: the first gates
 * focus, cursor, painting and the tap, the second acts. Dialogs and pages run as coroutines that
 * may outlast the row, so each holds its own copy of the delegate and checks a QPointer before it
 * reports an answer.
 */
#include "widgets/list_item.h"

#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "ui/control_colors.h"
#include "ui/focus.h"
#include "ui/switch.h"
#include "util/detached.h"
#include "widgets/container_transform.h"
#include "widgets/dialog.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvel::widgets {
namespace {

constexpr int kTrailingGap = 16;
constexpr double kFocusRadius = 8;
// A compact radio takes 32 across; the style's 40 wide press target reaches 4 past it into the padding and the gap.
constexpr int kCompactRadio = 32;

QMargins defaultPadding(const ListDelegate& delegate)
{
    return std::holds_alternative<SwitchDelegate>(delegate) ? QMargins(16, 0, 8, 0) : QMargins(16, 0, 16, 0);
}

// Starts from the label's own palette and replaces WindowText, the role QLabel draws its text
// with, so the other colours stay. It runs once at creation and again on each theme change.
void restyle(QLabel* label, ui::TextRole role, ui::ColorRole color)
{
    const ui::Theme& theme = ui::Theme::of(label);
    label->setFont(theme.font(role));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.color(color));
    label->setPalette(palette);
}

} // namespace

QLabel* styledLabel(const QString& text, ui::TextRole role, ui::ColorRole color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // QLabel's default format guesses rich text, so a title such as "<b>x</b>" would lose its
    // tags; plain text shows it as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    restyle(label, role, color);
    // With the label as context object the connection ends with it, so the captured pointer is not
    // used after its deletion.
    QObject::connect(&ui::Theme::app(), &ui::Theme::changed, label,
                     [label, role, color] { restyle(label, role, color); });
    return label;
}

QLabel* ListItem::titleText(const QString& text, QWidget* parent)
{
    return styledLabel(text, ui::TextRole::bodyLarge, ui::ColorRole::onSurface, parent);
}

QLabel* ListItem::subtitleText(const QString& text, QWidget* parent)
{
    QLabel* label = styledLabel(text, ui::TextRole::bodyMedium, ui::ColorRole::onSurfaceVariant, parent);
    label->setWordWrap(true);
    return label;
}

ListItem::ListItem(ListItemProps props, app::GlobalState* state, QWidget* parent)
    : Pressable(parent), _props(std::move(props)), _state(state)
{
    KORVEL_ASSERT(_props.title, _props.title = new QLabel);
    // Makes Qt repaint the row when the pointer enters or leaves, which the hover layer in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QMargins padding = _props.contentPadding.value_or(defaultPadding(_props.delegate));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding.left(), _props.minVerticalPadding, padding.right(), _props.minVerticalPadding);
    layout->setSpacing(0);

    _leading = _props.leading;
    _trailing = _props.trailing;
    if (const auto* radio = std::get_if<RadioDelegate>(&_props.delegate)) {
        _radio = new QRadioButton(this);
        // The caller holds the group, so Qt's exclusivity among radios of one parent is off and
        // the mark follows the delegate's selected alone.
        _radio->setAutoExclusive(false);
        _radio->setChecked(radio->selected);
        // Keyboard focus belongs to the row, so Tab does not stop twice in it.
        _radio->setFocusPolicy(Qt::NoFocus);
        connect(_radio, &QRadioButton::clicked, this, [this] {
            // The click has already checked the button, so it is set back to what the owner gave:
            // with selected false it goes true, then false again, and then onTap runs. The row
            // shows as chosen once the owner updates it. setChecked() does not emit clicked, so
            // this does not recurse.
            _radio->setChecked(std::get<RadioDelegate>(_props.delegate).selected);
            tap();
        });
        _leading = _radio;
    }
    if (const auto* toggle = std::get_if<SwitchDelegate>(&_props.delegate)) {
        _switch = new ui::Switch(this);
        _switch->setChecked(toggle->value);
        // Clicks on the switch and taps on the row, which call click(), both arrive here, so
        // onChanged has a single path.
        connect(_switch, &ui::Switch::clicked, this, [this](bool checked) {
            const auto& current = std::get<SwitchDelegate>(_props.delegate);
            if (current.onChanged) {
                current.onChanged(checked);
            }
        });
        _trailing = _switch;
    }

    if (_leading) {
        _leading->setParent(this);
        const int gap = _props.horizontalTitleGap.value_or(kDefaultTitleGap);
        // Half of what the radio's hint has beyond 32 is taken from the padding and from the gap.
        // With a hint of 40 the overhang is 4: margin 12, radio 40, gap 12, so the texts start at
        // 64, just as with 16 + 32 + 16. A hint of 32 or less changes nothing.
        const int overhang = _radio ? std::max(0, (_radio->sizeHint().width() - kCompactRadio) / 2) : 0;
        if (overhang > 0) {
            layout->setContentsMargins(std::max(0, padding.left() - overhang), _props.minVerticalPadding,
                                       padding.right(), _props.minVerticalPadding);
        }
        layout->addWidget(_leading, 0, Qt::AlignVCenter);
        layout->addSpacing(std::max(0, gap - overhang));
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    _props.title->setParent(this);
    texts->addWidget(_props.title);
    if (_props.subtitle) {
        _props.subtitle->setParent(this);
        texts->addWidget(_props.subtitle);
    }
    // The stretch gives the texts the spare width, which pushes the trailing widget to the right
    // edge.
    layout->addLayout(texts, 1);
    layout->setAlignment(texts, Qt::AlignVCenter);
    if (_trailing) {
        _trailing->setParent(this);
        layout->addSpacing(kTrailingGap);
        layout->addWidget(_trailing, 0, Qt::AlignVCenter);
    }
    setFocusPolicy(isTappable() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A wrapping subtitle has layouts ask the height for a width rather than the size hint; this bound holds there.
    setMinimumHeight(minHeight());
}

bool ListItem::isTappable() const
{
    return std::visit(
        [this](const auto& delegate) {
            using D = std::decay_t<decltype(delegate)>;
            if constexpr (std::is_same_v<D, Delegate>) {
                return static_cast<bool>(_props.onTap);
            } else if constexpr (std::is_same_v<D, RadioDelegate>) {
                return static_cast<bool>(delegate.onTap);
            } else if constexpr (std::is_same_v<D, InputDelegate> || std::is_same_v<D, OptionsDelegate>) {
                // Both dialogs dereference _state, so without it the row is inert.
                return _state != nullptr;
            } else {
                // A switch flips and a page opens even when no callback is set.
                return true;
            }
        },
        _props.delegate);
}

// The guard is a precondition of the branches below: it ensures a plain or radio onTap is set, as
// calling an empty std::function throws, and that _state is not null for the dialogs.
void ListItem::tap()
{
    if (!isTappable()) {
        return;
    }
    std::visit(
        [this](const auto& delegate) {
            using D = std::decay_t<decltype(delegate)>;
            if constexpr (std::is_same_v<D, Delegate>) {
                _props.onTap();
            } else if constexpr (std::is_same_v<D, SwitchDelegate>) {
                // As a click on the switch: it flips and reports the new value.
                _switch->click();
            } else if constexpr (std::is_same_v<D, RadioDelegate>) {
                delegate.onTap();
            } else if constexpr (std::is_same_v<D, InputDelegate>) {
                detached(openInput(delegate), this);
            } else if constexpr (std::is_same_v<D, OptionsDelegate>) {
                detached(openOptions(delegate), this);
            } else {
                detached(openPage(delegate), this);
            }
        },
        _props.delegate);
}

// The delegate comes by value, so the coroutine keeps its own copy while suspended; a reference
// into _props would dangle if the row were deleted meanwhile.
QCoro::Task<> ListItem::openInput(InputDelegate delegate)
{
    const QPointer self(this);
    InputDialogProps props{delegate.title,      delegate.value, delegate.suffixText, std::nullopt,
                           delegate.resetValue, std::nullopt,   delegate.validator,  delegate.maxLength};
    QCoro::Task<std::optional<QString>> shown = showInputDialog(*_state, std::move(props));
    const std::optional<QString> result = co_await shown;
    // If the row went away while the dialog was open, the answer is dropped and onChanged is not
    // called.
    if (!self) {
        co_return;
    }
    if (delegate.onChanged) {
        delegate.onChanged(result);
    }
}

// Reports an index into labels, not a text; optionsDelegate() maps it back to the option, so with
// three options 2 gives the third, and none stays none.
QCoro::Task<> ListItem::openOptions(OptionsDelegate delegate)
{
    const QPointer self(this);
    QCoro::Task<std::optional<int>> shown =
        showOptionsDialog(*_state, delegate.title, delegate.labels, delegate.current);
    const std::optional<int> result = co_await shown;
    if (!self) {
        co_return;
    }
    if (delegate.onChanged) {
        delegate.onChanged(result);
    }
}

QCoro::Task<> ListItem::openPage(OpenDelegate delegate)
{
    const QPointer self(this);
    std::optional<navigation::RouteResult> result;
    // The form is chosen at the moment of the tap. Both branches fill result, which is why it can
    // be dereferenced below without a check.
    if (navigation::isMobileView(this)) {
        // The page grows out of the row.
        OpenContainer::OpenBuilder builder = [page = delegate.page](QWidget* parent, const OpenContainer::Close&) {
            return page(parent);
        };
        QCoro::Task<navigation::RouteResult> pushed = openContainerFrom(this, std::move(builder));
        result = co_await pushed;
    } else {
        const navigation::SheetBuilder builder = [page = delegate.page](QWidget* parent, navigation::SheetType) {
            return page(parent);
        };
        navigation::ExtendProps props;
        // Width and blur apply to the sheet alone; the mobile branch ignores them.
        props.maxWidth = delegate.maxWidth;
        props.blur = delegate.blur;
        QCoro::Task<navigation::RouteResult> shown = navigation::showExtend(this, builder, props);
        result = co_await shown;
    }
    if (!self) {
        co_return;
    }
    if (delegate.onResult) {
        delegate.onResult(*result);
    }
}

// An explicit minTileHeight wins even below the defaults: 40 gives 40, with or without a subtitle.
int ListItem::minHeight() const
{
    if (_props.minTileHeight) {
        return *_props.minTileHeight;
    }
    return _props.subtitle ? kTwoLineHeight : kOneLineHeight;
}

// The vertical size policy is Fixed, so this hint sets the height. The layout's hint already
// includes the vertical padding: a 20 high title with 12 above and below gives 44 and is raised to
// 56, while a taller row keeps its own height.
QSize ListItem::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return {hint.width(), std::max(hint.height(), minHeight())};
}

QSize ListItem::minimumSizeHint() const
{
    const QSize hint = QWidget::minimumSizeHint();
    return {hint.width(), std::max(hint.height(), minHeight())};
}

void ListItem::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    if (!isTappable()) {
        return;
    }
    ui::ControlState state;
    state.hovered = isHovered();
    state.pressed = isPressed();
    // The row can hold focus without a ring, since the ring is meant for focus reached by
    // keyboard.
    state.focused = ui::hasKeyboardFocus(this) && focusPolicy() != Qt::NoFocus;
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor layer = ui::stateLayer(theme.onSurface(), state);
    QPainter painter(this);
    if (layer.alpha() > 0) {
        painter.fillRect(rect(), layer);
    }
    // Drawn after the state layer, so the fill does not cover the ring.
    if (state.focused) {
        ui::drawFocusRing(&painter, rect(), kFocusRadius, theme.primary());
    }
}

} // namespace korvel::widgets
