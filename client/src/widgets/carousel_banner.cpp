/*
 * Paints the banner pages and dots from the state the controller holds, and turns mouse and key
 * input into calls on it. The controller's signals come back as repaints and image requests, so no
 * slide position is kept here. Pictures are loaded into and read from the shared cache under a key
 * that depends on the current width, so requests and painting must agree on that width. A frame
 * timer drives the slide, the dots and the loading spinner, and stops itself once none of them
 * moves.
 */
#include "widgets/carousel_banner.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "widgets/carousel_controller.h"
#include "richtext/image_cache.h"
#include "richtext/rich_html_image.h"
#include "ui/color_ext.h"
#include "ui/focus.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvel::widgets {

namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }

// The mean colour of the picture's outermost row or column on one edge.
QColor edgeColour(const QImage& image, Qt::Edge edge)
{
    // A strip one pixel thick, so the loops below visit a single row or column. For an 800x200
    // picture the right edge is x = 799, y = 0 to 199.
    const QRect line = edge == Qt::LeftEdge    ? QRect(0, 0, 1, image.height())
                       : edge == Qt::RightEdge ? QRect(image.width() - 1, 0, 1, image.height())
                       : edge == Qt::TopEdge   ? QRect(0, 0, image.width(), 1)
                                               : QRect(0, image.height() - 1, image.width(), 1);
    double r = 0;
    double g = 0;
    double b = 0;
    int count = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        for (int x = line.left(); x <= line.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
            ++count;
        }
    }
    // A picture without pixels gives an invalid colour instead of a division by zero.
    return count ? QColor::fromRgbF(static_cast<float>(r / count), static_cast<float>(g / count),
                                    static_cast<float>(b / count))
                 : QColor();
}

} // namespace

// The smaller of the two ratios wins, so neither side passes the box. An 800x200 picture in a
// 400x145 box has ratios 0.5 and 0.725: it is shown at 400x100, 22.5 below the box's top. An empty
// picture or box returns the box itself, which also avoids dividing by zero.
QRectF fitTarget(const QSizeF& image, const QRectF& box)
{
    if (image.isEmpty() || box.isEmpty()) {
        return box;
    }
    const double scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF shown(image.width() * scale, image.height() * scale);
    return {box.left() + (box.width() - shown.width()) / 2, box.top() + (box.height() - shown.height()) / 2,
            shown.width(), shown.height()};
}

CarouselBanner::CarouselBanner(CarouselController* controller, richtext::ImageCache& images, QString userAgent,
                               QWidget* parent)
    : QWidget(parent), _controller(controller), _images(images), _userAgent(std::move(userAgent))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _frames.setInterval(16);
    // The repaint is asked for before the check, so the tick that stops the timer still paints the
    // resting state.
    connect(&_frames, &QTimer::timeout, this, [this] {
        update();
        syncFrames();
    });
    // Also emitted when the banners are replaced, which is why the images are requested again
    // here.
    connect(controller, &CarouselController::slideChanged, this, [this] {
        requestImages();
        syncFrames();
        update();
    });
    connect(controller, &CarouselController::indexChanged, this, [this](int) {
        _dotsClock.start();
        syncFrames();
    });
    // The cache is shared and the key is not compared, so a picture finished for another widget
    // also repaints this one, which costs a paint but changes nothing.
    connect(&images, &richtext::ImageCache::finished, this, [this](const QString&, bool) { update(); });
    _dotsFrom = controller->index();
    requestImages();
}

// The height follows the window's width rather than the banner's own, so a banner in a narrow
// column of a wide window is still the tall one.
int CarouselBanner::windowWidth() const
{
    const QWidget* w = window();
    return w ? w->width() : width();
}

// In device pixels: a width of 400 at a ratio of 1.5 gives 600, doubled to 1200. The floor of 2
// keeps the size positive for a widget without width.
int CarouselBanner::decodeWidth() const
{
    // Twice the box's size, so the picture stays sharp on dense screens.
    return std::max(2, static_cast<int>(std::ceil(width() * devicePixelRatioF())) * 2);
}

// The offered width is ignored on purpose: sizeHint and resizeEvent take the height from the
// window too, and the three must agree.
int CarouselBanner::heightForWidth(int) const { return CarouselController::heightFor(windowWidth()); }

QSize CarouselBanner::sizeHint() const { return {400, CarouselController::heightFor(windowWidth())}; }

// The decode width is part of the key, so a resize or a change of pixel ratio names a different
// cache entry, which has to be requested before it can be painted. An index outside the list gives
// an empty key.
QString CarouselBanner::imageKey(int index) const
{
    if (index < 0 || index >= _controller->count()) {
        return {};
    }
    return _controller->banners().at(index).imageUrl + QStringLiteral("#w") + QString::number(decodeWidth());
}

void CarouselBanner::requestImages()
{
    if (width() <= 0) {
        return;
    }
    const int decode = decodeWidth();
    for (int i = 0; i < _controller->count(); ++i) {
        const QString url = _controller->banners().at(i).imageUrl;
        // The same browser-like request the rich texts make for their pictures.
        _images.load(imageKey(i), QUrl(url), richtext::httpHeadersForRichHtmlImage(QUrl(url), _userAgent), decode);
    }
}

// Starts or stops the frame timer to match what is moving now. It has to be called after a change
// that can start motion, since a stopped timer cannot notice one.
void CarouselBanner::syncFrames()
{
    // The clock is invalid until the first index change, and then the dots count as settled.
    const bool dotsMoving = _dotsClock.isValid() && _dotsClock.elapsed() < kDotsMs;
    const bool loading = [this] {
        for (int i = 0; i < _controller->count(); ++i) {
            if (_images.state(imageKey(i)) == richtext::ImageCache::State::loading) {
                return true;
            }
        }
        return false;
    }();
    if (isVisible() && (_controller->sliding() || dotsMoving || loading)) {
        // Starting a running QTimer again would restart its interval, so it is left alone.
        if (!_frames.isActive()) {
            _frames.start();
        }
    } else {
        _frames.stop();
        // The starting dot moves up to the current one only after the dots have settled; taken
        // earlier, the shrinking dot would jump to its small size.
        if (!dotsMoving) {
            _dotsFrom = _controller->index();
        }
    }
}

void CarouselBanner::paintPage(QPainter& p, int index, const QRectF& box)
{
    const ui::Theme& theme = ui::Theme::of(this);
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(2, 2, -2, -4), kRadius, kRadius);
    // The soft shadow, a little stronger in the dark theme.
    const double shadow = theme.isDark() ? 0.35 : 0.12;
    // Three stacked rings, the widest and faintest first, darken towards the page: in the light
    // theme their alphas are about 0.013, 0.02 and 0.04. They reach further down than up, the
    // widest 4 below the page but 1 above it, so the shadow seems to fall downwards.
    for (int i = 3; i >= 1; --i) {
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(2 - i, 2 - i + 2, -2 + i, -4 + i + 1), kRadius + i, kRadius + i);
        p.fillPath(ring, ui::color_ext::scaleAlpha(Qt::black, shadow / (i * 3.0)));
    }
    // The clip has to be undone at the end, or it would also cut the second page of a slide and
    // the dots.
    p.save();
    p.setClipPath(shape);
    const QRectF inner = shape.boundingRect();
    const QString key = imageKey(index);
    const auto state = _images.state(key);
    if (state == richtext::ImageCache::State::loaded) {
        const std::optional<QImage> image = _images.image(key);
        if (image) {
            // A banner's words and art reach its edges: cropped to the page's shape they lost letters, so the
            // picture is shown whole and the bars it leaves take the colour of the edge beside them.
            const QRectF target = fitTarget(image->size(), inner);
            // The fitted picture fills at least one dimension, so bars are needed on one axis at
            // most. The half pixel of tolerance keeps rounding from drawing slivers.
            if (target.width() < inner.width() - 0.5) {
                p.fillRect(QRectF(inner.left(), inner.top(), target.left() - inner.left(), inner.height()),
                           edgeColour(*image, Qt::LeftEdge));
                p.fillRect(QRectF(target.right(), inner.top(), inner.right() - target.right(), inner.height()),
                           edgeColour(*image, Qt::RightEdge));
            } else if (target.height() < inner.height() - 0.5) {
                p.fillRect(QRectF(inner.left(), inner.top(), inner.width(), target.top() - inner.top()),
                           edgeColour(*image, Qt::TopEdge));
                p.fillRect(QRectF(inner.left(), target.bottom(), inner.width(), inner.bottom() - target.bottom()),
                           edgeColour(*image, Qt::BottomEdge));
            }
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, *image);
        }
    } else if (state == richtext::ImageCache::State::failed || state == richtext::ImageCache::State::absent) {
        p.fillRect(inner, theme.surfaceContainerHighest());
        const int icon = 28;
        const QFont font = theme.font(ui::TextRole::bodySmall);
        const QString text = l10n::currentAppLocalizations().loadingFailed();
        const QFontMetricsF m(font);
        const double total = icon + 6 + m.height();
        const double top = inner.center().y() - total / 2;
        p.drawPixmap(QPointF(inner.center().x() - icon / 2.0, top),
                     assets::iconPixmap(QStringLiteral("image_not_supported"), theme.onSurfaceVariant(), icon,
                                        devicePixelRatioF()));
        p.setFont(font);
        p.setPen(theme.onSurfaceVariant());
        p.drawText(QRectF(inner.left(), top + icon + 6, inner.width(), m.height()), Qt::AlignCenter, text);
    } else {
        p.fillRect(inner, ui::color_ext::scaleAlpha(theme.surfaceContainerHighest(), 0.5));
        const double r = 10;
        const QRectF arc(inner.center().x() - r, inner.center().y() - r, 2 * r, 2 * r);
        p.setPen(QPen(theme.primary(), 2, Qt::SolidLine, Qt::RoundCap));
        // The angle comes from the wall clock, one turn a second, so no state is kept between
        // frames. Qt counts arcs in sixteenths of a degree, anticlockwise, hence the factor 16 and
        // the minus that turns it clockwise: 250 ms into a second gives a start of -90 degrees.
        const int start = static_cast<int>((QDateTime::currentMSecsSinceEpoch() % 1000) * 360 / 1000);
        p.drawArc(arc, -start * 16, 270 * 16);
    }
    p.restore();
}

// Blends the dots from the one left to the current one. Halfway through, both are 9 wide with a
// weight of 0.5, midway between translucent white and the opaque primary colour.
void CarouselBanner::paintDots(QPainter& p)
{
    const ui::Theme& theme = ui::Theme::of(this);
    const int n = _controller->count();
    const double t = _dotsClock.isValid() ? std::clamp(_dotsClock.elapsed() / double(kDotsMs), 0.0, 1.0) : 1.0;
    QList<double> sizes;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        const double from = i == _dotsFrom ? 10 : 8;
        const double to = i == _controller->index() ? 10 : 8;
        sizes << mix(from, to, t);
        total += sizes.last() + 2 * kDotGap;
    }
    // One dot shrinks by as much as the other grows, so the row keeps its width and does not
    // shift: three dots take 26 plus 24 of gaps, 50 in all.
    double x = (width() - total) / 2.0;
    // The 5 is half of the largest dot, so dots of different size share one centre line.
    const double centreY = height() - kDotsBottom - 5;
    for (int i = 0; i < n; ++i) {
        const double s = sizes.at(i);
        const double weight = (s - 8) / 2.0;
        QColor colour =
            QColor::fromRgbF(mix(1, theme.primary().redF(), weight), mix(1, theme.primary().greenF(), weight),
                             mix(1, theme.primary().blueF(), weight), mix(0.7, 1, weight));
        x += kDotGap;
        const QRectF dot(x, centreY - s / 2, s, s);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::color_ext::scaleAlpha(Qt::black, 0.25));
        p.drawEllipse(dot.translated(0, 1));
        p.setBrush(colour);
        p.drawEllipse(dot);
        x += s + kDotGap;
    }
}

void CarouselBanner::paintEvent(QPaintEvent*)
{
    if (_controller->count() == 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The two pages move side by side as one strip. Going forward at progress 0.25 in a width of
    // 400, the old page stands at -100 and the new one at 300; going back, the signs are reversed.
    if (_controller->sliding()) {
        const double v = _controller->slideProgress();
        const int d = _controller->slideDirection();
        paintPage(p, _controller->slideFrom(), box.translated(-d * v * width(), 0));
        paintPage(p, _controller->index(), box.translated(d * (1 - v) * width(), 0));
    } else {
        paintPage(p, _controller->index(), box);
    }
    if (_controller->looping()) {
        paintDots(p);
    }
    if (ui::hasKeyboardFocus(this)) {
        ui::drawFocusRing(&p, box.adjusted(0, 0, 0, -2), kRadius, ui::Theme::of(this).primary());
    }
}

void CarouselBanner::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _pressAt = event->position().toPoint();
        _controller->setHeld(true);
    }
    QWidget::mousePressEvent(event);
}

void CarouselBanner::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only after a left press recorded here.
    if (event->button() == Qt::LeftButton && _pressAt) {
        const int dx = event->position().toPoint().x() - _pressAt->x();
        _pressAt.reset();
        // Letting go restarts the full advance period, so a page reached by a swipe is not
        // replaced at once.
        _controller->setHeld(false);
        // A drag from x = 200 to 150 gives -50 and goes forward. A movement shorter than 40 either
        // way is a click, provided it ends inside the banner.
        if (dx <= -kSwipeDistance) {
            _controller->next();
        } else if (dx >= kSwipeDistance) {
            _controller->previous();
        } else if (rect().contains(event->position().toPoint())) {
            _controller->tap(_controller->index());
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CarouselBanner::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
        _controller->next();
        break;
    case Qt::Key_Left:
        _controller->previous();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        _controller->tap(_controller->index());
        break;
    default:
        // Other keys go to the base class, and the early return keeps them from being accepted
        // below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CarouselBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Uncovering comes before syncFrames, which can start the timer because the widget already
    // counts as visible here.
    _controller->setCovered(false);
    syncFrames();
}

void CarouselBanner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The controller's advance timer runs on while the banner is hidden; covering it makes the
    // turns pass without effect.
    _controller->setCovered(true);
    _frames.stop();
}

void CarouselBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // This can cause one more resize, but the height depends on the window's width alone, so it
    // settles at once.
    setFixedHeight(CarouselController::heightFor(windowWidth()));
    // A new width means new image keys, which nothing has requested yet.
    requestImages();
}

} // namespace korvel::widgets
