#pragma once

// The code editor page for one named text: a title field, a code area with highlighting, line numbers, folding and
// a find panel, undo and redo, import from an https address or a file. It stores nothing: it hands the title and
// the text to the caller's save callback and asks the caller's leave callback before it closes.

#include "pages/settings/context_menu_controller_impl.h"
#include "pages/settings/editor_props.h"

#include <QCoroTask>
#include <QWidget>

#include <utility>

class QLineEdit;
class QsciScintilla;
class QToolButton;

namespace korvel::code_editor {

class FindPanel;

class EditorPage : public QWidget {
    Q_OBJECT

public:
    explicit EditorPage(settings::EditorProps props, QWidget* parent = nullptr);

    QString title() const;
    QString text() const;
    void setText(const QString& text);
    bool saveEnabled() const;
    QsciScintilla* editor() const { return _editor; }
    QLineEdit* titleField() const { return _title; }
    QToolButton* saveButton() const { return _save; }
    FindPanel* findPanel() const { return _findPanel; }
    const settings::EditorFind& find() const { return _find; }
    settings::ContextMenuControllerImpl* selectionMenu() const { return _selectionMenu; }
    // The more menu's entries as they stand (undo and redo without an action while there is nothing to do).
    QList<PopupMenuItemData> menuItems();

    // Replaces the whole text as one undoable edit.
    void replaceAll(const QString& text);
    QCoro::Task<> importFromUrl();
    QCoro::Task<> importFromFile();
    void openFind();
    void closeFind();
    // Shows the selection menu at a point of the code area.
    void showSelectionMenu(QPoint at);
    // Runs the save callback; closes the page when it says so.
    QCoro::Task<> save();
    // Asks the leave callback; true when the page may close.
    QCoro::Task<bool> mayLeave();

signals:
    // The page wants to close (after a save).
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateSave();
    void updateFind(bool keepPosition = false);
    void showFindMatch();
    void markFindMatches();
    void runSelectionEntry(settings::SelectionEntry entry);
    settings::EditingValue editingValue() const;
    // Where the selection menu stands at x (page coordinates): above the selection's first line, else below its
    // last one; without a selection, above or below the caret's line.
    std::pair<QPoint, QPoint> selectionAnchors(int x) const;

    settings::EditorProps _props;
    QLineEdit* _title;
    QsciScintilla* _editor;
    QToolButton* _save;
    FindPanel* _findPanel;
    settings::ContextMenuControllerImpl* _selectionMenu;
    settings::EditorFind _find;
    int _findIndicator = 0;
    bool _followsProvider = false;
};

} // namespace korvel::code_editor
