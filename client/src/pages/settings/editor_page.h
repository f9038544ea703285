#pragma once

// The code editor page for one named text: a title field, a code area with highlighting, line numbers, folding and
// a find panel, undo and redo, import from an https address or a file. It stores nothing: it hands the title and
// the text to the caller's save callback and asks the caller's leave callback before it closes.

#include "models/shared_records.h"
#include "pages/settings/context_menu_controller_impl.h"
#include "pages/settings/scripts_controller.h"

#include <QCoroTask>
#include <QRgb>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QsciScintilla;
class QToolButton;

namespace korvel::app {
class GlobalState;
}

namespace korvel::panel {
class Request;
}

namespace korvel::state {
class Container;
}

namespace korvel::settings {

class FindPanel;

enum class EditorLanguage { yaml, javaScript, json };

// The find state over a text: the matches of the query and the current one.
class EditorFind {
public:
    struct Match {
        int start = 0;
        int length = 0;
        bool operator==(const Match&) const = default;
    };

    // Searches text again with the query and the options; the current match is the first one at or after from.
    void search(const QString& text, const QString& query, bool caseSensitive, bool regex, int from = 0);
    const QList<Match>& matches() const { return _matches; }
    std::optional<int> current() const { return _current; }
    bool hasResult() const { return _current.has_value(); }
    void next();
    void previous();
    // "3/12", or the "none" text without a result.
    QString label() const;

private:
    QList<Match> _matches;
    std::optional<int> _current;
};

// The code area's colours for one appearance: every text colour keeps 4.5:1 on the paper and on the caret line.
struct EditorPalette {
    QRgb paper;
    QRgb caretLine;
    QRgb selection;
    QRgb text;
    QRgb comment;
    QRgb keyword;
    QRgb string;
    QRgb number;
    QRgb name;
    QRgb gutter;
};
const EditorPalette& editorPalette(bool dark);

// An import address: none when acceptable (https only: fetched code would run with the configuration in reach),
// else the error to show.
std::optional<QString> importUrlError(const QString& text);

struct EditorProps {
    QString title;
    QString content;
    QList<EditorLanguage> languages;
    // Called by the save button; true closes the page.
    std::function<QCoro::Task<bool>(QString title, QString text)> onSave;
    // Asked before the page closes.
    std::function<QCoro::Task<LeaveAnswer>(QString title, QString text)> onLeave;
    // Downloads an https address as text; fails on any failure.
    std::function<QCoro::Task<QString>(QString url)> fetch;
    // The import address, none when dismissed.
    std::function<QCoro::Task<std::optional<QString>>()> askUrl;
    // A file the user picks, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> pickFile;
    std::function<void(const QString&)> notify;
    // Gives the mobile layout flag; without it the page's window width decides.
    state::Container* container = nullptr;
};

class EditorPage : public QWidget {
    Q_OBJECT

public:
    explicit EditorPage(EditorProps props, QWidget* parent = nullptr);

    // The real fetch (through request), address dialog, file picker and messages over the global state; either
    // may be null.
    static void fillServices(EditorProps& props, app::GlobalState* state, panel::Request* request, QString downloadDir);

    QString title() const;
    QString text() const;
    void setText(const QString& text);
    bool saveEnabled() const;
    QsciScintilla* editor() const { return _editor; }
    QLineEdit* titleField() const { return _title; }
    QToolButton* saveButton() const { return _save; }
    FindPanel* findPanel() const { return _findPanel; }
    const EditorFind& find() const { return _find; }
    ContextMenuControllerImpl* selectionMenu() const { return _selectionMenu; }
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
    void runSelectionEntry(SelectionEntry entry);
    EditingValue editingValue() const;

    EditorProps _props;
    QLineEdit* _title;
    QsciScintilla* _editor;
    QToolButton* _save;
    FindPanel* _findPanel;
    ContextMenuControllerImpl* _selectionMenu;
    EditorFind _find;
    bool _followsProvider = false;
};

} // namespace korvel::settings
