/*
 * Shows any card widget as a modal pop-up in the middle of the navigator's area. showPopupCard
 * pushes the route and waits for it; the route gets its card from the builder, and placeContent
 * sizes, centres and animates it for each transition value.
 */
#include "pages/dashboard/notice_popup_route.h"

#include "base/errors.h"
#include "navigation/motion.h"
#include "navigation/navigator.h"

#include <QPointer>

#include <algorithm>

namespace korvel::dashboard {

PopupCardRoute::PopupCardRoute(Builder builder, SizeRule size, bool dismissible)
    : ModalRoute({QColor::fromRgba(kBarrierColor), dismissible, false}),
      _builder(std::move(builder)),
      _size(std::move(size))
{
}

navigation::Route::PopDisposition PopupCardRoute::popDisposition() const
{
    // Without dismissal a pop request is refused, but the close callback still works, since it
    // removes the route directly.
    if (!barrierStyle().dismissible) {
        return PopDisposition::doNotPop;
    }
    return ModalRoute::popDisposition();
}

QWidget* PopupCardRoute::createContent(QWidget* parent)
{
    // The card may call close late or twice. The guarded pointer covers a route that is gone, and
    // isCompleted() a second call.
    const QPointer<PopupCardRoute> self(this);
    auto close = [self] {
        if (self && !self->isCompleted() && self->navigator()) {
            self->navigator()->removeRoute(self);
        }
    };
    QWidget* card = _builder(parent, close);
    card->show();
    return card;
}

void PopupCardRoute::placeContent(const QRect& area, double v)
{
    QWidget* card = content();
    // The size rule cannot exceed the area: 800 x 500 in 1000 x 700 lands at an offset of 100,
    // 100.
    const QSize size = _size(area.size(), card).boundedTo(area.size());
    card->setGeometry(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                      size.width(), size.height());
    // Opacity is full at v = 0.3 (0.15 gives 0.5), while the scale grows from 0.8 to 1 over the
    // whole run.
    const double opacity = std::min(1.0, v / 0.3);
    const double scale = 0.8 + 0.2 * navigation::curves::decelerate.transform(v);
    navigation::TransitionEffect::set(card, opacity, scale, QPointF(size.width() / 2.0, size.height() / 2.0));
}

QCoro::Task<> showPopupCard(QWidget* context, PopupCardRoute::Builder builder, PopupCardRoute::SizeRule size,
                            bool dismissible)
{
    navigation::Navigator* navigator = context ? navigation::Navigator::of(context) : nullptr;
    if (!navigator) {
        throw StateError(QStringLiteral("No window to show a pop-up over"));
    }
    auto* route = new PopupCardRoute(std::move(builder), std::move(size), dismissible);
    QCoro::Task<navigation::RouteResult> shown = navigator->push(route);
    co_await shown;
}

} // namespace korvel::dashboard
