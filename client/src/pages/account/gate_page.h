#pragma once

// GatePage, the first screen (route "/"): a surface-coloured splash with the application's logo and a loading ring
// while GateController runs the start-up sequence, then one replacement of itself by the home route (a session was restored) or the login route.

#include "pages/screen/screen_context.h"

#include <QWidget>

class QLabel;

namespace korvel::ui {
class CircularProgress;
}

namespace korvel::account {

class GateController;

class GatePage : public QWidget {
    Q_OBJECT

public:
    GatePage(GateController* controller, QWidget* parent = nullptr);
    // The page over the application's services.
    static GatePage* create(const screen::ScreenContext& context, QWidget* parent);

    GateController* controller() const { return _controller; }
    bool navigationStarted() const { return _navigationStarted; }
    QLabel* logo() const { return _logo; }
    ui::CircularProgress* progress() const { return _progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleNavigation();
    void navigateNow();

    GateController* _controller; // child

    QLabel* _logo;                   // child
    ui::CircularProgress* _progress; // child
    bool _navigationScheduled = false;
    bool _navigationStarted = false;
};

} // namespace korvel::account
