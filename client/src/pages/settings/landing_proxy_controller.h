#pragma once

// The chain proxy page's state and commands over the stored list, and the edit form's fields and checks.
// Activating, deactivating, deleting the active proxy and editing the active proxy apply the profile again.

#include "async/clock.h"
#include "pages/settings/landing_proxy_store.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace korvel::app {
class Application;
class GlobalState;
} // namespace korvel::app

namespace korvel::actions {
class Actions;
}

namespace korvel::storage {
class PrefsCipher;
}

namespace korvel::settings {

struct LandingProxyHooks {
    // The stored text, none when there is none.
    std::function<QCoro::Task<std::optional<QString>>()> load;
    std::function<QCoro::Task<>(QString text)> save;
    // A forced, silent application of the current profile, awaited.
    std::function<QCoro::Task<>()> reapply;
    // True for delete; false or none keeps the proxy. The argument is the name shown.
    std::function<QCoro::Task<std::optional<bool>>(QString name)> confirmDelete;
    // The edit page for a proxy (none: a new one); the saved proxy, none when left.
    std::function<QCoro::Task<std::optional<LandingProxy>>(std::optional<LandingProxy> proxy)> edit;
};

class LandingProxyController : public QObject {
    Q_OBJECT

public:
    // cipher must outlive the controller.
    LandingProxyController(LandingProxyHooks hooks, const storage::PrefsCipher& cipher, QObject* parent = nullptr);

    // The real hooks over the application's secure preferences, the actions and the global state (any may be
    // null: then nothing is stored, applied or asked).
    static LandingProxyHooks hooksOf(app::Application* application, app::GlobalState* state, actions::Actions* actions);

    bool isLoading() const { return _loading; }
    const LandingProxyStore& store() const { return _store; }
    void setHooks(LandingProxyHooks hooks) { _hooks = std::move(hooks); }

    QCoro::Task<> load();
    QCoro::Task<> activate(LandingProxy proxy);
    QCoro::Task<> add();
    QCoro::Task<> edit(LandingProxy proxy);
    QCoro::Task<> remove(LandingProxy proxy);

signals:
    void changed();

private:
    QCoro::Task<> write();
    QCoro::Task<> reapply();

    LandingProxyHooks _hooks;
    const storage::PrefsCipher& _cipher;
    LandingProxyStore _store;
    bool _loading = true;
};

// The edit page's fields: texts as typed, checked on every change once touched and all at once on save.
class LandingProxyForm {
public:
    // proxy: the one edited, none for a new one.
    explicit LandingProxyForm(std::optional<LandingProxy> proxy);

    QString label;
    QString protocol;
    QString ip;
    QString port;
    QString username;
    QString password;

    bool isEditing() const { return _edited.has_value(); }
    std::optional<QString> ipError() const;
    std::optional<QString> portError() const;
    // The proxy on valid fields (texts trimmed, the password kept as typed), none otherwise. A new proxy's id is
    // the clock's milliseconds.
    std::optional<LandingProxy> submit(const Clock& clock) const;

private:
    std::optional<LandingProxy> _edited;
};

} // namespace korvel::settings
