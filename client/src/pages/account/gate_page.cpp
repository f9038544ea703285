#include "pages/account/gate_page.h"

#include "app/application.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "pages/account/gate_controller.h"
#include "pages/screen/window_routes.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel::account {
namespace {

constexpr int kLogoSize = 96;

// The application's picture, read when the label is first painted at the screen's pixel ratio: a start that
// resolves before the window's first frame replaces the gate unseen, and then never decodes it.
class GateLogo : public QLabel {
public:
    explicit GateLogo(QWidget* parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("gateLogo"));
        setFixedSize(kLogoSize, kLogoSize);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const qreal ratio = devicePixelRatioF();
        if (pixmap().isNull() || pixmap().devicePixelRatio() != ratio) {
            // Named and not sniffed: sniffing loads every image format plug-in to ask it.
            QImageReader reader(QStringLiteral(":/assets/images/icon.png"), "png");
            reader.setAutoDetectImageFormat(false);
            reader.setScaledSize(QSize(kLogoSize, kLogoSize) * ratio);
            QPixmap picture = QPixmap::fromImage(reader.read());
            picture.setDevicePixelRatio(ratio);
            setPixmap(picture);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

GatePage::GatePage(GateController* controller, QWidget* parent) : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("gatePage"));
    // A blank window while the start-up runs read as a hung one: the logo and a ring say it is on its way.
    auto* column = new QVBoxLayout(this);
    column->setSpacing(32);
    column->addStretch(1);
    _logo = new GateLogo(this);
    column->addWidget(_logo, 0, Qt::AlignHCenter);
    auto* ring = new ui::CircularProgress(this);
    ring->setObjectName(QStringLiteral("gateProgress"));
    _progress = ring;
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addStretch(1);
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
