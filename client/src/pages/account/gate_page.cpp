#include "pages/account/gate_page.h"

#include "app/application.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "pages/account/gate_controller.h"
#include "pages/screen/window_routes.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace korvel::account {

GatePage::GatePage(GateController* controller, QWidget* parent) : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("gatePage"));
    _controller->setParent(this);
    connect(_controller, &GateController::resolved, this, [this] { scheduleNavigation(); });
    connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
    _controller->start();
}

GatePage* GatePage::create(const screen::ScreenContext& context, QWidget* parent)
{
    Clock& clock = context.application ? context.application->clock() : Clock::system();
    return new GatePage(new GateController(GateSteps::fromContext(context), clock), parent);
}

void GatePage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Theme::of(this).surface());
}

void GatePage::scheduleNavigation()
{
    if (!_controller->outcome() || _navigationStarted || _navigationScheduled) {
        return;
    }
    _navigationScheduled = true;
    // After the current frame: never from inside the push that is still making this page.
    QTimer::singleShot(0, this, [this] { navigateNow(); });
}

void GatePage::navigateNow()
{
    const std::optional<bool> outcome = _controller->outcome();
    if (_navigationStarted || !outcome) {
        return;
    }
    navigation::Navigator* navigator = navigation::Navigator::of(this);
    if (!navigator) {
        return;
    }
    _navigationStarted = true;
    navigation::Route* route = navigator->createNamed(*outcome ? screen::routes::home : screen::routes::login);
    if (!route) {
        return;
    }
    // The replacement disposes of this page; the navigator owns the run.
    detached(navigator->pushReplacement(route), navigator);
}

} // namespace korvel::account
