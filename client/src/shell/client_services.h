#pragma once

// The services the running client composes over the application: the profile files, the action objects and
// their host, the core manager and the panel wiring with its host. The panel wiring's container entries exist
// before the container; the actions and the core manager once it does; the hosts' hooks into the window once the
// shell does. The client owns one, made after the application and freed before it.

#include "app/actions_host.h"
#include "app/panel_host.h"
#include "app/panel_wiring.h"
#include "app/startup.h"
#include "async/lifetime.h"
#include "pages/support/ticket_unread_state.h"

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

class ClientServices {
public:
    // The application must outlive the services.
    explicit ClientServices(app::Application& application);
    ~ClientServices();
    ClientServices(const ClientServices&) = delete;
    ClientServices& operator=(const ClientServices&) = delete;

    // The panel wiring's container entries; they go last, after every other entry.
    QList<state::Override> overrides();
    // Once the container exists: the action objects and the core manager.
    void start();
    // The start-up steps that run the actions and the panel action.
    void fillHooks(app::StartupHooks& hooks);

    // Null before start().
    actions::Actions* actions() const { return _actions.get(); }
    app::PanelWiring& panelWiring() const { return *_panelWiring; }
    platform::System& system() const { return *_system; }
    // What the actions and the panel wiring need of the window, given by the shell once it exists.
    app::ActionsHost& actionsHost() { return _actionsHost; }
    app::PanelHost& panelHost() { return _panelHost; }
    // The ticket badge the support screens show.
    support::TicketUnreadState& ticketUnread() { return _ticketUnread; }
    // Forgets the session on this device and clears the tickets badge (log out, password changed).
    QCoro::Task<> clearLocalPanelSession();

private:
    state::Container& container() const;

    app::Application& _application;
    const std::unique_ptr<platform::Windows> _windows;
    const std::unique_ptr<platform::System> _system;
    const std::unique_ptr<richtext::FileDialogs> _fileDialogs;
    const std::unique_ptr<richtext::Picker> _picker;
    const std::unique_ptr<ProfileFiles> _profileFiles;
    app::ActionsHost _actionsHost;
    app::PanelHost _panelHost;
    support::TicketUnreadState _ticketUnread;
    const std::unique_ptr<app::PanelWiring> _panelWiring;
    std::unique_ptr<actions::Actions> _actions;
    std::unique_ptr<manager::CoreManager> _coreManager;
    Lifetime _lifetime;
};

} // namespace korvel::shell
