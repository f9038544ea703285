#include "pages/dashboard/connect_button.h"

#include "assets/assets.h"
#include "pages/dashboard/connect_controller.h"
#include "pages/dashboard/stroke_canvas.h"
#include "pages/screen/readable_colour.h"
#include "ui/color_ext.h"
#include "ui/frame_clock.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel::dashboard {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Two rings grow from startFactor × radius to radius and fade in and out on the way; radii and widths in the
// canvas's pixels.
void drawRipples(StrokeCanvas& canvas, const QPointF& centre, const QColor& accent, double radius, double startFactor,
                 double strength, double phase, double stroke)
{
    for (int k = 0; k < 2; ++k) {
        const double m = std::fmod(k / 2.0 + phase, 1.0);
        const double s = std::sin(m * std::numbers::pi);
        if (s < 0.02) {
            continue;
        }
        const double r = startFactor * radius + (radius - startFactor * radius) * m;
        const double opacity = s * strength;
        if (opacity < 0.02) {
            continue;
        }
        canvas.ring(centre, r, stroke, ui::color_ext::scaleAlpha(accent, opacity));
    }
}

} // namespace

ConnectPalette connectPalette(const ui::Theme& theme, bool running, bool ready)
{
    const bool dark = theme.isDark();
    if (!ready) {
        return {theme.outline(),
                theme.surfaceContainerHigh(),
                theme.surfaceContainerHighest(),
                ui::color_ext::scaleAlpha(theme.onSurfaceVariant(), 0.5),
                0,
                0,
                0};
    }
    // Dark schemes make the accents light: white would not read on them, so the disk takes the dark blocks of
    // the primary and tertiary colours and their light text there.
    if (running) {
        const QColor accent = theme.tertiary();
        if (dark) {
            const screen::ToneBlock block = screen::tertiaryBlock(theme);
            const QColor end = ui::color_ext::blend(block.fill, screen::primaryBlock(theme).fill, 0.45);
            return {accent, block.fill, end, block.ink, 0.24, 0.08, 0.48};
        }
        // A light seed's container would pale the gradient's end under the label.
        const QColor mix =
            screen::readableOn(ui::color_ext::blend(accent, theme.primaryContainer(), 0.45), theme.onTertiary());
        return {accent, accent, mix, theme.onTertiary(), 0.14, 0.05, 0.34};
    }
    const QColor primary = theme.primary();
    if (dark) {
        const screen::ToneBlock block = screen::primaryBlock(theme);
        const QColor end = ui::color_ext::blend(block.fill, screen::tertiaryBlock(theme).fill, 0.32);
        return {primary, block.fill, end, block.ink, 0.2, 0.07, 0.38};
    }
    const QColor mix =
        screen::readableOn(ui::color_ext::blend(primary, theme.primaryContainer(), 0.38), theme.onPrimary());
    return {primary, primary, mix, theme.onPrimary(), 0.1, 0.04, 0.28};
}

CircularConnectButton::CircularConnectButton(ConnectController* controller, bool wide, QWidget* parent)
    : QWidget(parent), _controller(controller), _wide(wide), _auraFrame(new QObject(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // It paints the page's picture under itself: a frame of the aura repaints the button alone, not the page under
    // its square first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(controller, &ConnectController::auraChanged, this, &CircularConnectButton::syncAura);
    connect(controller, &ConnectController::changed, this, &CircularConnectButton::syncState);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] {
        _backdrop.drop();
        update();
    });
    syncAura();
    syncState();
}

void CircularConnectButton::setWide(bool wide)
{
    if (wide != _wide) {
        _wide = wide;
        updateGeometry();
        update();
    }
}

double CircularConnectButton::auraValue() const
{
    if (!auraTicking() || _auraPeriodMs <= 0) {
        return 0.0;
    }
    return static_cast<double>(_auraClock.elapsed() % _auraPeriodMs) / static_cast<double>(_auraPeriodMs);
}

bool CircularConnectButton::auraTicking() const { return _frameClock && _frameClock->isSubscribed(_auraFrame); }

QSize CircularConnectButton::sizeHint() const
{
    const int s = static_cast<int>(std::ceil(side())) + 24;
    return {s, s};
}

QSize CircularConnectButton::minimumSizeHint() const { return {96, 96}; }

void CircularConnectButton::syncAura()
{
    if (_controller->auraRunning() && isVisible()) {
        // A new period starts the loop over, as a restarted animation would.
        if (_auraPeriodMs != _controller->auraPeriodMs() || !auraTicking()) {
            _auraPeriodMs = _controller->auraPeriodMs();
            _auraClock.start();
        }
        startAuraFrames();
    } else {
        stopAuraFrames();
    }
    update();
}

void CircularConnectButton::startAuraFrames()
{
    // A frame of the aura changes nothing outside its square. It shares the window's paced frames with the other
    // animations on screen.
    ui::FrameClock* clock = ui::FrameClock::of(this);
    if (clock == _frameClock && clock->isSubscribed(_auraFrame)) {
        return;
    }
    stopAuraFrames();
    _frameClock = clock;
    connect(clock, &ui::FrameClock::ticked, _auraFrame, [this] { update(auraSquare()); });
    clock->subscribe(_auraFrame);
}

void CircularConnectButton::stopAuraFrames()
{
    if (_frameClock) {
        _frameClock->unsubscribe(_auraFrame);
        disconnect(_frameClock, nullptr, _auraFrame, nullptr);
    }
}

void CircularConnectButton::syncState()
{
    setAccessibleName(_controller->accessibleName());
    setEnabled(_controller->enabled());
    // Disabled widgets drop focus; a focus that comes back on enable is the user's choice.
    setCursor(_controller->enabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

double CircularConnectButton::fitScale() const
{
    // Scaled down as a whole when the space is too small.
    return std::min(1.0, std::min(width(), height()) / side());
}

bool CircularConnectButton::hitsDisk(const QPointF& pos) const
{
    const QPointF c = QRectF(rect()).center();
    const double scale = fitScale();
    const double r = diameter() / 2 * scale;
    const QPointF d = pos - c;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void CircularConnectButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hitsDisk(event->position())) {
        _pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CircularConnectButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _pressed) {
        _pressed = false;
        update();
        if (hitsDisk(event->position())) {
            _controller->press();
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CircularConnectButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        _controller->press();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CircularConnectButton::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CircularConnectButton::leaveEvent(QEvent* event)
{
    _hovered = false;
    _pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void CircularConnectButton::hideEvent(QHideEvent* event)
{
    // Hidden (the window went to the tray, or another page is up), the button keeps no picture it can paint again.
    _glowLayer = {};
    _diskLayer = {};
    _backdrop.drop();
    _strokes.release();
    stopAuraFrames();
    QWidget::hideEvent(event);
}

void CircularConnectButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncAura();
}

QRect CircularConnectButton::auraSquare() const
{
    const QPointF c = QRectF(rect()).center();
    const double scale = fitScale();
    // The glow reaches furthest, with a pixel of its edge; the disk's shadow reaches further below in the light
    // theme but stays as it is from frame to frame.
    const double half = side() / 2 * scale + 2;
    return QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half).toAlignedRect();
}

double CircularConnectButton::opaqueDiskRadius() const
{
    if (_controller->diskOpacity() < 1) {
        return 0;
    }
    // Inside its antialiased edge and outline.
    return diameter() / 2 * fitScale() - 2;
}

QRectF CircularConnectButton::coveredSquare(const QPointF& centre) const
{
    const double radius = opaqueDiskRadius();
    if (radius <= 0) {
        return {};
    }
    // The square inside the disk's opaque circle, its sides on whole device pixels.
    const qreal ratio = devicePixelRatioF();
    const double half = radius / std::numbers::sqrt2 - 1;
    const double left = std::ceil((centre.x() - half) * ratio) / ratio;
    const double top = std::ceil((centre.y() - half) * ratio) / ratio;
    const double right = std::floor((centre.x() + half) * ratio) / ratio;
    const double bottom = std::floor((centre.y() + half) * ratio) / ratio;
    return right > left && bottom > top ? QRectF(QPointF(left, top), QPointF(right, bottom)) : QRectF();
}

template <class Paint>
const CircularConnectButton::Layer& CircularConnectButton::layer(Layer& cache, const LayerKey& key, const QRect& bounds,
                                                                 Paint&& paint)
{
    if (cache.pixmap.isNull() || !(cache.key == key) || cache.origin != bounds.topLeft()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap(QSize(static_cast<int>(std::ceil(bounds.width() * ratio)),
                             static_cast<int>(std::ceil(bounds.height() * ratio))));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Widget coordinates, so the layer lands on the same pixels as painting in place would.
        p.translate(-bounds.topLeft());
        paint(p);
        p.end();
        cache = Layer{key, bounds.topLeft(), std::move(pixmap)};
    }
    return cache;
}

void CircularConnectButton::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const ui::Theme& theme = ui::Theme::of(this);
    const ConnectPalette palette = connectPalette(theme, _controller->running(), _controller->ready());
    const QPointF centre = QRectF(rect()).center();
    const double scale = fitScale();
    const QImage& backdrop = _backdrop.of(this);
    const QRect square = auraSquare();
    // One rectangle at a time, as the page does: a plain copy each.
    for (const QRect& r : event->region()) {
        if (!backdrop.isNull() && !square.contains(r)) {
            p.setClipRect(r);
            p.drawImage(QPointF(0, 0), backdrop);
        }
    }
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing);
    paintAura(p, centre, scale, palette, backdrop);

    // The disk is still while the aura moves: it is painted once per look and then only placed.
    LayerKey key;
    key.size = QSizeF(diameter(), side());
    key.centre = centre;
    key.scale = scale;
    key.pixelRatio = devicePixelRatioF();
    key.accent = palette.accent;
    key.gradientStart = palette.gradientStart;
    key.gradientEnd = palette.gradientEnd;
    key.surface = theme.surface();
    key.muted = theme.onSurfaceVariant();
    key.outline = theme.outlineVariant();
    key.font = theme.font(ui::TextRole::labelLarge);
    key.dark = theme.isDark();
    key.ready = _controller->ready();
    key.running = _controller->running();
    key.pressed = _pressed;
    key.lit = _pressed || (_hovered && isEnabled()) || hasFocus();
    key.label = _controller->innerLabel();
    const double reach = (diameter() / 2 + 28 + 8) * scale + 2;
    const QRect bounds = QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
    const Layer& disk =
        layer(_diskLayer, key, bounds, [&](QPainter& painter) { paintDisk(painter, centre, scale, palette); });
    p.setOpacity(_controller->diskOpacity());
    p.drawPixmap(disk.origin, disk.pixmap);
}

void CircularConnectButton::paintGlow(QPainter& p, const QPointF& centre, double outer, const QColor& accent,
                                      double strength, const QRectF& hole)
{
    // Painted once at full strength; a frame only changes its opacity, which scales the gradient's alphas alike.
    LayerKey key;
    key.centre = centre;
    key.scale = outer;
    key.pixelRatio = devicePixelRatioF();
    key.accent = accent;
    const QRect bounds =
        QRectF(centre.x() - outer - 1, centre.y() - outer - 1, 2 * outer + 2, 2 * outer + 2).toAlignedRect();
    const Layer& glow = layer(_glowLayer, key, bounds, [&](QPainter& painter) {
        QRadialGradient g(centre, outer);
        g.setColorAt(0, ui::color_ext::scaleAlpha(accent, 1));
        g.setColorAt(0.52, ui::color_ext::scaleAlpha(accent, 0.4));
        g.setColorAt(1, ui::color_ext::scaleAlpha(accent, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(g);
        painter.drawEllipse(centre, outer, outer);
    });
    p.save();
    p.setOpacity(std::clamp(strength, 0.0, 1.0));
    if (hole.isEmpty() || !QRectF(bounds).contains(hole)) {
        p.drawPixmap(glow.origin, glow.pixmap);
    } else {
        // Around the hole, one rectangle at a time: each a plain blend, and about a quarter of the glow's pixels,
        // which the opaque disk hides, not blended at all.
        const QRectF area(bounds);
        const QRectF around[] = {
            QRectF(area.left(), area.top(), area.width(), hole.top() - area.top()),
            QRectF(area.left(), hole.bottom(), area.width(), area.bottom() - hole.bottom()),
            QRectF(area.left(), hole.top(), hole.left() - area.left(), hole.height()),
            QRectF(hole.right(), hole.top(), area.right() - hole.right(), hole.height()),
        };
        for (const QRectF& r : around) {
            if (r.width() > 0 && r.height() > 0) {
                p.setClipRect(r);
                p.drawPixmap(glow.origin, glow.pixmap);
            }
        }
    }
    p.restore();
}

void CircularConnectButton::paintAura(QPainter& p, const QPointF& centre, double scale, const ConnectPalette& palette,
                                      const QImage& backdrop)
{
    const bool animating = _controller->animating() && auraTicking();
    const bool live = _controller->live();
    const double t = auraValue();

    // The square in device pixels, inside the widget: the page's pixels under it, then the glow and the strokes
    // over them in one canvas, drawn as one opaque copy.
    const qreal ratio = devicePixelRatioF();
    const QRect square = auraSquare().intersected(rect());
    const QRect device(QPoint(0, 0), QSize(static_cast<int>(std::ceil(width() * ratio)),
                                           static_cast<int>(std::ceil(height() * ratio))));
    const QRect pixels = QRect(QPoint(qRound(square.left() * ratio), qRound(square.top() * ratio)),
                               QSize(static_cast<int>(std::ceil(square.width() * ratio)),
                                     static_cast<int>(std::ceil(square.height() * ratio))))
                             .intersected(device);
    if (pixels.isEmpty()) {
        return;
    }
    if (backdrop.isNull()) {
        _strokes.reset(pixels.size(), ratio);
    } else {
        _strokes.resetFrom(backdrop, pixels);
    }

    const double pulse = animating ? 0.5 + 0.5 * std::sin(kTwoPi * t) : 0.0;
    const double glow = palette.baseGlow + pulse * palette.pulseGlow;
    if (glow > 0.008) {
        QPainter under(&_strokes.image());
        under.translate(-QPointF(pixels.topLeft()) / ratio);
        paintGlow(under, centre, side() / 2 * scale, palette.accent, glow, coveredSquare(centre));
    }
    if (animating) {
        // The moving strokes are blended straight into the canvas (see StrokeCanvas).
        const QPointF at = centre * ratio - QPointF(pixels.topLeft());
        const double inPixels = scale * ratio;
        const double outer = side() / 2 * inPixels;
        const double inner = (28 + diameter()) / 2 * inPixels;
        _strokes.setCovered(at, opaqueDiskRadius() * ratio);
        if (!live) {
            _strokes.ring(at, 0.88 * inner, 1.8 * ratio,
                          ui::color_ext::scaleAlpha(palette.accent, 0.12 + 0.12 * (0.5 + 0.5 * std::sin(kTwoPi * t))));
        } else {
            const double phase = std::fmod(1.15 * t, 1.0);
            drawRipples(_strokes, at, palette.accent, outer * 0.95, 0.6, 0.8 * palette.rippleStrength, phase,
                        1.6 * ratio);
            drawRipples(_strokes, at, palette.accent, inner * 0.93, 0.52, palette.rippleStrength, phase, 2.2 * ratio);
            // Three short arcs turning clockwise, a third of a turn apart.
            for (int i = 0; i < 3; ++i) {
                const double start = 360.0 * i / 3 + 360 * t;
                _strokes.arc(at, 0.9 * inner, 2.2 * ratio, start, 360.0 / 11,
                             ui::color_ext::scaleAlpha(palette.accent, i % 2 == 0 ? 0.36 : 0.22));
            }
        }
    }
    p.drawImage(QPointF(pixels.topLeft()) / ratio, _strokes.image());
}

void CircularConnectButton::paintDisk(QPainter& p, const QPointF& centre, double scale, const ConnectPalette& palette)
{
    const ui::Theme& theme = ui::Theme::of(this);
    const bool dark = theme.isDark();
    const bool ready = _controller->ready();
    const bool running = _controller->running();
    const double d = diameter() * scale;
    const double r = d / 2;
    const QRectF disk(centre.x() - r, centre.y() - r, d, d);

    if (ready) {
        // The shadow: a soft ring of the accent around (dark) or below (light) the disk.
        const double blur = (running ? 28 : 22) * scale;
        const QPointF shadowCentre = dark ? centre : centre + QPointF(0, 8 * scale);
        QRadialGradient shadow(shadowCentre, r + blur);
        shadow.setColorAt(0, ui::color_ext::scaleAlpha(palette.accent, dark ? 0.45 : 0.35));
        shadow.setColorAt(r / (r + blur), ui::color_ext::scaleAlpha(palette.accent, dark ? 0.3 : 0.22));
        shadow.setColorAt(1, ui::color_ext::scaleAlpha(palette.accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawEllipse(shadowCentre, r + blur, r + blur);
    }

    // Nothing of the aura's rings may show through a gradient with any translucency.
    p.setPen(Qt::NoPen);
    p.setBrush(theme.surface());
    p.drawEllipse(disk);
    QLinearGradient fill(disk.topLeft(), disk.bottomRight());
    fill.setColorAt(0, palette.gradientStart);
    fill.setColorAt(1, palette.gradientEnd);
    p.setBrush(fill);
    if (ready) {
        const double opacity = running ? (dark ? 0.72 : 0.35) : (dark ? 0.58 : 0.22);
        p.setPen(QPen(ui::color_ext::scaleAlpha(palette.accent, opacity), dark ? 2 : 1.5));
    } else {
        p.setPen(QPen(ui::color_ext::scaleAlpha(theme.outlineVariant(), 0.35), 1));
    }
    p.drawEllipse(disk);

    if (ready) {
        // Gloss over the upper left.
        QRadialGradient gloss(disk.topLeft() + QPointF(d * 0.3, d * 0.25), d * 0.55);
        gloss.setColorAt(0, QColor(255, 255, 255, dark ? 46 : 70));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gloss);
        p.drawEllipse(disk);
    }
    if (_pressed || (_hovered && isEnabled()) || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, _pressed ? 41 : 20));
        p.drawEllipse(disk);
    }

    const QColor& ink = palette.ink;
    const auto label = _controller->innerLabel();
    const int iconSize = static_cast<int>(0.3 * d);
    QFont font = theme.font(ui::TextRole::labelLarge);
    font.setPixelSize(std::max(8, static_cast<int>((_wide ? 14 : 13) * scale)));
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double contentHeight = iconSize + (label ? 5 * scale + metrics.height() : 0);
    double y = centre.y() - contentHeight / 2;
    const QPixmap icon = assets::iconPixmap(running ? QStringLiteral("bolt") : QStringLiteral("rocket_launch"), ink,
                                            iconSize, devicePixelRatioF());
    p.drawPixmap(QPointF(centre.x() - iconSize / 2.0, y), icon);
    if (label) {
        y += iconSize + 5 * scale;
        const double maxWidth = d - 24 * scale;
        // Scaled down to fit before anything is cut.
        const double natural = metrics.horizontalAdvance(*label);
        if (natural > maxWidth) {
            font.setPixelSize(std::max(8, static_cast<int>(font.pixelSize() * std::max(0.75, maxWidth / natural))));
        }
        const QFontMetricsF fitted(font);
        const QString text = fitted.elidedText(*label, Qt::ElideRight, maxWidth);
        p.setFont(font);
        const QRectF textRect(centre.x() - maxWidth / 2, y, maxWidth, metrics.height());
        if (dark && ready) {
            p.setPen(QColor(0, 0, 0, 70));
            p.drawText(textRect.translated(0, 1), Qt::AlignCenter, text);
        }
        p.setPen(ink);
        p.drawText(textRect, Qt::AlignCenter, text);
    }
}

} // namespace korvel::dashboard
