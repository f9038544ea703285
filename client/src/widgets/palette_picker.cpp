/*
 * Turns pointer positions into hue, saturation and value, writes the resulting colour to a shared
 * holder, and paints previews of colour schemes. In Palette a press picks the square or the ring,
 * moves keep to that choice until release, and each step that changes a component passes through
 * handleChange() to the holder. Painting and hit testing both take their measures from
 * PaletteGeometry, so what is drawn is what can be grabbed. ColorSchemeBox sets a theme override
 * on itself, and its painted parts look the theme up when they draw.
 */
#include "widgets/palette_picker.h"

#include "assets/assets.h"
#include "widgets/card.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvel::widgets {

namespace {

// Both the pen width of the ring and the depth of the band that accepts a press; the two must stay
// equal.
constexpr double kRingWidth = 20;
// Gap between the ring's inner edge and the corners of the square.
constexpr double kPadding = 8;

} // namespace

void ColorHolder::setColor(const QColor& color)
{
    // QColor's comparison includes the colour model, so the same shade held as RGB and as HSV
    // counts as a change and is announced.
    if (color != _color) {
        _color = color;
        emit changed(color);
    }
}

// The shorter side sets the scale. For 250 x 250 the track radius is 115, the inner radius 105 and
// squareHalf 97 / sqrt 2, about 68.6, which puts the corners 97 from the centre. At a side of 56
// or less squareHalf is zero or negative, and a press can no longer hit the square.
PaletteGeometry PaletteGeometry::of(QSizeF size)
{
    const double m = std::min(size.width(), size.height());
    PaletteGeometry g;
    g.centre = QPointF(size.width() / 2, size.height() / 2);
    g.trackRadius = m / 2 - kRingWidth / 2;
    g.ringInnerRadius = m / 2 - kRingWidth;
    g.squareHalf = (g.ringInnerRadius - kPadding) / std::sqrt(2.0);
    return g;
}

// The angle is in radians, while vectorToHue() returns degrees, so callers convert.
QPointF hueToVector(QPointF centre, double angle, double distance)
{
    return centre + QPointF(std::cos(angle), std::sin(angle)) * distance;
}

// atan2 gives -180 to 180 degrees; adding 360 before the remainder removes the negative half.
// Straight up, (0, -10), is -90 and becomes 270. The zero vector gives 0.
double vectorToHue(QPointF v) { return std::fmod(std::atan2(v.y(), v.x()) * 180 / M_PI + 360, 360); }

Palette::Palette(ColorHolder* holder, QWidget* parent) : QWidget(parent), _holder(holder)
{
    const QColor hsv = holder->color().toHsv();
    // Greys have no hue and Qt reports -1 for them; the limit turns that into 0, so the palette
    // starts at red.
    _hue = std::max(0.0, static_cast<double>(hsv.hsvHueF())) * 360;
    _saturation = hsv.hsvSaturationF();
    _value = hsv.valueF();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // A change from outside just repaints. The palette keeps its own components, since a grey or
    // black colour could not give the hue back.
    connect(holder, &ColorHolder::changed, this, qOverload<>(&QWidget::update));
}

// Maps -squareHalf..squareHalf to 0..1, with value growing upwards against the y axis. With
// squareHalf 68.6, v = (34.3, -34.3) gives 0.75 for both. The clamp holds the edge value when a
// drag leaves the square.
void Palette::setShade(QPointF v, const PaletteGeometry& g)
{
    _saturation = std::clamp(v.x() * 0.5 / g.squareHalf + 0.5, 0.0, 1.0);
    _value = std::clamp(0.5 - v.y() * 0.5 / g.squareHalf, 0.0, 1.0);
}

void Palette::pointerDown(QPointF position)
{
    const PaletteGeometry g = PaletteGeometry::of(size());
    const QPointF v = position - g.centre;
    const double distance = std::hypot(v.x(), v.y());
    // The mode is settled at the press and kept for the whole drag. In a 250 box the ring accepts
    // distances 105 to 125.
    _shadeMode = std::abs(v.x()) < g.squareHalf && std::abs(v.y()) < g.squareHalf;
    _ringMode = !_shadeMode && distance >= g.ringInnerRadius && distance <= g.ringInnerRadius + kRingWidth;
    if (_shadeMode) {
        setShade(v, g);
    } else if (_ringMode) {
        _hue = vectorToHue(v);
    } else {
        // A press in the gap or outside the ring sets neither mode, so the moves after it are
        // ignored and the holder keeps its colour.
        return;
    }
    handleChange();
}

// Does not test the position again: a ring drag follows the angle at any distance from the centre,
// and a square drag may run outside.
void Palette::pointerMove(QPointF position)
{
    const PaletteGeometry g = PaletteGeometry::of(size());
    const QPointF v = position - g.centre;
    if (_shadeMode) {
        _ringMode = false;
        setShade(v, g);
    } else if (_ringMode) {
        _shadeMode = false;
        _hue = vectorToHue(v);
    } else {
        return;
    }
    handleChange();
}

void Palette::pointerUp()
{
    _shadeMode = false;
    _ringMode = false;
}

void Palette::handleChange()
{
    // The remainder brings a hue of exactly 360 back to 0, the same red, and keeps the fraction
    // below 1.
    QColor color = QColor::fromHsvF(static_cast<float>(std::fmod(_hue, 360) / 360), static_cast<float>(_saturation),
                                    static_cast<float>(_value));
    // fromHsvF() yields an opaque colour, so the holder's alpha is copied over before the colour
    // is stored.
    color.setAlpha(_holder->color().alpha());
    _holder->setColor(color);
    // The holder emits nothing when the colour is equal to the old one, so the repaint does not
    // rely on its signal.
    update();
}

void Palette::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pointerDown(event->position());
    }
}

void Palette::mouseMoveEvent(QMouseEvent* event)
{
    // For a move event button() is always NoButton; the held buttons are in buttons().
    if (event->buttons() & Qt::LeftButton) {
        pointerMove(event->position());
    }
}

void Palette::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    pointerUp();
}

void Palette::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PaletteGeometry g = PaletteGeometry::of(size());
    const double q = g.squareHalf;
    // Shade square: white to the pure hue across, transparent to black down.
    const QRectF square(g.centre - QPointF(q, q), QSizeF(2 * q, 2 * q));
    QPainterPath squarePath;
    squarePath.addRoundedRect(square, 4, 4);
    QLinearGradient across(square.topLeft(), square.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, QColor::fromHsvF(static_cast<float>(std::fmod(_hue, 360) / 360), 1, 1));
    painter.fillPath(squarePath, across);
    QLinearGradient down(square.topLeft(), square.bottomLeft());
    down.setColorAt(0, Qt::transparent);
    down.setColorAt(1, Qt::black);
    // Black of rising opacity over the first gradient scales it by value. For red at saturation
    // 0.5 and value 0.5, the first fill gives (1, 0.5, 0.5) and half-opaque black makes it (0.5,
    // 0.25, 0.25), which is that very HSV colour.
    painter.fillPath(squarePath, down);
    // Hue ring: one overlapping arc per degree, so no seams show.
    const QRectF ring(g.centre - QPointF(g.trackRadius, g.trackRadius), QSizeF(2 * g.trackRadius, 2 * g.trackRadius));
    // drawArc() takes sixteenths of a degree. Arcs start one degree apart and span 1.5, so
    // neighbours share half a degree. The flat cap matters: other caps would add 10 pixels at each
    // end and smear the hues.
    for (int i = 0; i < 360; ++i) {
        painter.setPen(
            QPen(QColor::fromHsvF(static_cast<float>(i / 360.0), 1, 1), kRingWidth, Qt::SolidLine, Qt::FlatCap));
        // Qt counts angles anticlockwise; the ring's hue runs clockwise with the y axis down.
        painter.drawArc(ring, static_cast<int>(std::lround(-(i - 0.5) * 16)), static_cast<int>(1.5 * 16));
    }
    // The 3 wide white line over the 5 wide black one leaves a black rim of 1 on both sides, which
    // keeps the thumb visible on light and dark colours.
    const auto thumb = [&](QPointF at, double radius) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 5));
        painter.drawEllipse(at, radius, radius);
        painter.setPen(QPen(Qt::white, 3));
        painter.drawEllipse(at, radius, radius);
    };
    // The inverse of setShade(); a change to one formula needs the same change in the other.
    // Saturation 0.75 with q = 68.6 lies 34.3 right of the centre.
    thumb(QPointF((_saturation - 0.5) * q / 0.5 + width() / 2.0, (0.5 - _value) * q / 0.5 + height() / 2.0), 12);
    thumb(hueToVector(g.centre, (_hue + 360) * M_PI / 180, g.trackRadius), 14);
}

void primaryColorBox(QWidget* child, std::optional<QColor> seed)
{
    if (seed) {
        ui::Theme::overrideFor(child, seed->rgba());
    } else {
        // No seed removes an earlier override, so the same child can be switched back.
        ui::Theme::clearOverride(child);
    }
}

namespace {

// The scheme's primary colour on the left half, secondary top right and tertiary bottom right, clipped to a
// circle. Painted rather than laid out from filled child widgets: the style's palette pass must not blank them.
class SchemePreview : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        const ui::Theme& theme = ui::Theme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        painter.setClipPath(circle);
        const double half = width() / 2.0;
        painter.fillRect(QRectF(0, 0, half, height()), theme.primary());
        painter.fillRect(QRectF(half, 0, width() - half, height() / 2.0), theme.secondary());
        // A scheme without a valid tertiary colour shows secondary in both right quarters.
        // previewColors() repeats this rule and must stay in step.
        const QColor tertiary = theme.tertiary().isValid() ? theme.tertiary() : theme.secondary();
        painter.fillRect(QRectF(half, height() / 2.0, width() - half, height() - height() / 2.0), tertiary);
    }
};

// Holds the preview centred, as wide as it can be up to its full side: a narrow cell (a phone's) would otherwise cut
// the circle off at the card's edge, and a fixed size would keep the cell from getting narrower at all.
class PreviewHolder : public QWidget {
public:
    explicit PreviewHolder(QWidget* preview)
    {
        preview->setParent(this);
        _preview = preview;
    }

    QSize sizeHint() const override { return {ColorSchemeBox::kPreviewSide, ColorSchemeBox::kPreviewSide}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The preview stays square and centred: a 60 x 100 holder gives side 60 at (0, 20), a 200
        // x 100 one side 72 at (64, 14).
        const int side = std::clamp(std::min(width(), height()), 0, ColorSchemeBox::kPreviewSide);
        _preview->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    }

private:
    QWidget* _preview; // child
};

constexpr int kPipetteSide = 20;
constexpr int kPipetteRim = 3;

// The pipette on a small disc of the surface: over the card's corner, where its border would run through the icon.
class PipetteBadge : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        const ui::Theme& theme = ui::Theme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.outlineVariant(), 1));
        painter.setBrush(theme.surface());
        // The half-pixel inset keeps the 1 wide outline, which is centred on its path, inside the
        // widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.drawPixmap(QRect(kPipetteRim, kPipetteRim, kPipetteSide, kPipetteSide),
                           assets::iconPixmap(QStringLiteral("colorize"), theme.onSurfaceVariant(), kPipetteSide,
                                              devicePixelRatioF()));
    }
};

} // namespace

ColorSchemeBox::ColorSchemeBox(std::optional<QColor> primaryColor, bool selected, std::function<void()> onPressed,
                               QWidget* parent)
    : QWidget(parent)
{
    primaryColorBox(this, primaryColor);
    _preview = new SchemePreview;
    _preview->setObjectName(QStringLiteral("schemePreview"));
    auto* holder = new PreviewHolder(_preview);
    CommonCardOptions options;
    options.selected = selected;
    options.padding = QMargins(kPreviewPadding, kPreviewPadding, kPreviewPadding, kPreviewPadding);
    auto* mark = new SelectIcon;
    _card = new CommonCard(holder, options, std::move(onPressed), mark, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_card);
    if (!primaryColor) {
        // A child of the box and not of the layout, so it can overlap the card; resizeEvent()
        // places it.
        auto* pipette = new PipetteBadge(this);
        pipette->setObjectName(QStringLiteral("pipette"));
        // Lets a click on the badge reach the card below it.
        pipette->setAttribute(Qt::WA_TransparentForMouseEvents);
        pipette->setFixedSize(kPipetteSide + 2 * kPipetteRim, kPipetteSide + 2 * kPipetteRim);
        _pipette = pipette;
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<QColor> ColorSchemeBox::previewColors() const
{
    const ui::Theme& theme = ui::Theme::of(this);
    return {theme.primary(), theme.secondary(), theme.tertiary().isValid() ? theme.tertiary() : theme.secondary()};
}

void ColorSchemeBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_pipette) {
        // The icon itself 4 from the right and bottom edges; its rim reaches past that, over the card's border.
        _pipette->move(width() - 4 - kPipetteSide - kPipetteRim, height() - 4 - kPipetteSide - kPipetteRim);
        // Card and badge are siblings, so stacking order decides which one is drawn on top.
        _pipette->raise();
    }
}

} // namespace korvel::widgets
