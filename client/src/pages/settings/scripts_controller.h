#pragma once

// The override scripts page's state and commands: the scripts as the database lists them, one selected script,
// the script applied to the subscription profile, opening the editor, saving (the name is settled before the file
// is written), applying, removing the application and deleting (a deleted applied script takes the subscription
// back to the standard configuration, and the user is told).

#include "async/clock.h"
#include "models/profile.h"
#include "state/container.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace korvel::app {
class GlobalState;
}

namespace korvel::actions {
class Actions;
}

namespace korvel::settings {

// One opening of the editor: the script edited (none for a new one) and what the editor started with.
struct ScriptEdit {
    std::optional<Script> script;
    QString title;
    QString initialText;
};

// What the editor hears when it is left with changes.
enum class LeaveAnswer { leave, stay, save };

// What the page asks of the user and of the rest of the client; tests play them.
struct ScriptsHooks {
    // True for Confirm; false or none stops.
    std::function<QCoro::Task<std::optional<bool>>(QString message)> confirm;
    // The name dialog with its check; the entered name, none when dismissed.
    std::function<QCoro::Task<std::optional<QString>>(std::function<std::optional<QString>(const QString&)> check)>
        askName;
    // A message the user must acknowledge; the page does not wait for it.
    std::function<QCoro::Task<>(QString text)> message;
    // A transient status message.
    std::function<void(const QString&)> notify;
    // Opens the editor for the edit.
    std::function<void(const ScriptEdit&)> openEditor;
    // A forced, debounced application of the current profile.
    std::function<void()> reapply;
};

class ScriptsController : public QObject {
    Q_OBJECT

public:
    // The text of a new script, and of a script whose file is missing.
    static QString defaultText();

    ScriptsController(state::Container& container, ScriptFiles files, ScriptsHooks hooks, const Clock& clock,
                      QObject* parent = nullptr);

    // The real hooks over the global state and the actions (either may be null: nothing is asked or applied).
    static ScriptsHooks hooksOf(app::GlobalState* state, actions::Actions* actions);

    bool isLoading() const;
    QList<Script> scripts() const;
    // The subscription profile, or the record that stands in for it.
    Profile subscriptionProfile() const;
    std::optional<qint64> appliedId() const;
    const std::optional<qint64>& selected() const { return _selected; }
    void setHooks(ScriptsHooks hooks) { _hooks = std::move(hooks); }

    void toggleSelected(qint64 id);
    // Back: a selection is cleared (false: stay), else true.
    bool back();

    // Reads the script and its file and opens the editor.
    QCoro::Task<> toEditor(std::optional<qint64> id);
    // Stores the edit under title with text; true when stored (the editor then closes).
    QCoro::Task<bool> save(ScriptEdit edit, QString title, QString text);
    // Whether the editor may close with text; with changes the user chooses.
    QCoro::Task<LeaveAnswer> leave(ScriptEdit edit, QString text);
    QCoro::Task<> apply(qint64 id);
    QCoro::Task<> removeApplication();
    QCoro::Task<> remove(qint64 id);

signals:
    void changed();

private:
    QCoro::Task<> storeSubscription(Profile profile);
    bool subscriptionIsCurrent() const;

    state::Container& _container;
    ScriptFiles _files;
    ScriptsHooks _hooks;
    const Clock& _clock;
    std::optional<qint64> _selected;
};

} // namespace korvel::settings
