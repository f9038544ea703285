#pragma once

// The added-rules page's state and commands: the global rules as the database lists them, a selection of rule ids
// that lives with the page (its own key in the container), adding and editing through the rule dialog, deleting
// the selection after a confirmation, and reordering.

#include "app/global_state.h"
#include "core/rule_selection.h"
#include "models/rule.h"
#include "pages/settings/rule_dialog_controller.h"
#include "state/container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::settings {

class AddedRulesController : public QObject {
    Q_OBJECT

public:
    // Shows the rule dialog for a rule (none: a new one), which stores what it finishes with through save; gives
    // the stored rule, none when dismissed.
    using RuleDialog = std::function<QCoro::Task<std::optional<Rule>>(std::optional<Rule>, RuleSave)>;

    // globalState asks the delete confirmation (null: deletes at once) and shows a change the database refused
    // (null: the failure of a deletion or a move reaches the caller; a refused rule is told to its dialog either
    // way); dialog defaults to the real rule dialog.
    AddedRulesController(state::Container& container, app::GlobalState* globalState, RuleDialog dialog = {},
                         QObject* parent = nullptr);
    ~AddedRulesController() override;

    const QString& selectionKey() const { return _key; }
    // Empty while the list is still loading.
    QList<Rule> rules() const;
    QSet<qint64> selection() const;
    bool isSelecting() const { return !selection().isEmpty(); }

    void toggleSelected(qint64 id);
    void selectAll();
    // Back: a selection is cleared (false: stay), else true.
    bool back();

    QCoro::Task<> addOrUpdate(std::optional<Rule> rule);
    // Stores a rule the dialog finished with; the "Not saved" text when the database refused it, also shown as a
    // notice through globalState.
    QCoro::Task<std::optional<QString>> save(Rule rule);
    QCoro::Task<> deleteSelected();
    QCoro::Task<> reorder(int from, int to);

signals:
    void changed();

private:
    // Waits for a change's write; a refused one is shown as not saved (the list is back to the stored rules).
    static QCoro::Task<> written(QCoro::Task<> write, app::GlobalState* globalState);
    // The dialog's save function: it may outlive the page.
    static QCoro::Task<std::optional<QString>> saveWhileAlive(QPointer<AddedRulesController> self, Rule rule);

    state::Container& _container;
    app::GlobalState* _globalState; // not owned
    RuleDialog _dialog;
    QString _key;
    std::unique_ptr<core::SelectionItems> _items;
    std::unique_ptr<core::RuleSelectionRef> _selection;
};

} // namespace korvel::settings
