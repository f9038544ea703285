#pragma once

// What the script editor page is given and the parts of it that need no editing component: the find state, the
// code colours, the import address check and the services a page needs. The page itself lives in a module of its
// own (ui/web_module.h), loaded the first time one opens: its editing component is large and most runs never show
// it.

#include "models/shared_records.h"
#include "pages/settings/scripts_controller.h"
#include "ui/web_module.h"

#include <QCoroTask>
#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QWidget;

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

// The real fetch (through request), address dialog, file picker and messages over the global state; either may be
// null.
void fillEditorServices(EditorProps& props, app::GlobalState* state, panel::Request* request, QString downloadDir);

// The editor page, made by the module; onClose is given the page when it asks to close after a save.
using EditorPageFactory = QWidget*(EditorProps props, std::function<void(QWidget*)> onClose, QWidget* parent);
inline constexpr ui::ModuleFunction<EditorPageFactory> kEditorPageFactory{ui::Module::editor, "settings.editorPage"};
// A new editor page, loading the module first when it is not; null when it cannot be loaded.
QWidget* makeEditorPage(EditorProps props, std::function<void(QWidget*)> onClose, QWidget* parent);

// What a user types into and presses on an editor page, for those who hold the page only as a widget; all null for
// a widget that is no editor page. Registered with the factory, so there once a page has been made.
struct EditorPageParts {
    QWidget* code = nullptr;
    QLineEdit* title = nullptr;
    QAbstractButton* save = nullptr;
};
using EditorPagePartsOf = EditorPageParts(QWidget* page);
inline constexpr ui::ModuleFunction<EditorPagePartsOf> kEditorPageParts{ui::Module::editor, "settings.editorPageParts"};

} // namespace korvel::settings
