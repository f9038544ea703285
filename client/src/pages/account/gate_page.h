#pragma once

// GatePage, the first screen (route "/"): a splash of the product's mark and name on the surface colour while GateController runs the start-up
// sequence, then one replacement of itself by "/home" (a session was restored) or "/login".

#include "pages/screen/screen_context.h"

#include <QPixmap>
#include <QWidget>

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
    // The name the splash shows under the mark.
    static QString productName();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleNavigation();
    void navigateNow();

    GateController* _controller; // child
    bool _navigationScheduled = false;
    bool _navigationStarted = false;
    QPixmap _mark; // the mark at the screen's pixel ratio, read once
};

} // namespace korvel::account
