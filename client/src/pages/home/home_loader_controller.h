#pragma once

// The home screen's hold on the panel subscription loader: it makes the loader, hands it each new panel refresh
// signal once (by tick), asks for a forced load when no start-up or login signal came within 6 s of a signed-in
// start, asks it to hide the overlay when the proxy groups change, and holds the loading overlay's flag.

#include "async/clock.h"
#include "pages/account/home_subscription_loader.h"
#include "providers/panel_notifiers.h"

#include <QObject>

#include <memory>
#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::home {

class HomeLoaderController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kColdStartMs = 6'000;

    // container, host and clock outlive the controller. The signal listener runs at once; the cold-start timer
    // is armed.
    HomeLoaderController(state::Container& container, account::SubscriptionLoaderHost& host, Clock& clock,
                         QObject* parent = nullptr);
    ~HomeLoaderController() override;

    // The first-frame check: signed out hides the overlay; else the current signal (once) and a dismissal try.
    void firstFrame();
    // A tap on the dimmed area: hides the overlay, the load goes on.
    void dismissOverlay();
    bool overlay() const { return _overlay; }
    account::HomeSubscriptionLoader& loader() { return *_loader; }
    bool coldStartArmed() const { return _coldStart != nullptr; }

signals:
    void overlayChanged(bool shown);

private:
    // True when the signal is one the home screen has handled, now or before.
    bool handlePanelSignal(const providers::PanelRefreshSignalState& signal);
    void setOverlay(bool shown);
    bool valid() const { return !_disposed; }
    void coldStartFired();

    state::Container& _container;
    account::SubscriptionLoaderHost& _host;
    Clock& _clock;
    std::unique_ptr<account::HomeSubscriptionLoader> _loader;
    bool _disposed = false;
    bool _overlay = false;
    std::optional<providers::PanelRefreshSignalState> _lastSignal;
    std::optional<qint64> _lastHandledTick;
    std::unique_ptr<TimerHandle> _coldStart;
};

} // namespace korvel::home
