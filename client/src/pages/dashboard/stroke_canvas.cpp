#include "pages/dashboard/stroke_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace korvel::dashboard {

namespace {

constexpr double kDegrees = 180 / std::numbers::pi;

// The area of the unit pixel square (centred on the origin) on the side n·q <= s of a line with unit normal n.
double halfPlaneCoverage(double s, double nx, double ny)
{
    double a = std::abs(nx);
    double b = std::abs(ny);
    if (a < b) {
        std::swap(a, b);
    }
    const double half = (a + b) / 2;
    if (s <= -half) {
        return 0;
    }
    if (s >= half) {
        return 1;
    }
    const double flat = (a - b) / 2;
    if (s < -flat) {
        const double t = s + half;
        return t * t / (2 * a * b);
    }
    if (s <= flat) {
        return 0.5 + s / a;
    }
    const double t = half - s;
    return 1 - t * t / (2 * a * b);
}

// The part of the pixel at offset (x, y) from the centre that lies between the radii inner and outer, each edge
// filtered along the radius only: within a few levels of the pixel's area for strokes this thin, at a third of the
// cost per pixel of every frame.
double bandCoverage(double x, double y, double inner, double outer)
{
    const double squared = x * x + y * y;
    const double far = outer + 0.5;
    const double near = inner - 0.5;
    if (squared >= far * far || (near > 0 && squared <= near * near)) {
        return 0;
    }
    // Wholly inside the band: no square root.
    const double whole = outer - 0.5;
    if (whole > 0 && squared <= whole * whole && (inner <= -0.5 || squared >= (inner + 0.5) * (inner + 0.5))) {
        return 1;
    }
    const double d = std::sqrt(squared);
    const double inside = std::clamp(outer - d + 0.5, 0.0, 1.0);
    return inner > 0 ? std::max(0.0, inside - std::clamp(inner - d + 0.5, 0.0, 1.0)) : inside;
}

// A round cap: the disk of radius r around (ex, ey), its edge taken as straight across the pixel.
double capCoverage(double x, double y, double ex, double ey, double r)
{
    const double dx = x - ex;
    const double dy = y - ey;
    const double squared = dx * dx + dy * dy;
    if (squared >= (r + 1) * (r + 1)) {
        return 0;
    }
    const double d = std::sqrt(squared);
    return d > 1e-9 ? halfPlaneCoverage(r - d, dx / d, dy / d) : halfPlaneCoverage(r, 1, 0);
}

// A premultiplied pixel times level / 255, rounded as the raster engine rounds it.
inline uint byteMul(uint x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

} // namespace

void StrokeCanvas::reset(const QSize& size, qreal pixelRatio)
{
    if (_image.size() != size) {
        _image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    _image.setDevicePixelRatio(pixelRatio);
    _image.fill(Qt::transparent);
    _coveredRadius = 0;
}

void StrokeCanvas::resetFrom(const QImage& source, const QRect& rect)
{
    if (_image.size() != rect.size() || _image.format() != source.format()) {
        _image = QImage(rect.size(), source.format());
    }
    _image.setDevicePixelRatio(source.devicePixelRatio());
    const qsizetype bytes = static_cast<qsizetype>(rect.width()) * source.depth() / 8;
    const qsizetype from = static_cast<qsizetype>(rect.left()) * source.depth() / 8;
    for (int y = 0; y < rect.height(); ++y) {
        std::memcpy(_image.scanLine(y), source.constScanLine(rect.top() + y) + from, static_cast<size_t>(bytes));
    }
    _coveredRadius = 0;
}

void StrokeCanvas::setCovered(const QPointF& centre, double radius)
{
    _coveredCentre = centre;
    _coveredRadius = radius;
}

template <class Coverage>
void StrokeCanvas::stroke(const QPointF& centre, double hole, double reach, const QRectF& bounds, const QColor& colour,
                          Coverage&& coverage)
{
    if (_image.isNull() || colour.alpha() == 0) {
        return;
    }
    if (_coveredRadius > 0 && centre == _coveredCentre) {
        hole = std::max(hole, _coveredRadius);
        if (hole >= reach) {
            return;
        }
    }
    const uint premultiplied = qPremultiply(colour.rgba());
    const QRect pixels = bounds.toAlignedRect().intersected(_image.rect());
    auto paint = [&](uint* line, int from, int to, double dy) {
        for (int x = std::max(from, pixels.left()); x <= std::min(to, pixels.right()); ++x) {
            const double cover = coverage(x + 0.5 - centre.x(), dy);
            const uint level = static_cast<uint>(std::clamp(cover, 0.0, 1.0) * 255 + 0.5);
            if (level == 0) {
                continue;
            }
            const uint src = level == 255 ? premultiplied : byteMul(premultiplied, level);
            line[x] = src + byteMul(line[x], 255 - qAlpha(src));
        }
    };
    // Once, not a detach check per row.
    uchar* const bits = _image.bits();
    const qsizetype stride = _image.bytesPerLine();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const double dy = y + 0.5 - centre.y();
        if (std::abs(dy) > reach) {
            continue;
        }
        auto* line = reinterpret_cast<uint*>(bits + y * stride);
        // The pixels whose centres lie between the circles of radius hole and reach: one run, or two beside the hole.
        const double outer = std::sqrt(reach * reach - dy * dy);
        const int left = static_cast<int>(std::ceil(centre.x() - outer - 0.5));
        const int right = static_cast<int>(std::floor(centre.x() + outer - 0.5));
        if (hole > std::abs(dy)) {
            const double inner = std::sqrt(hole * hole - dy * dy);
            paint(line, left, static_cast<int>(std::floor(centre.x() - inner - 0.5)), dy);
            paint(line, static_cast<int>(std::ceil(centre.x() + inner - 0.5)), right, dy);
        } else {
            paint(line, left, right, dy);
        }
    }
}

void StrokeCanvas::ring(const QPointF& centre, double radius, double width, const QColor& colour)
{
    const double inner = radius - width / 2;
    const double outer = radius + width / 2;
    // The band's coverage is taken along the radius alone, so only pixels whose centres lie within half a pixel of
    // its edges take any: the run between those circles is a quarter narrower than within half a diagonal.
    const double reach = outer + 0.5;
    stroke(centre, inner - 0.5, reach, QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)), colour,
           [&](double x, double y) { return bandCoverage(x, y, inner, outer); });
}

void StrokeCanvas::arc(const QPointF& centre, double radius, double width, double startDegrees, double sweepDegrees,
                       const QColor& colour)
{
    if (sweepDegrees < 0) {
        startDegrees += sweepDegrees;
        sweepDegrees = -sweepDegrees;
    }
    const double start = std::fmod(std::fmod(startDegrees, 360) + 360, 360);
    const double inner = radius - width / 2;
    const double outer = radius + width / 2;
    const double cap = width / 2;
    const double sx = radius * std::cos(start / kDegrees);
    const double sy = radius * std::sin(start / kDegrees);
    const double ex = radius * std::cos((start + sweepDegrees) / kDegrees);
    const double ey = radius * std::sin((start + sweepDegrees) / kDegrees);
    // The arc's box: its ends and every quarter point it passes, widened by the caps and a pixel.
    double left = std::min(sx, ex);
    double right = std::max(sx, ex);
    double top = std::min(sy, ey);
    double bottom = std::max(sy, ey);
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double angle = quarter * 90.0;
        if (std::fmod(angle - start + 720, 360) <= sweepDegrees) {
            const double x = radius * std::cos(angle / kDegrees);
            const double y = radius * std::sin(angle / kDegrees);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const double margin = cap + 1;
    const QRectF box =
        QRectF(QPointF(left - margin, top - margin), QPointF(right + margin, bottom + margin)).translated(centre);
    // Up to half a turn, a point lies within the sweep when it is turned from the start and the end turned from it,
    // each by at most half a turn: two cross products instead of an arc tangent per pixel.
    const bool halfTurn = sweepDegrees <= 180;
    stroke(centre, inner - 1, outer + 1, box, colour, [&](double x, double y) {
        const double caps = std::max(capCoverage(x, y, sx, sy, cap), capCoverage(x, y, ex, ey, cap));
        const double band = bandCoverage(x, y, inner, outer);
        if (band <= caps) {
            return caps;
        }
        if (halfTurn) {
            return sx * y - sy * x >= 0 && x * ey - y * ex >= 0 ? band : caps;
        }
        const double angle = std::fmod(std::atan2(y, x) * kDegrees - start + 720, 360);
        return angle <= sweepDegrees ? band : caps;
    });
}

} // namespace korvel::dashboard
