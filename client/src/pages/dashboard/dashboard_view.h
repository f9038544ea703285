#pragma once

// The dashboard page: the top row (core status pill, connection pill, notice-centre and Feature buttons), the
// connect button in the middle and the floating card with the node selection row and the mode switch.

#include "pages/dashboard/dashboard_hooks.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace korvel {
class Debouncer;
}

namespace korvel::state {
class Container;
}

namespace korvel::dashboard {

class CircularConnectButton;
class ConnectController;
class ConnectionPillController;
class ModeController;
class ModeToggleStrip;
class ProxySelectorController;
class ProxySelectorRow;
class RoundIconButton;
class FloatingCard;
class SubscriptionCard;

// The layout width: the content width, else the window's, else 800.
double dashboardWidth(double contentWidth, double windowWidth);
// Wide above 800.
bool isWideDashboard(double width);

class DashboardView : public QWidget {
    Q_OBJECT
public:
    DashboardView(state::Container& container, Debouncer& debouncer, DashboardHooks hooks, QWidget* parent = nullptr);
    ~DashboardView() override;

    ConnectController* connectController() const { return _connect; }
    ModeController* modeController() const { return _mode; }
    ProxySelectorController* proxySelectorController() const { return _selector; }
    ConnectionPillController* connectionPillController() const { return _pill; }
    CircularConnectButton* connectButton() const { return _button; }
    bool isWide() const { return _wide; }
    SubscriptionCard* subscriptionCard() const { return _subscription; }

    // Slots for widgets other parts of the dashboard build: one under the top row (the scrolling notice bar), one
    // at the top of the floating card (a banner). The view takes ownership; null empties the slot.
    void setTopBanner(QWidget* widget);
    void setCardBanner(QWidget* widget);
    QWidget* topBanner() const;
    QWidget* cardBanner() const;

signals:
    void noticeCenterRequested();
    void featureSheetRequested();
    void nodeSheetRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void relayout();
    void refreshAccent();

    state::Container& _container;
    ConnectController* _connect;
    ConnectionPillController* _pill;
    ModeController* _mode;
    ProxySelectorController* _selector;
    CircularConnectButton* _button;
    QLabel* _statusMessage;
    FloatingCard* _card;
    // The page's background gradient as last drawn, and its colours.
    QPixmap _background;
    QColor _backgroundTop;
    QColor _backgroundBottom;
    ProxySelectorRow* _row;
    SubscriptionCard* _subscription;
    QWidget* _modeSection;
    QWidget* _topSlot;
    QWidget* _cardSlot;
    ModeToggleStrip* _strip;
    double _contentWidth = 0;
    bool _wide = false;
    bool _running = false;
};

} // namespace korvel::dashboard
