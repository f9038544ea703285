#include "navigation/page_route.h"

#include "base/errors.h"
#include "navigation/modal_route.h"
#include "navigation/motion.h"
#include "navigation/overlay_colors.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvel::navigation {
namespace {

// A page's ground: the surface colour, so the page hides what lies below.
class PageSurface : public QWidget {
public:
    explicit PageSurface(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        QPainter(this).fillRect(rect(), overlayColors(this).surface);
    }
};

} // namespace

PageRoute::PageRoute(Builder builder, bool mobile, RouteName name, QVariant arguments)
    : Route(std::move(name), std::move(arguments)), _builder(std::move(builder)), _mobile(mobile)
{
}

QWidget* PageRoute::createWidget(QWidget* host)
{
    auto* surface = new PageSurface(host);
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_builder(surface));
    return surface;
}

void PageRoute::applyAnimation(double v)
{
    if (!_mobile) {
        TransitionEffect::set(widget(), v);
        return;
    }
    // Shared axis: slide the whole way, fade in over the second part of the motion.
    const double t = curves::fastOutSlowIn.transform(v);
    TransitionEffect::set(widget(), std::clamp((v - 0.3) / 0.7, 0.0, 1.0), 1.0, {}, QPointF(kSlide * (1.0 - t), 0));
}

void PageRoute::applySecondaryAnimation(double v)
{
    if (!_mobile || !widget()) {
        return;
    }
    // The other half of the shared axis: slide out the other way, fade out over the first part of the motion.
    const double t = curves::fastOutSlowIn.transform(v);
    TransitionEffect::set(widget(), 1.0 - std::clamp(v / 0.3, 0.0, 1.0), 1.0, {}, QPointF(-kSlide * t, 0));
}

bool isMobileView(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    return window && window->width() <= kMobileMaxWidth;
}

QCoro::Task<RouteResult> pushPage(QWidget* context, PageRoute::Builder child)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator) {
        throw StateError(QStringLiteral("No navigator to open a page on"));
    }
    return navigator->push(new PageRoute(std::move(child), isMobileView(context)));
}

} // namespace korvel::navigation
