/*
 * Builds the side and bottom sheets and decides which form a piece of content takes. showExtend()
 * and showSheet() ask isMobileView() once per call, so a later resize does not change the form,
 * and pass the chosen SheetType to the caller's builder. The routes put the built content into a
 * painted surface, and placeContent() works out its rectangle from the area and the progress v.
 * The functions that push a sheet are not coroutines themselves, so navigatorFor() throws at the
 * call and not when the task is awaited.
 */
#include "navigation/sheets.h"

#include "base/errors.h"
#include "navigation/motion.h"
#include "navigation/navigator.h"
#include "navigation/overlay_colors.h"
#include "navigation/page_route.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvel::navigation {
namespace {

constexpr qreal kBottomRadius = 28;

// The sheet's surface: the surface colour, square corners (side) or rounded top corners (bottom).
class SheetSurface : public QWidget {
public:
    SheetSurface(QWidget* parent, qreal topRadius) : QWidget(parent), _radius(topRadius) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF r(rect());
        // The rounded rectangle reaches _radius below the widget, so its lower corners fall
        // outside and the clip cuts them off. A sheet 300 high with radius 28 draws a shape 328
        // high and keeps the top 300: round above, square below. With radius 0 it is a plain
        // rectangle.
        shape.addRoundedRect(r.adjusted(0, 0, 0, _radius), _radius, _radius);
        painter.fillPath(shape.intersected([&] {
            QPainterPath clip;
            clip.addRect(r);
            return clip;
        }()),
                         overlayColors(this).surface);
    }

private:
    qreal _radius;
};

QWidget* frame(QWidget* parent, qreal radius, const std::function<QWidget*(QWidget*)>& builder)
{
    auto* surface = new SheetSurface(parent, radius);
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(builder(surface));
    return surface;
}

Navigator* navigatorFor(QWidget* context, bool root)
{
    Navigator* navigator = root ? Navigator::rootOf(context) : Navigator::of(context);
    if (!navigator) {
        throw StateError(QStringLiteral("No navigator to open a sheet on"));
    }
    return navigator;
}

} // namespace

// fromRgba() keeps the colour's alpha; a QColor made straight from the QRgb would drop it and give
// a solid barrier.
SideSheetRoute::SideSheetRoute(std::function<QWidget*(QWidget*)> builder, int maxWidth, bool blur,
                               bool isScrollControlled)
    : ModalRoute(BarrierStyle{QColor::fromRgba(kBarrierColor), true, blur}),
      _builder(std::move(builder)),
      _maxWidth(maxWidth),
      _scrollControlled(isScrollControlled)
{
}

QWidget* SideSheetRoute::createContent(QWidget* parent) { return frame(parent, 0, _builder); }

// The width is fixed by _maxWidth and the area, whatever the content's size hint says, and only x
// moves. In an area 1000 wide with a maximum of 360, t = 0 gives x = 1000, just outside the right
// edge, and t = 1 gives 640.
void SideSheetRoute::placeContent(const QRect& area, double v)
{
    const int width = std::min(_maxWidth, area.width());
    const double t = curves::standardDecelerate.transform(v);
    const int x = area.x() + (area.width() - width) + static_cast<int>(std::lround(width * (1.0 - t)));
    content()->setGeometry(x, area.y(), width, area.height());
}

double SideSheetRoute::barrierStrength(double v) const { return curves::ease.transform(v); }

BottomSheetRoute::BottomSheetRoute(std::function<QWidget*(QWidget*)> builder, bool isScrollControlled)
    : ModalRoute(BarrierStyle{QColor::fromRgba(kBarrierColor), true, false}),
      _builder(std::move(builder)),
      _scrollControlled(isScrollControlled)
{
}

QWidget* BottomSheetRoute::createContent(QWidget* parent) { return frame(parent, kBottomRadius, _builder); }

// The bottom edge of the area is where the sheet starts, and it rises by its own height. In an
// area 800 by 800 a tall sheet without scroll control is 640 wide at x = 80 and 450 high (800 * 9
// / 16); at t = 0.5 its top is at 575.
void BottomSheetRoute::placeContent(const QRect& area, double v)
{
    QWidget* sheet = content();
    const int width = std::min(kMaxWidth, area.width());
    const int maxHeight = _scrollControlled ? area.height() : area.height() * 9 / 16;
    // Content that wraps needs its height for the real width; a size hint may be -1 when there is
    // none, which the next line turns into 0.
    const int wanted = sheet->hasHeightForWidth() ? sheet->heightForWidth(width) : sheet->sizeHint().height();
    const int height = std::min(maxHeight, std::max(wanted, 0));
    const double t = curves::decelerate.transform(v);
    // QRect::bottom() is the last row inside the area, so the edge itself is one further down.
    const int y = area.bottom() + 1 - static_cast<int>(std::lround(height * t));
    sheet->setGeometry(area.x() + (area.width() - width) / 2, y, width, height);
}

QCoro::Task<RouteResult> showModalSideSheet(QWidget* context, std::function<QWidget*(QWidget*)> builder, int maxWidth,
                                            bool blur, bool isScrollControlled, bool useRootNavigator)
{
    Navigator* navigator = navigatorFor(context, useRootNavigator);
    return navigator->push(new SideSheetRoute(std::move(builder), maxWidth, blur, isScrollControlled));
}

QCoro::Task<RouteResult> showExtend(QWidget* context, SheetBuilder builder, ExtendProps props)
{
    if (isMobileView(context)) {
        // Built at once, as a page.
        QWidget* page = builder(nullptr, SheetType::page);
        // The builder ran with a null parent, so the finished page gets its parent only here. The
        // same widget is handed back on each call, which makes this builder good for one page
        // only.
        return pushPage(context, [page](QWidget* parent) {
            page->setParent(parent);
            return page;
        });
    }
    return showModalSideSheet(
        context, [builder](QWidget* parent) { return builder(parent, SheetType::sideSheet); },
        props.maxWidth.value_or(kDefaultSheetWidth), props.blur, false, true);
}

QCoro::Task<RouteResult> showSheet(QWidget* context, SheetBuilder builder, SheetProps props)
{
    if (isMobileView(context)) {
        Navigator* navigator = navigatorFor(context, false);
        return navigator->push(new BottomSheetRoute(
            [builder](QWidget* parent) { return builder(parent, SheetType::bottomSheet); }, props.isScrollControlled));
    }
    return showModalSideSheet(
        context, [builder](QWidget* parent) { return builder(parent, SheetType::sideSheet); }, kDefaultSheetWidth, true,
        props.isScrollControlled, false);
}

} // namespace korvel::navigation
