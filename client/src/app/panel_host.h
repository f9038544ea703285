#pragma once

// The panel wiring's side of the application: messages and the update dialog through the global state, links
// through the system, the foreground from the application's state. What the window and the screens own (the snack
// bar, the login screen, the sign-in prompts, the ticket badge, the top-level pages) and the profiles action come
// as hooks from the composition root; a hook not given yet does nothing.

#include "app/panel_wiring.h"

#include <functional>

namespace korvel::app {

class GlobalState;

class PanelHost : public PanelShell {
public:
    struct Hooks {
        std::function<void(const QString& text)> showSnackBar;
        std::function<void()> openLogin;
        std::function<void()> resetSignInPrompts;
        std::function<void(const QList<qint64>& stat)> updateTicketUnread;
        std::function<QList<NavigationItem>(bool openLogs, bool hasMore, bool hasStore)> navigationItems;
        std::function<QCoro::Task<>(qint64 id)> deleteProfile;
    };

    // The state must outlive the host.
    explicit PanelHost(GlobalState& state);
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    // Filled as their owners come up.
    Hooks& hooks() { return _hooks; }
    // The system's accent colour read at start-up (ARGB).
    void setAccentColor(qint64 argb) { _accentColor = argb; }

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
    qint64 accentColor() const override { return _accentColor; }

    // Whether the application is in the foreground (active).
    static bool appInForeground();

private:
    GlobalState& _state;
    Hooks _hooks;
    qint64 _accentColor;
    Lifetime _lifetime;
};

} // namespace korvel::app
