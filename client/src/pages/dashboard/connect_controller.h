#pragma once

// The state and commands behind the connect button and the core status pill: whether a run can start, how the
// disk looks (opacity, label, the message under it), when the aura moves and at which period, the debounced
// start, the immediate stop and the confirmed core restart.

#include "pages/dashboard/dashboard_hooks.h"

#include <QObject>
#include <QString>

#include <optional>

namespace korvel {
class Debouncer;
}

namespace korvel::state {
class Container;
}

namespace korvel::dashboard {

class ConnectController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStartDebounceMs = 300;
    static constexpr qint64 kIdlePeriodMs = 3000;
    static constexpr qint64 kLivePeriodMs = 2400;

    ConnectController(state::Container& container, Debouncer& debouncer, DashboardHooks hooks,
                      QObject* parent = nullptr);

    // The core is initialised and something can be connected.
    bool ready() const { return _init && _canConnect; }
    // Taps count only now.
    bool enabled() const { return ready() && _coreStatus == CoreStatus::connected; }
    bool running() const { return _running; }
    bool animating() const { return ready() && _uiActive; }
    bool live() const { return _running && ready(); }
    bool canConnect() const { return _canConnect; }
    CoreStatus coreStatus() const { return _coreStatus; }

    double diskOpacity() const;
    // The text inside the disk; none until ready.
    std::optional<QString> innerLabel() const;
    // The accessible name of the button.
    QString accessibleName() const;
    // The message under the button while nothing can be connected; none otherwise.
    std::optional<QString> statusMessage() const;

    // The aura's repeating animation: whether it runs and its period.
    bool auraRunning() const { return _auraRunning; }
    qint64 auraPeriodMs() const { return _auraPeriodMs; }

    // The core status pill's text for states other than connected; none when connected.
    std::optional<QString> coreStatusText() const;
    // "V" and the client's version.
    QString versionText() const;

    // A tap or the activate key on the button: acts only while enabled, with the running flag last shown.
    void press();
    // The connect action with the running flag the button saw.
    void tap(bool running);
    // The core status pill's action: asks, then restarts the core; nothing while connecting.
    void restart();

signals:
    void changed();
    // The aura started, stopped or changed its period.
    void auraChanged();

private:
    // Sets a field and notifies only when its value changed.
    template <class T>
    void assign(T& field, const T& value);
    void recompute();
    void syncAnimation();

    state::Container& _container;
    Debouncer& _debouncer;
    DashboardHooks _hooks;

    bool _init = false;
    bool _canConnect = false;
    bool _running = false;
    bool _uiActive = false;
    CoreStatus _coreStatus = CoreStatus::disconnected;
    std::optional<QString> _subscriptionMessage;

    bool _syncedLive = false;
    bool _syncedAnimating = false;
    bool _auraRunning = false;
    qint64 _auraPeriodMs = kIdlePeriodMs;
};

} // namespace korvel::dashboard
