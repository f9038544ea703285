#pragma once

// The services the running client composes over the application: the profile files, the action objects with
// the shell's side of them, the core manager and the panel wiring. The panel wiring's container entries exist
// before the container; the actions and the core manager once it does; dialogs and navigation once the shell
// does. The client owns one, made after the application and freed before it.

#include "app/panel_wiring.h"
#include "app/startup.h"
#include "async/lifetime.h"
#include "pages/support/ticket_unread_state.h"
#include "providers/actions/actions_shell.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace korvel {
class ProfileFiles;
}

namespace korvel::actions {
class Actions;
}

namespace korvel::manager {
class CoreManager;
}

namespace korvel::platform {
class System;
class Windows;
} // namespace korvel::platform

namespace korvel::richtext {
class FileDialogs;
class Picker;
} // namespace korvel::richtext

namespace korvel::shell {

class Shell;

class ClientServices : public actions::ActionsShell, public app::PanelShell {
public:
    using NavigationItemsSource = std::function<QList<NavigationItem>(bool openLogs, bool hasMore, bool hasStore)>;

    // The application must outlive the services.
    explicit ClientServices(app::Application& application);
    ~ClientServices() override;
    ClientServices(const ClientServices&) = delete;
    ClientServices& operator=(const ClientServices&) = delete;

    // The panel wiring's container entries; they go last, after every other entry.
    QList<state::Override> overrides();
    // The top-level pages and the accent colour the container reads through the panel wiring.
    void setNavigationItems(NavigationItemsSource source) { _navigationItems = std::move(source); }
    void setAccentColor(qint64 argb) { _accentColor = argb; }
    // What dialogs, snack bars and navigation go through; the shell must outlive the services.
    void setShell(Shell* shell) { _shell = shell; }
    // Once the container exists: the action objects and the core manager.
    void start();
    // The start-up steps that run the actions and the panel action.
    void fillHooks(app::StartupHooks& hooks);

    // Null before start().
    actions::Actions* actions() const { return _actions.get(); }
    app::PanelWiring& panelWiring() const { return *_panelWiring; }
    platform::System& system() const { return *_system; }
    // The ticket badge the support screens show.
    support::TicketUnreadState& ticketUnread() { return _ticketUnread; }
    // Forgets the session on this device and clears the tickets badge (log out, password changed).
    QCoro::Task<> clearLocalPanelSession();
    // The once-per-sign-in prompts, given by the screens that own them.
    void setSignInPromptsReset(std::function<void()> reset) { _signInPromptsReset = std::move(reset); }

    // actions::ActionsShell
    std::optional<QDateTime> runStartTime() const override;
    bool startupStatus() const override;
    void setStartupStatus(bool on) override;
    std::optional<SetupState> lastSetupState() const override;
    void setLastSetupState(std::optional<SetupState> state) override;
    QCoro::Task<> handleStart(QList<UpdateTask> tasks) override;
    QCoro::Task<> handleStop() override;
    void showNotifier(const QString& text) override;
    void showError(const QString& text) override;
    QCoro::Task<> showMessage(QString text) override;
    QCoro::Task<AuthorizeCode> authorizeCore() override;
    QCoro::Task<> handleExit() override;
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString filePath) override;
    void afterFrame(std::function<void()> fn) override;
    Brightness platformBrightness() const override;

    // app::PanelShell
    void showMessage(const QString& title, const QString& text) override;
    QCoro::Task<bool> askToUpdate(providers::UpdateOffer offer) override;
    void showSnackBar(const QString& text) override;
    bool openUrl(const QUrl& url) override;
    bool isAppInForeground() const override;
    void resetSignInPrompts() override;
    void openLogin() override;
    QCoro::Task<> deleteProfile(qint64 id) override;
    void updateTicketUnread(const QList<qint64>& stat) override;
    QList<NavigationItem> navigationItems(bool openLogs, bool hasMore, bool hasStore) const override;
    qint64 accentColor() const override;

private:
    state::Container& container() const;

    app::Application& _application;
    const std::unique_ptr<platform::Windows> _windows;
    const std::unique_ptr<platform::System> _system;
    const std::unique_ptr<richtext::FileDialogs> _fileDialogs;
    const std::unique_ptr<richtext::Picker> _picker;
    const std::unique_ptr<ProfileFiles> _profileFiles;
    const std::unique_ptr<app::PanelWiring> _panelWiring;
    std::unique_ptr<actions::Actions> _actions;
    std::unique_ptr<manager::CoreManager> _coreManager;
    QPointer<Shell> _shell;
    NavigationItemsSource _navigationItems;
    qint64 _accentColor;
    support::TicketUnreadState _ticketUnread;
    std::function<void()> _signInPromptsReset;
    Lifetime _lifetime;
};

} // namespace korvel::shell
