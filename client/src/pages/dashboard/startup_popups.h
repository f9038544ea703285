#pragma once

// The dashboard's start-up pop-ups: once per process start and again after every login, whether to offer the
// daily check-in (remote switch on, a subscription that has not expired, no check-in stored for today under the
// user's key; opened 800 ms later) and whether to show the newest client notice (once a day per user). Two
// process-wide flags record that each was decided; login completion clears them. Every wait checks that the
// page (this object's owner) still exists; errors end the routine silently.

#include "async/clock.h"
#include "async/completion.h"
#include "models/panel_account.h"
#include "models/remote_config.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::screen {
struct ScreenContext;
}

namespace korvel::state {
class Container;
}

namespace korvel::storage {
class Preferences;
}

namespace korvel::dashboard {

// Whether each pop-up was decided since the process started or the last login.
struct StartupPopupFlags {
    static bool checkinHandled;
    static bool noticeHandled;
};
// What login completion calls: both pop-ups are considered again.
void resetStartupPopupFlags();

struct StartupPopupHooks {
    // The remote configuration known now; none before it is loaded.
    std::function<std::optional<RemoteConfig>()> currentConfig;
    // Loads the remote configuration when it is not known yet.
    std::function<QCoro::Task<>()> ensureConfigLoaded;
    // Opens the check-in dialog for the preference key; completes when it closes.
    std::function<QCoro::Task<>(QString key)> showCheckin;
    // Opens the notice pop-up; completes when it closes.
    std::function<QCoro::Task<>(QString title, QString content)> showNotice;
    // Not owned; outlives the pop-ups.
    storage::Preferences* preferences = nullptr;
};

class StartupPopups : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCheckinDelayMs = 800;
    static constexpr qint64 kSubscriptionWaitMs = 5'000;
    // How long a due check-in waits for a running notice check to show its pop-up first.
    static constexpr qint64 kNoticeFirstWaitMs = 5'000;
    static inline const QString kCheckinKey = QStringLiteral("checkin_last_shown_date");

    // The container is not owned and outlives the object; parent is the page the pop-ups belong to.
    StartupPopups(state::Container& container, StartupPopupHooks hooks, Clock& clock = Clock::system(),
                  QObject* parent = nullptr);
    ~StartupPopups() override;

    // The hooks of the running client: the application's configuration, panel client and preferences, the
    // dialogs shown over page.
    static StartupPopupHooks hooksFor(const screen::ScreenContext& context, QWidget* page);

    // "checkin_last_shown_date", with "_" and the e-mail address when one is known.
    static QString checkinKey(const std::optional<QString>& email);

    // After the page's first frame: the notice check, then the check-in check, neither waiting for the other.
    void start();

    QCoro::Task<> loadConfigForCheckin();
    QCoro::Task<> checkAndShowNotice();
    bool checkinTimerPending() const { return _checkinTimer != nullptr; }

private:
    QCoro::Task<> checkAndShowCheckin(RemoteConfig config);
    QCoro::Task<> loadAndShowCheckin();
    QCoro::Task<> loadAndShowNotice();
    // The subscription now, or the first one announced within the limit.
    QCoro::Task<std::optional<SubscribeInfo>> awaitSubscription();
    std::optional<QString> email() const;
    void openCheckin(const QString& key);
    QCoro::Task<> openCheckinAfterNotice(QString key);
    // The notice check has shown its pop-up or decided to show none.
    void noticeDecided();

    state::Container& _container;
    StartupPopupHooks _hooks;
    Clock& _clock;
    std::unique_ptr<TimerHandle> _checkinTimer;
    // The notice pop-up goes first and the check-in over it: a check-in due while the notice check runs waits.
    bool _noticeRunning = false;
    Completer<> _noticeDecided;
};

} // namespace korvel::dashboard
