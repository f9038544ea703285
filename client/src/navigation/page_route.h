#pragma once

// A full page over the navigator's area. In the mobile layout it enters with a horizontal shared-axis motion
// (sliding in from the side while fading in, over the surface colour, as the page below slides out and fades
// out), in the desktop layout with a 200 ms fade.

#include "navigation/navigator.h"
#include "navigation/route.h"

#include <functional>

namespace korvel::navigation {

// The window is in the mobile layout up to this width.
inline constexpr int kMobileMaxWidth = 600;

class PageRoute : public Route {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    static constexpr qint64 kDesktopMs = 200;
    static constexpr qint64 kMobileMs = 300;
    static constexpr int kSlide = 30;

    PageRoute(Builder builder, bool mobile, RouteName name = {}, QVariant arguments = {});

    bool mobile() const { return _mobile; }
    qint64 enterMs() const override { return _mobile ? kMobileMs : kDesktopMs; }

protected:
    QWidget* createWidget(QWidget* host) override;
    void applyAnimation(double v) override;
    bool movesRouteBelow() const override { return _mobile; }
    void applySecondaryAnimation(double v) override;

private:
    Builder _builder;
    bool _mobile;
};

// Whether the window holding widget shows the mobile layout.
bool isMobileView(const QWidget* widget);

// Opens child's page on the nearest navigator of context, with the transition of the current layout; gives the
// value the page is popped with. Fails with StateError when context has no navigator.
QCoro::Task<RouteResult> pushPage(QWidget* context, PageRoute::Builder child);

} // namespace korvel::navigation
