#pragma once

// The campus-network tile: a switch for the mode and, on a long press of its bottom area (or the activate key),
// the operator line picker; a chip names the line when it is not the automatic one.

#include <QWidget>

class QLabel;

namespace korvel::ui {
class Switch;
}

namespace korvel::dashboard {

class CampusNetwork;

class CampusNetworkTile : public QWidget {
    Q_OBJECT
public:
    // The tile owns nothing of network; network outlives it.
    explicit CampusNetworkTile(CampusNetwork* network, QWidget* parent = nullptr);

    ui::Switch* toggle() const { return _switch; }
    QLabel* operatorChip() const { return _chip; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void openPicker();

    CampusNetwork* _network;
    QWidget* _bottom;
    QLabel* _chip;
    ui::Switch* _switch;
    class QTimer* _longPress;
};

} // namespace korvel::dashboard
