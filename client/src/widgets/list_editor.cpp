/*
 * Edits a list of texts or a key-value map as rows that can be added, changed, selected, deleted
 * and dragged into order. The controller holds the current rows, the rows it started with and the
 * selection; its changed signal makes the body rebuild its rows and the scaffold its action
 * buttons, whose clicks call the controller again. Row indexes are passed between the body and the
 * controller, so the widgets must stay in the order of the items. Going back first gives up a
 * selection and only then pops the page with the result.
 */
#include "widgets/list_editor.h"

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "ui/button.h"
#include "ui/color_ext.h"
#include "ui/paint.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/list_item.h"
#include "widgets/list_item_card.h"
#include "widgets/page_scaffold.h"
#include "widgets/page_scope.h"
#include "widgets/status_view.h"

#include "assets/assets.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::widgets {
namespace {

constexpr int kListPadding = 16;
constexpr int kListBottom = 80;
constexpr int kActionGap = 2;
constexpr int kTrailingGap = 8;

// Gives each pair the next serial and leaves the counter behind the last one: three pairs starting
// at 1 get 1, 2 and 3, and next ends at 4.
QList<EditorEntry> numbered(const QList<std::pair<QString, QString>>& pairs, quint64& next)
{
    QList<EditorEntry> out;
    for (const auto& [key, value] : pairs) {
        out << EditorEntry{key, value, next++};
    }
    return out;
}

QWidget* fixedGap(int width)
{
    auto* gap = new QWidget;
    gap->setFixedWidth(width);
    return gap;
}

ui::Button* compactButton(ui::ButtonKind kind, const QString& text, const QString& name)
{
    auto* button = new ui::Button(kind, text);
    button->setObjectName(name);
    // Equal minimum and maximum fix the height at 32, while the width still follows the text.
    button->setMinimumHeight(32);
    button->setMaximumHeight(32);
    return button;
}

ui::IconButton* compactIconButton(const QString& icon, const QString& name)
{
    const ui::Theme& theme = ui::Theme::app();
    auto* button = new ui::IconButton(ui::IconButtonKind::tonal, assets::icon(icon, theme.onSecondaryContainer()));
    button->setObjectName(name);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(32, 32);
    return button;
}

// The map editor's handle: a press on it drags its row at once, where the rest of the row needs a long press.
class DragHandle : public QWidget {
public:
    static constexpr int kSize = 24;
    static constexpr int kIcon = 20;

    explicit DragHandle(QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedSize(kSize, kSize);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The theme is looked up at each paint, so the icon takes the colours valid at that
        // moment. The pixmap is made for the screen's pixel ratio and centred: (24 - 20) / 2
        // leaves 2 pixels on each side.
        const ui::Theme& theme = ui::Theme::of(this);
        QPainter p(this);
        const QPixmap icon = ui::tintedIcon(assets::icon(QStringLiteral("drag_indicator"), theme.onSurfaceVariant()),
                                            QSize(kIcon, kIcon), theme.onSurfaceVariant(), devicePixelRatioF());
        p.drawPixmap(QRect((width() - kIcon) / 2, (height() - kIcon) / 2, kIcon, kIcon), icon);
    }
};

// dynamic_cast is needed because DragHandle has no Q_OBJECT of its own, which qobject_cast would
// require.
bool isDragHandle(const QObject* object) { return dynamic_cast<const DragHandle*>(object) != nullptr; }

} // namespace

// ---- InputPageController --------------------------------------------------------------------------------------

InputPageController::InputPageController(bool map, bool readOnly, QList<EditorEntry> items,
                                         std::optional<int> keyMaxLength, std::optional<int> valueMaxLength,
                                         app::GlobalState* state, QObject* parent)
    : QObject(parent),
      _map(map),
      _readOnly(readOnly),
      _items(items),
      _origin(std::move(items)),
      _keyMaxLength(keyMaxLength),
      _valueMaxLength(valueMaxLength),
      _state(state)
{
    // Continues after the serials given by numbered() in forList() and forMap(), which start at 1:
    // three rows hold 1 to 3, so the next new row gets 4. A serial used twice could make a changed
    // map row look like the original one in hasChanges().
    _nextSerial = _items.size() + 1;
}

InputPageController* InputPageController::forList(const QStringList& items, std::optional<int> valueMaxLength,
                                                  app::GlobalState* state, QObject* parent)
{
    // In a list the text is stored as the key and the value stays empty. Selection, uniqueness and
    // the edit dialog all work on the key, so they serve lists and maps alike.
    QList<std::pair<QString, QString>> pairs;
    for (const QString& item : items) {
        pairs.append({item, QString()});
    }
    quint64 serial = 1;
    return new InputPageController(false, false, numbered(pairs, serial), std::nullopt, valueMaxLength, state, parent);
}

InputPageController* InputPageController::forMap(const Map<QString, QString>& map, std::optional<int> keyMaxLength,
                                                 std::optional<int> valueMaxLength, bool readOnly,
                                                 app::GlobalState* state, QObject* parent)
{
    quint64 serial = 1;
    return new InputPageController(true, readOnly, numbered(map.entries(), serial), keyMaxLength, valueMaxLength, state,
                                   parent);
}

// Compares row by row, so a new order counts as a change. A map compares serials, because
// applyAddOrEdit() gives an edited row a new one and a changed value would not show in the key. A
// list compares texts: deleting the last row "b" and adding "b" again is no change there, but the
// same steps in a map are, as the new row has a new serial.
bool InputPageController::hasChanges() const
{
    if (_items.size() != _origin.size()) {
        return true;
    }
    for (int i = 0; i < _items.size(); ++i) {
        const bool same = _map ? _items[i].serial == _origin[i].serial : _items[i].key == _origin[i].key;
        if (!same) {
            return true;
        }
    }
    return false;
}

// While rows are selected only remove and select-all are offered; otherwise add, and reset once
// something has changed. A read-only editor offers none of them.
InputPageController::Actions InputPageController::actions() const
{
    Actions actions;
    if (_readOnly) {
        return actions;
    }
    const bool selecting = !_selection.isEmpty();
    actions.remove = selecting;
    actions.reset = !selecting && hasChanges();
    actions.selectAll = selecting;
    actions.add = !selecting;
    return actions;
}

void InputPageController::setItems(QList<EditorEntry> items)
{
    _items = std::move(items);
    emit changed();
}

// An equal selection emits nothing, since each changed signal rebuilds all rows and buttons.
void InputPageController::setSelection(QSet<QString> selection)
{
    if (selection == _selection) {
        return;
    }
    _selection = std::move(selection);
    emit changed();
}

void InputPageController::toggleSelected(const QString& key)
{
    if (_readOnly) {
        return;
    }
    QSet<QString> next = _selection;
    // QSet::remove() tells whether the key was there, so one call both deselects and detects the
    // other case.
    if (!next.remove(key)) {
        next.insert(key);
    }
    setSelection(std::move(next));
}

void InputPageController::selectAll()
{
    if (_readOnly) {
        return;
    }
    QSet<QString> all;
    for (const EditorEntry& entry : _items) {
        all.insert(entry.key);
    }
    // Works as a switch: with rows a and b and only a selected, the first call selects both, and
    // the next one finds everything selected and clears the selection.
    setSelection(_selection.contains(all) ? QSet<QString>() : all);
}

void InputPageController::deleteSelected()
{
    if (_readOnly || _selection.isEmpty()) {
        return;
    }
    QList<EditorEntry> kept;
    for (const EditorEntry& entry : _items) {
        if (!_selection.contains(entry.key)) {
            kept << entry;
        }
    }
    // Cleared directly and not through setSelection(), so that changed is emitted once, by
    // setItems(), when the rows and the selection already fit together.
    _selection.clear();
    setItems(std::move(kept));
}

void InputPageController::reorder(int from, int to)
{
    if (_readOnly || from < 0 || from >= _items.size() || to < 0 || to >= _items.size() || from == to) {
        return;
    }
    QList<EditorEntry> next = _items;
    // The second index is the place the row has after the move: moving 0 to 2 turns a, b, c into
    // b, c, a. moveDrag() computes its drop index in the same sense.
    next.move(from, to);
    setItems(std::move(next));
}

// True lets the page close. With a selection the call only clears it and answers false, so a
// second call is needed to leave.
bool InputPageController::back()
{
    if (!_selection.isEmpty()) {
        setSelection({});
        return false;
    }
    return true;
}

// An index outside the rows is treated like none and gives the props for adding. The validators
// keep their own copies of the rows and of the edited row, so they do not depend on the controller
// while the dialog is open.
AddDialogProps InputPageController::addOrEditProps(std::optional<int> index) const
{
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    const std::optional<EditorEntry> edited =
        index && *index >= 0 && *index < _items.size() ? std::optional(_items[*index]) : std::nullopt;
    // Unique among the rows, except for the edited row's own text.
    const QList<EditorEntry> items = _items;
    const auto unique = [items, edited](const QString& name) {
        // An empty text matches no row with a key and passes here; the dialog's own check for
        // empty texts runs after this one and rejects it.
        return [items, edited, name](const QString& text) -> std::optional<QString> {
            if (edited && text == edited->key) {
                return std::nullopt;
            }
            for (const EditorEntry& entry : items) {
                if (entry.key == text) {
                    return l10n::currentAppLocalizations().existsTip(name);
                }
            }
            return std::nullopt;
        };
    };
    AddDialogProps props;
    props.title = edited ? texts.edit() : texts.add();
    if (_map) {
        // Only the key has to be unique in a map; two keys may have the same value.
        props.keyField = Field{texts.key(), edited ? edited->key : QString(), Field::Validator(unique(texts.key()))};
        props.valueField = Field{texts.value(), edited ? edited->value : QString(), std::nullopt};
        props.keyMaxLength = _keyMaxLength;
    } else {
        // The list's text lives in the key, so the value field is filled from there and checked
        // for duplicates.
        props.valueField =
            Field{texts.value(), edited ? edited->key : QString(), Field::Validator(unique(texts.value()))};
    }
    props.valueMaxLength = _valueMaxLength;
    return props;
}

void InputPageController::applyAddOrEdit(std::optional<int> index, const AddDialogResult& result)
{
    if (_readOnly) {
        return;
    }
    // An edited row also gets a fresh serial, which is what lets hasChanges() notice an edited map
    // row.
    const EditorEntry entry = _map ? EditorEntry{result.key.value_or(QString()), result.value, _nextSerial++}
                                   : EditorEntry{result.value, QString(), _nextSerial++};
    QList<EditorEntry> next = _items;
    if (!index) {
        next << entry;
        setItems(std::move(next));
        return;
    }
    KORVEL_ASSERT(*index >= 0 && *index < _items.size(), return );
    // The first row with the edited key: a changed key keeps the row's place.
    const QString editedKey = _items[*index].key;
    for (int i = 0; i < next.size(); ++i) {
        if (next[i].key == editedKey) {
            next[i] = entry;
            break;
        }
    }
    setItems(std::move(next));
}

QCoro::Task<> InputPageController::addOrEdit(std::optional<int> index)
{
    if (_readOnly || !_state) {
        co_return;
    }
    // The controller may be destroyed while the dialog is open. No member may be touched after the
    // await until self has been checked.
    const QPointer self(this);
    QCoro::Task<std::optional<AddDialogResult>> shown = showAddDialog(*_state, addOrEditProps(index));
    const std::optional<AddDialogResult> result = co_await shown;
    if (!self || !result) {
        co_return;
    }
    applyAddOrEdit(index, *result);
}

QCoro::Task<> InputPageController::reset()
{
    if (!_state) {
        co_return;
    }
    const QPointer self(this);
    QCoro::Task<std::optional<bool>> asked = _state->showMessage(l10n::currentAppLocalizations().resetPageChangesTip());
    const std::optional<bool> confirmed = co_await asked;
    // Comparing the optional with true covers both a refusal and a message closed without an
    // answer.
    if (!self || confirmed != true) {
        co_return;
    }
    resetNow();
}

// The original serials come back with the rows, so hasChanges() is false afterwards for maps too.
void InputPageController::resetNow() { setItems(_origin); }

QStringList InputPageController::listResult() const
{
    QStringList out;
    for (const EditorEntry& entry : _items) {
        out << entry.key;
    }
    return out;
}

Map<QString, QString> InputPageController::mapResult() const
{
    Map<QString, QString> out;
    for (const EditorEntry& entry : _items) {
        out.insert(entry.key, entry.value);
    }
    return out;
}

// ---- InputPageBody --------------------------------------------------------------------------------------------

InputPageBody::InputPageBody(InputPageController* controller, RowTexts texts, Clock& clock, QWidget* parent)
    : QWidget(parent), _controller(controller), _texts(std::move(texts)), _clock(clock)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _column = new QWidget;
    _column->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(kListPadding, kListPadding, kListPadding, kListBottom);
    column->setSpacing(0);
    // The rows get a layout of their own, so positions in it are row indexes and the stretch added
    // after it does not count. The stretch keeps a few rows at the top of the view.
    _rows = new QVBoxLayout;
    _rows->setSpacing(0);
    column->addLayout(_rows);
    column->addStretch(1);
    scroll->setWidget(_column);
    _scroll = scroll;
    layout->addWidget(scroll);

    _empty =
        new NullStatus(l10n::currentAppLocalizations().noData(), new IllustrationView(EmptyIllustration::data), this);
    _empty->setObjectName(QStringLiteral("noData"));
    layout->addWidget(_empty, 1);

    connect(_controller, &InputPageController::changed, this, &InputPageBody::rebuild);
    // Must come last, as it fills _rows and shows either the scroll area or the empty state.
    rebuild();
}

// The widgets in layout order, which rebuild() makes the order of the controller's items. The
// index of a widget in this list can therefore be used as an item index.
QList<QWidget*> InputPageBody::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < _rows->count(); ++i) {
        if (QWidget* row = _rows->itemAt(i)->widget()) {
            out << row;
        }
    }
    return out;
}

// The position is in the body's coordinates. Mapping each row to the body takes the scroll offset
// into account; -1 means that no row lies there.
int InputPageBody::rowAt(QPoint position) const
{
    const QList<QWidget*> all = rows();
    for (int i = 0; i < all.size(); ++i) {
        if (QRect(all[i]->mapTo(this, QPoint(0, 0)), all[i]->size()).contains(position)) {
            return i;
        }
    }
    return -1;
}

// Throws all rows away and builds them again from the controller, so row callbacks may keep plain
// indexes. The timer and the drag have to end first: both hold an index into the old rows, and
// endDrag() still looks its row up among them.
void InputPageBody::rebuild()
{
    _pressTimer.reset();
    _pressed = -1;
    endDrag();
    for (QWidget* row : rows()) {
        _rows->removeWidget(row);
        // A rebuild can start inside a click on one of these rows, so the row is deleted later and
        // not under its own event handler. Until then it is hidden, as it has left the layout but
        // still has its parent.
        row->hide();
        row->deleteLater();
    }
    const QList<EditorEntry>& items = _controller->items();
    const bool editable = !_controller->isReadOnly();
    for (int i = 0; i < items.size(); ++i) {
        const EditorEntry entry = items[i];
        const auto [title, subtitle] = _texts(entry);
        CommonSelectedInputListItemProps props;
        props.selected = _controller->isSelected(entry);
        props.isSelecting = _controller->isSelecting();
        props.title = title;
        props.subtitle = subtitle;
        // Read-only rows get neither callbacks nor the event filter, so they can be neither tapped
        // nor dragged.
        if (editable) {
            props.onSelected = [controller = _controller, key = entry.key] { controller->toggleSelected(key); };
            props.onTap = [controller = _controller, i] { detached(controller->addOrEdit(i), controller); };
        }
        props.isFirst = i == 0;
        props.isLast = i == items.size() - 1;
        if (editable && _controller->isMap()) {
            props.dragHandle = new DragHandle;
        }
        auto* row = new CommonSelectedInputListItem(std::move(props), _column);
        if (editable) {
            row->installEventFilter(this);
            // A press goes to the innermost widget under the pointer, so the filter must sit on
            // the children too, the drag handle among them.
            for (QWidget* child : row->findChildren<QWidget*>()) {
                child->installEventFilter(this);
            }
        }
        _rows->addWidget(row);
    }
    _scroll->setVisible(!items.isEmpty());
    _empty->setVisible(items.isEmpty());
}

// Turns mouse events of the rows and their children into drags. Qt keeps sending moves and the
// release to the widget that was pressed, so their positions are mapped from that widget to the
// body. Events that belong to a drag are consumed; the others go on to the row, so that taps still
// work.
bool InputPageBody::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            _pressed = rowAt(widget->mapTo(this, mouse->position().toPoint()));
            const int index = _pressed;
            if (isDragHandle(widget)) {
                // The row lets go of the press: the drop must not count as its tap.
                startDrag(index);
                return true;
            }
            // A long press starts dragging the row.
            _pressTimer = _clock.schedule(kLongPressMs, [this, index] { startDrag(index); });
        }
        break;
    }
    case QEvent::MouseMove:
        if (_dragging >= 0) {
            moveDrag(widget->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // A release before the long press is over cancels it, and the press stays a normal tap.
        _pressTimer.reset();
        _pressed = -1;
        if (_dragging >= 0) {
            // Both indexes are saved because endDrag() sets them to -1. It runs before reorder(),
            // which emits nothing when the row is dropped at its old place, so no rebuild would
            // clean up then.
            const int from = _dragging;
            const int to = _dropAt;
            endDrag();
            // The row the press began on also sees the release: it must not count as a tap.
            _controller->reorder(from, to);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void InputPageBody::startDrag(int index)
{
    _pressTimer.reset();
    const QList<QWidget*> all = rows();
    // The index is -1 when the press hit no row.
    if (index < 0 || index >= all.size()) {
        return;
    }
    _dragging = index;
    _dropAt = index;
    const EditorEntry entry = _controller->items()[index];
    const auto [title, subtitle] = _texts(entry);
    CommonSelectedInputListItemProps props;
    props.selected = _controller->isSelected(entry);
    props.isSelecting = _controller->isSelecting();
    props.title = title;
    props.subtitle = subtitle;
    props.isDecorator = true;
    if (_controller->isMap()) {
        props.dragHandle = new DragHandle;
    }
    // The dragged copy is a child of the body and not of the column, so rows() does not count it
    // and it can be drawn above the scroll area. It ignores the mouse and starts exactly over its
    // row.
    _decorator = new CommonSelectedInputListItem(std::move(props), this);
    _decorator->setObjectName(QStringLiteral("decorator"));
    QWidget* row = all[index];
    _decorator->setGeometry(QRect(row->mapTo(this, QPoint(0, 0)), row->size()));
    _decorator->setAttribute(Qt::WA_TransparentForMouseEvents);
    _decorator->show();
    _decorator->raise();
    // The row itself keeps its place in the layout, disabled, until endDrag() enables it again.
    row->setEnabled(false);
}

void InputPageBody::moveDrag(QPoint position)
{
    if (!_decorator) {
        return;
    }
    _decorator->move(_decorator->x(), position.y() - _decorator->height() / 2);
    // The index the row ends at: how many other rows lie above the pointer.
    const QList<QWidget*> all = rows();
    // Rows of height 50 at 0, 50 and 100, with the first one dragged: the others have their
    // middles at 75 and 125. A pointer at 100 has one above it and gives 1; at 130 it has both and
    // gives 2, the last place.
    int to = 0;
    for (int i = 0; i < all.size(); ++i) {
        if (i == _dragging) {
            continue;
        }
        const int middle = all[i]->mapTo(this, QPoint(0, all[i]->height() / 2)).y();
        if (middle < position.y()) {
            ++to;
        }
    }
    _dropAt = to;
}

// Does nothing harmful without a drag, so rebuild() can call it each time. Enabling the row again
// needs the same row widgets as when the drag began.
void InputPageBody::endDrag()
{
    if (_dragging >= 0) {
        const QList<QWidget*> all = rows();
        if (_dragging < all.size()) {
            all[_dragging]->setEnabled(true);
        }
    }
    _dragging = -1;
    _dropAt = -1;
    delete _decorator;
    _decorator = nullptr;
}

// ---- the pages ------------------------------------------------------------------------------------------------

void bindEditorActions(CommonScaffold* scaffold, InputPageController* controller)
{
    // Makes the whole button group anew for the controller's present state. It runs once below and
    // then on each changed signal; the scaffold is the context object, so the connection ends with
    // it.
    const auto update = [scaffold, controller] {
        const InputPageController::Actions wanted = controller->actions();
        const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
        QList<QWidget*> actions;
        EditorActions::Buttons buttons;
        if (wanted.remove) {
            auto* button = compactIconButton(QStringLiteral("delete"), QStringLiteral("delete"));
            buttons.remove = button;
            QObject::connect(button, &QAbstractButton::clicked, controller, &InputPageController::deleteSelected);
            actions << button << fixedGap(kActionGap);
        } else if (wanted.reset) {
            auto* button = compactIconButton(QStringLiteral("replay"), QStringLiteral("reset"));
            buttons.reset = button;
            QObject::connect(button, &QAbstractButton::clicked, controller,
                             [controller] { detached(controller->reset(), controller); });
            actions << button << fixedGap(kActionGap);
        }
        if (wanted.selectAll) {
            auto* button = compactButton(ui::ButtonKind::filled, texts.selectAll(), QStringLiteral("selectAll"));
            buttons.selectAll = button;
            QObject::connect(button, &QAbstractButton::clicked, controller, &InputPageController::selectAll);
            actions << button;
        } else if (wanted.add) {
            auto* button = compactButton(ui::ButtonKind::tonal, texts.add(), QStringLiteral("add"));
            buttons.add = button;
            QObject::connect(button, &QAbstractButton::clicked, controller,
                             [controller] { detached(controller->addOrEdit(std::nullopt), controller); });
            actions << button;
        }
        if (!actions.isEmpty()) {
            actions << fixedGap(kTrailingGap);
        }
        // One widget, so the scaffold's own gaps do not split the group.
        auto* group = new EditorActions(buttons);
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (QWidget* action : actions) {
            row->addWidget(action);
        }
        scaffold->setActions(actions.isEmpty() ? QList<QWidget*>() : QList<QWidget*>{group});
        // An empty group was not handed to the scaffold and has no parent, so it has to be deleted
        // here.
        if (actions.isEmpty()) {
            delete group;
        }
    };
    QObject::connect(controller, &InputPageController::changed, scaffold, update);
    update();
}

void bindEditorBack(QWidget* page, InputPageController* controller, std::function<QVariant()> result)
{
    // The handler pops by itself, with the result, and so always answers false to the scope.
    new CommonPopScope(page, [controller, result](QWidget* self) -> QCoro::Task<bool> {
        navigation::Navigator* navigator = navigation::Navigator::of(self);
        // back() is asked only when there is a navigator to pop, so a selection is not cleared for
        // nothing. The result is built at this moment and holds the rows as they are on leaving.
        if (navigator && controller->back()) {
            navigator->pop(result());
        }
        co_return false;
    });
}

ListInputPage::ListInputPage(const QString& title, const QStringList& items,
                             std::function<QWidget*(const QString&)> titleBuilder, int valueMaxLength,
                             app::GlobalState& state, Clock& clock, QWidget* parent)
    : QWidget(parent), _controller(InputPageController::forList(items, valueMaxLength, &state, this))
{
    _body = new InputPageBody(
        _controller,
        [titleBuilder](const EditorEntry& entry) {
            return std::pair<QWidget*, QWidget*>(titleBuilder(entry.key), nullptr);
        },
        clock);
    CommonScaffoldProps props;
    props.title = title;
    props.body = _body;
    _scaffold = new CommonScaffold(std::move(props), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);
    // The scaffold must exist by now, because the first set of buttons is put into it at once.
    bindEditorActions(_scaffold, _controller);
    bindEditorBack(this, _controller, [controller = _controller] { return QVariant(controller->listResult()); });
}

} // namespace korvel::widgets
