#pragma once

// The editor of a list of texts (ListInputPage) and its controller, which the map editor (map_editor.h) shares:
// rows are added and edited in an AddDialog with a uniqueness check, selected with round check boxes (all at
// once too), deleted as a selection, dragged into a new order, and reset to the opening state after a
// confirmation. The pages change nothing themselves: leaving one hands back the edited value.

#include "app/global_state.h"
#include "base/collections.h"
#include "widgets/input_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace korvel::widgets {

class CommonScaffold;

// One row: the list editor uses key alone; the map editor a key and a value. serial tells entries apart, so the
// map editor counts an entry edited back to its old texts as a change.
struct EditorEntry {
    QString key;
    QString value;
    quint64 serial = 0;
};

class InputPageController : public QObject {
    Q_OBJECT

public:
    // Which buttons the app bar shows, left to right: delete or reset, then select-all or add.
    struct Actions {
        bool remove = false;
        bool reset = false;
        bool selectAll = false;
        bool add = false;

        bool operator==(const Actions&) const = default;
    };

    // The list editor: items are unique texts, at most valueMaxLength characters in the dialog.
    static InputPageController* forList(const QStringList& items, std::optional<int> valueMaxLength,
                                        app::GlobalState* state, QObject* parent = nullptr);
    // The map editor; a read-only one shows its pairs without any editing.
    static InputPageController* forMap(const Map<QString, QString>& map, std::optional<int> keyMaxLength,
                                       std::optional<int> valueMaxLength, bool readOnly, app::GlobalState* state,
                                       QObject* parent = nullptr);

    bool isMap() const { return _map; }
    bool isReadOnly() const { return _readOnly; }
    const QList<EditorEntry>& items() const { return _items; }
    // Selected keys (the list editor's texts).
    const QSet<QString>& selection() const { return _selection; }
    bool isSelected(const EditorEntry& entry) const { return _selection.contains(entry.key); }
    // A row tap selects while anything is selected (and the page is editable).
    bool isSelecting() const { return !_selection.isEmpty() && !_readOnly; }
    // The items differ from the opening state (the list editor by text, the map editor by entry).
    bool hasChanges() const;
    Actions actions() const;

    void toggleSelected(const QString& key);
    // Everything selected clears the selection; otherwise everything becomes selected.
    void selectAll();
    void deleteSelected();
    // The row at from ends at index to.
    void reorder(int from, int to);
    // Back tried to leave: clears a selection and stays (false), else true: the page may go with its result.
    bool back();

    // The dialog for adding (none) or editing the row at index.
    AddDialogProps addOrEditProps(std::optional<int> index) const;
    // What the dialog gave, applied: appended when adding, in the edited row's place when editing.
    void applyAddOrEdit(std::optional<int> index, const AddDialogResult& result);
    // Shows the dialog through the global state and applies its answer.
    QCoro::Task<> addOrEdit(std::optional<int> index);
    // Asks to confirm, then goes back to the opening state.
    QCoro::Task<> reset();
    void resetNow();

    QStringList listResult() const;
    Map<QString, QString> mapResult() const;

signals:
    void changed();

private:
    InputPageController(bool map, bool readOnly, QList<EditorEntry> items, std::optional<int> keyMaxLength,
                        std::optional<int> valueMaxLength, app::GlobalState* state, QObject* parent);
    void setItems(QList<EditorEntry> items);
    void setSelection(QSet<QString> selection);

    bool _map;
    bool _readOnly;
    QList<EditorEntry> _items;
    QList<EditorEntry> _origin;
    QSet<QString> _selection;
    std::optional<int> _keyMaxLength;
    std::optional<int> _valueMaxLength;
    app::GlobalState* _state; // not owned
    quint64 _nextSerial = 1;
};

// The body of an editor: its rows as grouped cards, reorderable by a long press and drag; "No data" when empty.
class InputPageBody : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLongPressMs = 500;

    // titles gives a row's title and subtitle (the subtitle may be null).
    using RowTexts = std::function<std::pair<QWidget*, QWidget*>(const EditorEntry& entry)>;

    InputPageBody(InputPageController* controller, RowTexts texts, Clock& clock, QWidget* parent = nullptr);

    // The rows in order.
    QList<QWidget*> rows() const;
    // The row at a position in the body, or -1.
    int rowAt(QPoint position) const;
    // "No data", shown while there is no row.
    QWidget* emptyView() const { return _empty; }
    // The dragged row's floating copy; null while no row is dragged.
    QWidget* dragDecorator() const { return _decorator; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void startDrag(int index);
    void moveDrag(QPoint position);
    void endDrag();

    InputPageController* _controller; // not owned
    RowTexts _texts;
    Clock& _clock;
    QWidget* _column;   // child of the scroll area
    QVBoxLayout* _rows; // of _column
    QWidget* _empty;    // child
    QWidget* _scroll;   // child
    std::unique_ptr<TimerHandle> _pressTimer;
    int _pressed = -1;
    int _dragging = -1;
    int _dropAt = -1;
    QWidget* _decorator = nullptr; // the dragged row's floating copy
};

// A page that edits a list of texts; leaving it (Back with nothing selected) pops it with the list.
class ListInputPage : public QWidget {
    Q_OBJECT

public:
    ListInputPage(const QString& title, const QStringList& items, std::function<QWidget*(const QString&)> titleBuilder,
                  int valueMaxLength, app::GlobalState& state, Clock& clock = Clock::system(),
                  QWidget* parent = nullptr);

    InputPageController& controller() { return *_controller; }
    CommonScaffold* scaffold() const { return _scaffold; }
    InputPageBody* body() const { return _body; }

private:
    InputPageController* _controller; // child
    CommonScaffold* _scaffold;        // child
    InputPageBody* _body;             // child of the scaffold
};

// The group of app-bar buttons bindEditorActions gives the scaffold; a button the controller does not offer now is
// null.
class EditorActions : public QWidget {
    Q_OBJECT

public:
    struct Buttons {
        QAbstractButton* remove = nullptr;
        QAbstractButton* reset = nullptr;
        QAbstractButton* selectAll = nullptr;
        QAbstractButton* add = nullptr;
    };
    explicit EditorActions(Buttons buttons, QWidget* parent = nullptr) : QWidget(parent), _buttons(buttons) {}
    const Buttons& buttons() const { return _buttons; }

private:
    Buttons _buttons; // children
};

// The app-bar buttons of an editor for its controller's current actions; the scaffold's actions follow changes.
void bindEditorActions(CommonScaffold* scaffold, InputPageController* controller);
// Back on an editor page: a selection is cleared first, else the page pops with result().
void bindEditorBack(QWidget* page, InputPageController* controller, std::function<QVariant()> result);

} // namespace korvel::widgets
