#pragma once

// PanelAction keeps the panel account data fresh without getting in the user's way: it restores the cached
// account data at start-up, refreshes the account, subscription, currency symbol and user statistics in the
// background (30 s and 300 s throttles, one run of each at a time), turns a session failure into the move to
// the login screen, and handles the outcome of an update check. Screens watch none of its state.

#include "async/completion.h"
#include "async/lifetime.h"
#include "base/json.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace korvel::providers {

// What the update dialog shows. Forced: no "Cancel", and it cannot be dismissed by tapping outside or going back.
struct UpdateOffer {
    QString version;
    QString body;
    bool forced = false;
};

// The shell's side of the panel action; the composition root fills it (the dialogs live above this library).
struct PanelActionUi {
    // The message dialog.
    std::function<void(const QString& title, const QString& text)> showMessage;
    // The update dialog ("Discover the new version": version, "Windows", body; "Cancel" unless forced, "Go to
    // download"); true for "Go to download".
    std::function<QCoro::Task<bool>(UpdateOffer offer)> askToUpdate;
    // A snack bar of 3 s through the root navigator, when it is mounted.
    std::function<void(const QString& text)> showSnackBar;
    // Opens the link with the system; false when it cannot.
    std::function<bool(const QUrl& url)> openUrl;
};

// Kept alive; reading it fails until one is given.
extern const state::Provider<PanelActionUi> panelActionUiProvider;

// Only https opens; http only for a loopback host.
bool isSafeDownloadUrl(const QUrl& url);

class PanelAction : public state::Notifier<bool> {
public:
    static constexpr qint64 kPanelThrottleMs = 30'000;
    static constexpr qint64 kUserStatThrottleMs = 300'000;
    static constexpr qint64 kForcedSessionWaitMs = 10'000;
    static constexpr qint64 kSessionWaitMs = 4'000;
    static constexpr qint64 kAutoUpdateCheckDelayMs = 600;

    // The state means nothing.
    bool build(state::Ref& ref) override;

    // Forgets both throttle times; running refreshes go on.
    void resetRefreshThrottle();
    QCoro::Task<> refreshPanelDataSilently(bool force, bool includeSubscribe, bool includeCurrency = false,
                                           bool swallowErrors = true);
    QCoro::Task<> refreshUserStatSilently(bool force);
    QCoro::Task<> reactToSessionExpiredError(std::exception_ptr error);
    // A forced refresh of account, currency and statistics, not waited for.
    void refreshPanelDataInBackground();
    QCoro::Task<> restorePanelCache();
    QCoro::Task<> scheduleAutoCheckUpdateAfterUiReady();
    QCoro::Task<> checkUpdateResultHandle(std::optional<Json> result, bool isUser = false);

private:
    QCoro::Task<> runPanelDataRefresh(bool force, bool includeCurrency, bool includeSubscribe, bool swallowErrors);
    QCoro::Task<> runUserStatRefresh();
    QCoro::Task<> handleUpdate(Json result);
    bool signedIn() const;

    PanelCalls _calls;
    PanelActionUi _ui;
    Clock* _clock = nullptr;
    Lifetime _lifetime;

    std::optional<qint64> _lastPanelRefreshMs;
    std::optional<Future<>> _panelRefresh;
    quint64 _panelRuns = 0;
    std::optional<qint64> _lastUserStatMs;
    std::optional<Future<>> _userStatRefresh;
    quint64 _userStatRuns = 0;
};

extern const state::NotifierProvider<PanelAction> panelActionProvider;

} // namespace korvel::providers
