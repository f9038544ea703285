/*
 * Carries out the script commands over two stored lists, the scripts and the profiles, and talks
 * to the user through replaceable hooks. Reads go straight to the container, so only the selection
 * is held here, and a change in either list is passed on as changed(). Applying a script means
 * writing its id and the script overwrite type into the subscription profile; storeSubscription
 * does that for apply, removeApplication and remove. The commands are coroutines that can outlast
 * the page, so results are reported only while the controller still exists.
 */
#include "pages/settings/scripts_controller.h"

#include "app/global_state.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "providers/actions/actions.h"
#include "providers/actions/setup_action.h"
#include "providers/database_providers.h"
#include "providers/setting_providers.h"
#include "util/detached.h"
#include "util/script_runner.h"
#include "widgets/input_dialog.h"

#include <QFile>
#include <QPointer>

#include <chrono>

namespace korvel::settings {

using l10n::currentAppLocalizations;

namespace {

constexpr int kNameMaxLength = 64;

// Drops the dialog's answer, since the message hook returns nothing. The text is taken by value so
// that it lives in the coroutine while the message is open.
QCoro::Task<> acknowledge(app::GlobalState* state, QString text)
{
    QCoro::Task<std::optional<bool>> shown = state->showMessage(text);
    co_await shown;
}

// Gives a copy, so the result stays usable when the list changes during a later wait. No id, as
// for a new script, finds nothing.
std::optional<Script> findScript(const QList<Script>& scripts, std::optional<qint64> id)
{
    if (!id) {
        return std::nullopt;
    }
    for (const Script& script : scripts) {
        if (script.id == *id) {
            return script;
        }
    }
    return std::nullopt;
}

} // namespace

QString ScriptsController::defaultText() { return QStringLiteral("const main = (config) => {\n  return config;\n}"); }

ScriptsController::ScriptsController(state::Container& container, ScriptFiles files, ScriptsHooks hooks,
                                     const Clock& clock, QObject* parent)
    : QObject(parent), _container(container), _files(std::move(files)), _hooks(std::move(hooks)), _clock(clock)
{
    // Both lists matter to the page: the scripts fill it, and the profiles decide which script is
    // marked as applied.
    _container.value(providers::scriptsProvider, this, [this](const auto&) { emit changed(); });
    _container.changes(providers::profilesProvider, this, [this](const QList<Profile>&) { emit changed(); });
}

// openEditor is not set here; whoever shows the editor adds it. Without a state there is no
// confirm hook, so remove() goes ahead unasked, leave() answers leave, and save() refuses an edit
// without a title.
ScriptsHooks ScriptsController::hooksOf(app::GlobalState* state, actions::Actions* actions)
{
    ScriptsHooks hooks;
    if (state) {
        hooks.confirm = [state](QString message) { return state->showMessage(message); };
        hooks.askName = [state](std::function<std::optional<QString>(const QString&)> check) {
            widgets::InputDialogProps props;
            props.title = currentAppLocalizations().save();
            props.hintText = currentAppLocalizations().pleaseEnterScriptName();
            props.maxLength = kNameMaxLength;
            props.validator = std::move(check);
            return widgets::showInputDialog(*state, std::move(props));
        };
        hooks.message = [state](QString text) { return acknowledge(state, std::move(text)); };
        hooks.notify = [state](const QString& text) { state->showNotifier(text); };
    }
    if (actions) {
        hooks.reapply = [actions] { actions->setup().applyProfileDebounce(true); };
    }
    return hooks;
}

bool ScriptsController::isLoading() const { return !_container.read(providers::scriptsProvider).hasData(); }

QList<Script> ScriptsController::scripts() const
{
    // Empty while the list is still loading too; isLoading() tells the two cases apart.
    return _container.read(providers::scriptsProvider).valueOrNull().value_or(QList<Script>());
}

Profile ScriptsController::subscriptionProfile() const
{
    const std::optional<Profile> stored =
        getProfile(_container.read(providers::profilesProvider), Profile::accountProfileId);
    if (stored) {
        return *stored;
    }
    // Lives only in memory until storeSubscription puts it, so merely reading the profile creates
    // no record. Its update interval of 86400 seconds is one day.
    Profile standIn;
    standIn.id = Profile::accountProfileId;
    standIn.autoUpdateDuration = std::chrono::seconds(86400);
    standIn.autoUpdate = true;
    return standIn;
}

std::optional<qint64> ScriptsController::appliedId() const
{
    const Profile profile = subscriptionProfile();
    // A script id counts only while the overwrite type is script; with another type it is ignored
    // even if one is stored.
    return profile.overwriteType == OverwriteType::script ? profile.scriptId : std::nullopt;
}

void ScriptsController::toggleSelected(qint64 id)
{
    // With 5 selected, toggling 5 clears the selection and toggling 7 moves it to 7.
    _selected = _selected == id ? std::nullopt : std::optional<qint64>(id);
    emit changed();
}

bool ScriptsController::back()
{
    if (_selected) {
        _selected.reset();
        emit changed();
        return false;
    }
    return true;
}

QCoro::Task<> ScriptsController::toEditor(std::optional<qint64> id)
{
    ScriptEdit edit;
    // An id that is not in the list finds nothing, and the editor then opens as for a new script,
    // with an empty title and the default text.
    edit.script = findScript(scripts(), id);
    std::optional<QString> text;
    if (edit.script) {
        edit.title = edit.script->label;
        // A file that cannot be read stops here. Opening the editor with the default text instead
        // would let a save replace the unread content.
        try {
            text = _files.content(*edit.script);
        } catch (const std::exception& e) {
            if (_hooks.notify) {
                _hooks.notify(currentAppLocalizations().scriptFileFailed(QString::fromUtf8(e.what())));
            }
            co_return;
        }
    }
    edit.initialText = text.value_or(defaultText());
    if (_hooks.openEditor) {
        _hooks.openEditor(edit);
    }
}

// Goes in a fixed order: syntax, name, duplicate name, file, database record. Each step that fails
// returns false, and the steps after it do not run.
QCoro::Task<bool> ScriptsController::save(ScriptEdit edit, QString title, QString text)
{
    const auto& l = currentAppLocalizations();
    // The page may be closed during a wait, so this pointer is tested after each one before
    // members are used.
    const QPointer self(this);
    const QString original = edit.script ? edit.script->label : QString();
    // A script that does not compile would only fail when the profile is next built, after it was saved and shown
    // applied: it is refused here with the engine's words, before a name is asked or a file written.
    QCoro::Task<std::optional<QString>> checked = checkScriptSyntax(text);
    const std::optional<QString> syntaxError = co_await checked;
    if (!self) {
        co_return false;
    }
    if (syntaxError) {
        if (_hooks.message) {
            detached(_hooks.message(l.saveFailed(*syntaxError)), this);
        }
        co_return false;
    }
    QString label = title;
    // The name is settled before anything is written, so a refused name leaves no file behind.
    if (label.isEmpty()) {
        if (!_hooks.askName) {
            co_return false;
        }
        auto check = [this, original](const QString& name) -> std::optional<QString> {
            const auto& texts = currentAppLocalizations();
            if (name.isEmpty()) {
                return texts.emptyTip(texts.name());
            }
            // Keeping the script's own name is no clash: a script called "a" may be saved as "a"
            // again, though "a" is listed.
            if (name != original && _container.notifier(providers::scriptsProvider).isExists(name)) {
                return texts.existsTip(texts.name());
            }
            return std::nullopt;
        };
        QCoro::Task<std::optional<QString>> asked = _hooks.askName(check);
        const std::optional<QString> entered = co_await asked;
        if (!self || !entered || entered->isEmpty()) {
            co_return false;
        }
        label = *entered;
    }
    // Repeated outside the dialog, because a title typed in the editor never went through its
    // check, and a name may have been taken while the dialog was open.
    if (label != original && _container.notifier(providers::scriptsProvider).isExists(label)) {
        if (_hooks.message) {
            detached(_hooks.message(l.existsTip(l.name())), this);
        }
        co_return false;
    }
    // An edited script starts from its stored record, so its other fields are kept when the label
    // changes.
    Script candidate = edit.script ? *edit.script : Script::create(label, _clock);
    candidate.label = label;
    try {
        // The file is written before the record, and the record stored below is the one this call
        // returns. If it throws, the database is left untouched.
        candidate = _files.save(candidate, text);
    } catch (const std::exception& e) {
        if (_hooks.notify) {
            _hooks.notify(l.scriptFileFailed(QString::fromUtf8(e.what())));
        }
        co_return false;
    }
    QCoro::Task<> put = _container.notifier(providers::scriptsProvider).put(candidate);
    std::exception_ptr refused;
    try {
        co_await put;
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        // The editor stays open with the text: the script's record is not stored.
        if (self && _hooks.notify) {
            _hooks.notify(l.saveFailed(errorText(refused)));
        }
        co_return false;
    }
    co_return true;
}

QCoro::Task<LeaveAnswer> ScriptsController::leave(ScriptEdit edit, QString text)
{
    // Compares with the text the editor opened with, so typing something and undoing it by hand
    // asks nothing.
    if (text == edit.initialText || !_hooks.confirm) {
        co_return LeaveAnswer::leave;
    }
    const QPointer self(this);
    QCoro::Task<std::optional<bool>> asked = _hooks.confirm(currentAppLocalizations().saveChanges());
    const std::optional<bool> sure = co_await asked;
    if (!self || sure != true) {
        co_return LeaveAnswer::leave;
    }
    co_return LeaveAnswer::save;
}

bool ScriptsController::subscriptionIsCurrent() const
{
    return _container.read(providers::currentProfileIdProvider) == Profile::accountProfileId;
}

// The new profile takes effect at once only if the subscription is the current profile; otherwise
// it is just stored. When the put throws, nothing is reapplied and the caller gets the exception.
QCoro::Task<> ScriptsController::storeSubscription(Profile profile)
{
    QCoro::Task<> put = _container.notifier(providers::profilesProvider).put(profile);
    co_await put;
    if (subscriptionIsCurrent() && _hooks.reapply) {
        _hooks.reapply();
    }
}

// Syntax errors, unreadable files and refused writes all end in the same catch, so the user gets
// one message with the reason, or one for success.
QCoro::Task<> ScriptsController::apply(qint64 id)
{
    const auto& l = currentAppLocalizations();
    const QPointer self(this);
    std::exception_ptr failure;
    try {
        // A file changed outside the editor may no longer compile: it is not applied then.
        const std::optional<Script> script = findScript(scripts(), id);
        const std::optional<QString> text = script ? _files.content(*script) : std::nullopt;
        QCoro::Task<std::optional<QString>> checked = checkScriptSyntax(text.value_or(QString()));
        const std::optional<QString> syntaxError = co_await checked;
        if (syntaxError) {
            // Thrown to join the other failures below, which also keeps the profile from being
            // touched.
            throw ScriptError(*syntaxError);
        }
        // Read after the syntax check has finished, so a change made to the profile meanwhile is
        // not overwritten with older values.
        Profile profile = subscriptionProfile();
        profile.overwriteType = OverwriteType::script;
        profile.scriptId = id;
        QCoro::Task<> stored = storeSubscription(profile);
        co_await stored;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !_hooks.notify) {
        co_return;
    }
    _hooks.notify(failure ? l.applyScriptFailed(errorText(failure)) : l.scriptAppliedToSubscription());
}

QCoro::Task<> ScriptsController::removeApplication()
{
    const auto& l = currentAppLocalizations();
    Profile profile = subscriptionProfile();
    // Another overwrite type means no script is applied: the profile is left as it is and nothing
    // is said.
    if (profile.overwriteType != OverwriteType::script) {
        co_return;
    }
    const QPointer self(this);
    std::exception_ptr failure;
    try {
        profile.overwriteType = OverwriteType::standard;
        profile.scriptId.reset();
        QCoro::Task<> stored = storeSubscription(profile);
        co_await stored;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !_hooks.notify) {
        co_return;
    }
    _hooks.notify(failure ? l.removeScriptFailed(errorText(failure)) : l.scriptRemovedFromSubscription());
}

// Deletes the record first, then the file, then the profile's reference to it. A refused record
// deletion therefore leaves file and profile as they were.
QCoro::Task<> ScriptsController::remove(qint64 id)
{
    const auto& l = currentAppLocalizations();
    const QPointer self(this);
    if (_hooks.confirm) {
        QCoro::Task<std::optional<bool>> asked = _hooks.confirm(l.deleteTip(l.script()));
        const std::optional<bool> sure = co_await asked;
        if (!self || sure != true) {
            co_return;
        }
    }
    // Script and applied state are read before the deletion: afterwards the script is no longer
    // listed, and its file path could not be worked out.
    const std::optional<Script> script = findScript(scripts(), id);
    const bool wasApplied = appliedId() == id;
    QCoro::Task<> deleted = _container.notifier(providers::scriptsProvider).del(id);
    std::exception_ptr refused;
    try {
        co_await deleted;
    } catch (...) {
        refused = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (refused) {
        // The script stays listed, and its file with it.
        if (_hooks.notify) {
            _hooks.notify(l.saveFailed(errorText(refused)));
        }
        co_return;
    }
    // The deleted script must not stay selected, or the page would go on offering to edit and
    // delete it.
    _selected.reset();
    emit changed();
    if (script) {
        const QString path = _files.path(*script);
        // A file that is already gone is no failure; only one that exists and cannot be removed is
        // reported.
        if (QFile::exists(path) && !QFile::remove(path) && _hooks.notify) {
            _hooks.notify(l.scriptFileFailed(path));
        }
    }
    // No dangling id: the subscription goes back to the standard configuration, and with it the added rules.
    if (wasApplied) {
        Profile profile = subscriptionProfile();
        profile.overwriteType = OverwriteType::standard;
        profile.scriptId.reset();
        QCoro::Task<> stored = storeSubscription(profile);
        co_await stored;
        if (self && _hooks.notify) {
            _hooks.notify(l.scriptApplicationCleared());
        }
    }
}

} // namespace korvel::settings
