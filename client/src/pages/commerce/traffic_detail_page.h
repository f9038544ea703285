#pragma once

// The traffic history: one card per day (date, rate, upload, download, total) with the loading, error and empty
// views and a refresh in the title bar. Binds TrafficDetailController.

#include "pages/commerce/traffic_detail_controller.h"
#include "pages/screen/screen_context.h"

#include <QIcon>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace korvel::widgets {
class LoadStateView;
}

namespace korvel::commerce {

class TrafficDetailPage : public QWidget {
    Q_OBJECT

public:
    TrafficDetailPage(const screen::ScreenContext& context, QWidget* parent = nullptr);
    // For tests and the gallery: services given directly.
    TrafficDetailPage(TrafficDetailController::Services services, QWidget* parent = nullptr);

    TrafficDetailController& controller() { return *_controller; }
    QAbstractButton* refreshButton() const { return _refreshButton; }
    widgets::LoadStateView* body() const { return _body; }
    // A day's card as drawn, with its rate chip.
    struct DayCard {
        QWidget* card = nullptr;
        QLabel* rate = nullptr;
    };
    // The cards of the list last drawn, in its order.
    QList<DayCard> dayCards() const { return _dayCards; }

private:
    void build();
    void render();
    QWidget* dayCard(const TrafficLog& log, QWidget* parent);

    TrafficDetailController* _controller; // child
    widgets::LoadStateView* _body = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QAbstractButton* _refreshButton = nullptr;
    QIcon _refreshIcon;
    QList<DayCard> _dayCards;
};

} // namespace korvel::commerce
