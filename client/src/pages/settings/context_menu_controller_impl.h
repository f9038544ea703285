#pragma once

// The code area's selection menu: which entries it offers for the editing value (copy, paste, cut, select all),
// when it shows and when it hides. The first build after show keeps the menu; a later rebuild without a
// selection hides it; a tap on an entry runs it and hides the menu. SelectionToolbar draws it.

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace korvel::settings {

enum class SelectionEntry { copy, paste, cut, selectAll };

// What the menu looks at: the length of the whole text and of the selection.
struct EditingValue {
    int textLength = 0;
    int selectionLength = 0;
    bool operator==(const EditingValue&) const = default;
};

// The entries for value, in their order.
QList<SelectionEntry> selectionEntries(const EditingValue& value);
QString selectionEntryLabel(SelectionEntry entry);

class ContextMenuControllerImpl : public QObject {
    Q_OBJECT

public:
    // run carries out an entry on the code area.
    explicit ContextMenuControllerImpl(std::function<void(SelectionEntry)> run, QObject* parent = nullptr);

    bool isShown() const { return _shown; }
    const QList<SelectionEntry>& entries() const { return _entries; }
    QPoint primaryAnchor() const { return _primary; }
    // The anchor below; the origin when none was given.
    QPoint secondaryAnchor() const { return _secondary; }

    // Hides a menu that is shown, then shows a new one at the anchors and builds it for value.
    void show(QPoint primary, std::optional<QPoint> secondary, const EditingValue& value);
    // The editing value changed: the entries are built again, and a menu without a selection goes away unless
    // this is its first build.
    void rebuild(const EditingValue& value);
    // Follows a selection that moved while the menu is shown; nothing while it is hidden.
    void moveTo(QPoint primary, std::optional<QPoint> secondary);
    // Runs the entry and hides the menu.
    void tap(SelectionEntry entry);
    void hide();

signals:
    // Shown, hidden, moved or rebuilt.
    void changed();

private:
    void build(const EditingValue& value);

    std::function<void(SelectionEntry)> _run;
    bool _shown = false;
    bool _firstBuild = true;
    QPoint _primary;
    QPoint _secondary;
    QList<SelectionEntry> _entries;
};

// The floating toolbar of the selection menu, placed in host over the anchors (host coordinates): above the
// primary anchor, or below the secondary one when there is no room above. A press outside the toolbar and
// outside the grouped area (the code area) hides the menu.
class SelectionToolbar : public QFrame {
    Q_OBJECT

public:
    SelectionToolbar(ContextMenuControllerImpl* controller, QWidget* host, QWidget* groupedArea);
    ~SelectionToolbar() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void place();

    ContextMenuControllerImpl* _controller;
    QPointer<QWidget> _groupedArea;
    QHBoxLayout* _row;
    bool _filtering = false;
};

} // namespace korvel::settings
