/*
 * Serves the page of added rules: it reads the global rules and the page's selection from the
 * container on each call, and passes a change of either on as changed(). Edits go to the global
 * rules' notifier, and a failed write becomes a message. The writes are coroutines that may
 * outlast the page, so what they need after a wait is held in locals or checked through a QPointer
 * first.
 */
#include "pages/settings/added_rules_controller.h"

#include "l10n/app_localizations.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "util/utils.h"

namespace korvel::settings {

namespace {

// The selection family of the container, holding ids as their decimal texts.
class ContainerSelectionItems : public core::SelectionItems {
public:
    explicit ContainerSelectionItems(state::Container& container) : _container(container) {}

    // Turns the stored texts back into ids: "7" and "12" give 7 and 12. A text that is no number
    // would give 0, so only setValue's decimal form belongs under these keys.
    QSet<qint64> value(const QString& key) const override
    {
        QSet<qint64> ids;
        const Set<QString> selected = _container.read(providers::itemsProvider(key));
        const QList<QString> texts = selected.values();
        for (const QString& text : texts) {
            ids.insert(text.toLongLong());
        }
        return ids;
    }

    void setValue(const QString& key, QSet<qint64> ids) override
    {
        Set<QString> texts;
        for (const qint64 id : ids) {
            texts.insert(QString::number(id));
        }
        // Replaces the whole set under the key; nothing is merged with what was there.
        _container.notifier(providers::itemsProvider(key)).setState(std::move(texts));
    }

    QMetaObject::Connection watch(const QString& key, QObject* context, std::function<void()> onChange) override
    {
        _container.changes(providers::itemsProvider(key), context, [onChange](const Set<QString>&) { onChange(); });
        // The listener is tied to context. The connection returned is an empty one, so
        // disconnecting it has no effect.
        return {};
    }

private:
    state::Container& _container;
};

} // namespace

// The selection works through *_items, so _items must be initialised before it and destroyed after
// it. That order follows the class's declarations, not this list. _key names this controller's own
// entry in the selection family.
AddedRulesController::AddedRulesController(state::Container& container, app::GlobalState* globalState,
                                           RuleDialog dialog, QObject* parent)
    : QObject(parent),
      _container(container),
      _globalState(globalState),
      _dialog(std::move(dialog)),
      _key(utils::id()),
      _items(std::make_unique<ContainerSelectionItems>(container)),
      _selection(std::make_unique<core::RuleSelectionRef>(*_items))
{
    _container.changes(providers::globalRulesProvider, this, [this](const auto&) { emit changed(); });
    _selection->watchSelectedRuleIds(_key, this, [this] { emit changed(); });
}

AddedRulesController::~AddedRulesController() = default;

QList<Rule> AddedRulesController::rules() const
{
    return providers::listOf(_container.read(providers::globalRulesProvider));
}

QSet<qint64> AddedRulesController::selection() const { return _selection->readSelectedRuleIds(_key); }

void AddedRulesController::toggleSelected(qint64 id) { _selection->toggleRuleSelection(_key, id); }

void AddedRulesController::selectAll()
{
    // Collected from the rules as they are now; one added later is not included.
    QSet<qint64> ids;
    for (const Rule& rule : rules()) {
        ids.insert(rule.id);
    }
    _selection->selectAllRules(_key, ids);
}

// Tells whether the page may close. With rules selected, the first call clears the selection and
// gives false; the next gives true.
bool AddedRulesController::back()
{
    if (isSelecting()) {
        _selection->clearRuleSelection(_key);
        return false;
    }
    return true;
}

QCoro::Task<> AddedRulesController::addOrUpdate(std::optional<Rule> rule)
{
    if (!_dialog) {
        co_return;
    }
    // The dialog stores the rule before it closes, so that a refused one is still there to try again.
    RuleSave saving = [self = QPointer(this)](Rule r) { return saveWhileAlive(self, std::move(r)); };
    co_await _dialog(std::move(rule), std::move(saving));
}

// Takes the pointer by value, so that it lives in the coroutine's frame and not in the dialog's
// callback. A dialog that outlasts the page gets a text to show instead of a call on a deleted
// controller.
QCoro::Task<std::optional<QString>> AddedRulesController::saveWhileAlive(QPointer<AddedRulesController> self, Rule rule)
{
    if (!self) {
        co_return l10n::currentAppLocalizations().saveFailed(QStringLiteral("the page is closed"));
    }
    co_return co_await self->save(std::move(rule));
}

// Gives nothing on success and the failure's text otherwise, which the dialog receives as the
// outcome of its save.
QCoro::Task<std::optional<QString>> AddedRulesController::save(Rule rule)
{
    const QPointer self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> putting = _container.notifier(providers::globalRulesProvider).put(rule);
        co_await putting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return std::nullopt;
    }
    const QString text = l10n::currentAppLocalizations().saveFailed(errorText(failure));
    // self is tested first because _globalState is a member, and the controller may have gone
    // during the wait.
    if (self && _globalState) {
        _globalState->showNotifier(text);
    }
    co_return text;
}

QCoro::Task<> AddedRulesController::deleteSelected()
{
    const QPointer self(this);
    if (_globalState) {
        const l10n::AppLocalizations& l = l10n::currentAppLocalizations();
        const std::optional<bool> confirmed = co_await _globalState->showMessage(l.deleteMultipTip(l.rules()));
        // Only an explicit yes goes on: a no and a dialog closed without an answer (an empty
        // optional) both stop here.
        if (!self || confirmed != true) {
            co_return;
        }
    }
    // Copied before the selection is cleared, or delAll would get an empty set. It is read after
    // the answer, so it is the selection as it stands at that moment.
    const QSet<qint64> ids = selection();
    _selection->clearRuleSelection(_key);
    QCoro::Task<> deleting = _container.notifier(providers::globalRulesProvider).delAll(ids);
    co_await written(std::move(deleting), _globalState);
}

QCoro::Task<> AddedRulesController::reorder(int from, int to)
{
    if (from == to) {
        co_return;
    }
    QCoro::Task<> ordering = _container.notifier(providers::globalRulesProvider).order(from, to);
    co_await written(std::move(ordering), _globalState);
}

// Works from its parameters alone and touches no member, so the controller may go away while the
// write runs.
QCoro::Task<> AddedRulesController::written(QCoro::Task<> write, app::GlobalState* globalState)
{
    std::exception_ptr failure;
    try {
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // With nowhere to show the failure, it goes on to whoever awaits the edit.
    if (!globalState) {
        std::rethrow_exception(failure);
    }
    globalState->showNotifier(l10n::currentAppLocalizations().saveFailed(errorText(failure)));
}

} // namespace korvel::settings
