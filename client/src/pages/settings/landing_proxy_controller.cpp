/*
 * Keeps the list of landing proxies and the one in use, and checks the form in which a proxy is
 * typed. The controller reaches storage, dialogs and the profile setup only through hooks, any of
 * which may be unset. A change follows one path: alter the store in memory, emit changed, write
 * the store as text, then reapply the profile if the proxy in use is affected. The operations are
 * coroutines, and the controller may be destroyed while one waits, so they test a QPointer to it
 * before touching members again.
 */
#include "pages/settings/landing_proxy_controller.h"

#include "app/application.h"
#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "providers/actions/actions.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/setup_rules.h"
#include "storage/secure_preferences.h"

#include <QPointer>

namespace korvel::settings {

using l10n::currentAppLocalizations;

namespace {

QCoro::Task<std::optional<QString>> loadText(app::Application* application)
{
    QCoro::Task<std::optional<QString>> read = application->securePreferences().getString(actions::kLandingProxyKey);
    const std::optional<QString> text = co_await read;
    co_return text;
}

QCoro::Task<> saveText(app::Application* application, QString text)
{
    QCoro::Task<bool> written = application->securePreferences().setString(actions::kLandingProxyKey, text);
    co_await written;
}

// Waits for the setup to finish and drops its bool, as the reapply hook yields no value.
QCoro::Task<> applyProfile(actions::Actions* actions)
{
    QCoro::Task<bool> applied = actions->setup().applyProfile(true, true);
    co_await applied;
}

QCoro::Task<std::optional<bool>> confirmDelete(app::GlobalState* state, QString name)
{
    const auto& l = currentAppLocalizations();
    QCoro::Task<std::optional<bool>> asked = state->showMessage(l.landingProxyDeleteConfirm(name), l.delete_());
    const std::optional<bool> answer = co_await asked;
    co_return answer;
}

// Reads a port from typed text, ignoring spaces around it: " 1080 " gives 1080, while "0", "65536"
// and "80a" give none. portError and submit share it, so they cannot disagree about what a valid
// port is.
std::optional<qint64> portNumber(const QString& text)
{
    bool ok = false;
    const qint64 port = text.trimmed().toLongLong(&ok);
    if (!ok || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

} // namespace

LandingProxyController::LandingProxyController(LandingProxyHooks hooks, const storage::PrefsCipher& cipher,
                                               QObject* parent)
    : QObject(parent), _hooks(std::move(hooks)), _cipher(cipher)
{
}

// Builds the hooks from whichever objects exist; a null one leaves its hooks unset. The edit hook
// is not filled here, so add() and edit() return at once until the caller sets it. The pointers
// are kept raw and must outlive the hooks.
LandingProxyHooks LandingProxyController::hooksOf(app::Application* application, app::GlobalState* state,
                                                  actions::Actions* actions)
{
    LandingProxyHooks hooks;
    if (application) {
        hooks.load = [application] { return loadText(application); };
        hooks.save = [application](QString text) { return saveText(application, std::move(text)); };
    }
    if (actions) {
        hooks.reapply = [actions] { return applyProfile(actions); };
    }
    if (state) {
        hooks.confirmDelete = [state](QString name) { return confirmDelete(state, std::move(name)); };
    }
    return hooks;
}

QCoro::Task<> LandingProxyController::load()
{
    // Becomes null when the controller is destroyed during the read, after which its members must
    // not be touched.
    const QPointer self(this);
    std::optional<QString> text;
    if (_hooks.load) {
        QCoro::Task<std::optional<QString>> read = _hooks.load();
        text = co_await read;
        if (!self) {
            co_return;
        }
    }
    // Without a load hook the text is still none here, so the store is built the same way as when
    // nothing was saved.
    _store = LandingProxyStore::fromText(text, _cipher);
    // Cleared before the signal, so a listener that looks at the state on changed finds loading
    // finished.
    _loading = false;
    emit changed();
}

// The text is made from the store before anything is awaited, so a change during the save does not
// alter what is being written. No member is used after the wait; callers that go on with their own
// members check for themselves.
QCoro::Task<> LandingProxyController::write()
{
    if (_hooks.save) {
        QCoro::Task<> written = _hooks.save(_store.toText(_cipher));
        co_await written;
    }
}

QCoro::Task<> LandingProxyController::reapply()
{
    if (_hooks.reapply) {
        QCoro::Task<> applied = _hooks.reapply();
        co_await applied;
    }
}

// Works as a toggle: choosing the proxy in use turns it off, and choosing another replaces it. The
// proxy is taken by value because a reference could dangle while the coroutine waits.
QCoro::Task<> LandingProxyController::activate(LandingProxy proxy)
{
    const QPointer self(this);
    _store.activeId = _store.isActive(proxy) ? std::nullopt : std::optional<QString>(proxy.id);
    // Listeners see the new choice at once, without waiting for the save and the profile.
    emit changed();
    QCoro::Task<> written = write();
    co_await written;
    if (!self) {
        co_return;
    }
    QCoro::Task<> applied = reapply();
    co_await applied;
}

QCoro::Task<> LandingProxyController::add()
{
    if (!_hooks.edit) {
        co_return;
    }
    const QPointer self(this);
    // An empty argument asks for a new proxy, where edit() passes the existing one.
    QCoro::Task<std::optional<LandingProxy>> editing = _hooks.edit(std::nullopt);
    const std::optional<LandingProxy> proxy = co_await editing;
    if (!self || !proxy) {
        co_return;
    }
    // The new proxy is only added to the list, not made active, so the profile need not be applied
    // again.
    _store.items << *proxy;
    emit changed();
    QCoro::Task<> written = write();
    co_await written;
}

// The entry is looked up again by id once the dialog is done, since the list may have changed
// while it was open.
QCoro::Task<> LandingProxyController::edit(LandingProxy proxy)
{
    if (!_hooks.edit) {
        co_return;
    }
    const QPointer self(this);
    QCoro::Task<std::optional<LandingProxy>> editing = _hooks.edit(proxy);
    const std::optional<LandingProxy> edited = co_await editing;
    if (!self || !edited) {
        co_return;
    }
    bool found = false;
    for (LandingProxy& item : _store.items) {
        if (item.id == edited->id) {
            item = *edited;
            found = true;
        }
    }
    // The proxy was removed in the meantime: the edit is dropped instead of bringing it back.
    if (!found) {
        co_return;
    }
    emit changed();
    QCoro::Task<> written = write();
    co_await written;
    // The core should not keep dialling the old server of the proxy in use.
    if (self && _store.activeId == edited->id) {
        QCoro::Task<> applied = reapply();
        co_await applied;
    }
}

QCoro::Task<> LandingProxyController::remove(LandingProxy proxy)
{
    const QPointer self(this);
    if (_hooks.confirmDelete) {
        // A proxy without a label is named by its server in the question.
        QCoro::Task<std::optional<bool>> asked = _hooks.confirmDelete(proxy.label.isEmpty() ? proxy.ip : proxy.label);
        const std::optional<bool> sure = co_await asked;
        // A dismissed question gives an empty optional, which also differs from true, so only a
        // clear yes deletes. Without the hook the proxy is removed unasked.
        if (!self || sure != true) {
            co_return;
        }
    }
    // Noted before the active id is cleared below, because it also decides at the end whether the
    // profile is applied again.
    const bool wasActive = _store.isActive(proxy);
    _store.items.removeIf([&](const LandingProxy& item) { return item.id == proxy.id; });
    if (wasActive) {
        // Otherwise the stored id would point to a proxy that is no longer in the list.
        _store.activeId.reset();
    }
    emit changed();
    QCoro::Task<> written = write();
    co_await written;
    if (self && wasActive) {
        QCoro::Task<> applied = reapply();
        co_await applied;
    }
}

// Fills the fields from the proxy to edit, or from a default one for a new entry. The original is
// kept so that submit() can tell the two cases apart.
LandingProxyForm::LandingProxyForm(std::optional<LandingProxy> proxy) : _edited(std::move(proxy))
{
    const LandingProxy start = _edited.value_or(LandingProxy());
    label = start.label;
    // Any protocol other than exactly "http" becomes "socks5", so the form holds one of these two
    // from the start.
    protocol = start.protocol == QStringLiteral("http") ? QStringLiteral("http") : QStringLiteral("socks5");
    ip = start.ip;
    port = QString::number(start.port);
    username = start.username;
    password = start.password;
}

// Only blank text is an error; the form of the address is not checked, so a host name passes too.
std::optional<QString> LandingProxyForm::ipError() const
{
    if (ip.trimmed().isEmpty()) {
        return currentAppLocalizations().landingProxyServerRequired();
    }
    return std::nullopt;
}

// Blank and unusable ports get different messages: " " is missing, while "abc" or "70000" is
// invalid.
std::optional<QString> LandingProxyForm::portError() const
{
    if (port.trimmed().isEmpty()) {
        return currentAppLocalizations().landingProxyPortRequired();
    }
    if (!portNumber(port)) {
        return currentAppLocalizations().landingProxyPortInvalid();
    }
    return std::nullopt;
}

// Gives a proxy only when both checks pass, and leaves the form itself unchanged.
std::optional<LandingProxy> LandingProxyForm::submit(const Clock& clock) const
{
    if (ipError() || portError()) {
        return std::nullopt;
    }
    LandingProxy proxy;
    // An edited proxy keeps its id, by which LandingProxyController::edit finds the entry to
    // replace. A new one gets the clock's time in milliseconds as decimal text.
    proxy.id = _edited ? _edited->id : QString::number(clock.now().toMSecsSinceEpoch());
    proxy.label = label.trimmed();
    proxy.ip = ip.trimmed();
    // Has a value here, because portError() has already accepted the same text.
    proxy.port = *portNumber(port);
    proxy.username = username.trimmed();
    // Spaces can belong to a password.
    proxy.password = password;
    proxy.protocol = protocol;
    return proxy;
}

} // namespace korvel::settings
