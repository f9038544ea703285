#include "navigation/barrier.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace korvel::navigation {
namespace {

// Three box passes of radius 1 at a quarter of the size come close to sigma 5 at full size (each pass adds a
// variance of 2/3 pixel squared there), at a sixteenth of the pixels: opening a dialog stays within a frame.
constexpr int kScale = 4;
constexpr int kBoxRadius = 1;
constexpr int kPasses = 3;

int mirrored(int i, int n)
{
    if (n == 1) {
        return 0;
    }
    while (i < 0 || i >= n) {
        i = i < 0 ? -i - 1 : 2 * n - i - 1;
    }
    return i;
}

// One box pass along a line of n pixels spaced stride words apart.
void boxLine(QRgb* line, int n, int stride, std::vector<QRgb>& scratch)
{
    scratch.resize(n);
    for (int i = 0; i < n; ++i) {
        scratch[i] = line[i * stride];
    }
    const int width = 2 * kBoxRadius + 1;
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](QRgb p, int sign) {
        sum[0] += sign * qAlpha(p);
        sum[1] += sign * qRed(p);
        sum[2] += sign * qGreen(p);
        sum[3] += sign * qBlue(p);
    };
    for (int k = -kBoxRadius; k <= kBoxRadius; ++k) {
        add(scratch[mirrored(k, n)], 1);
    }
    for (int i = 0; i < n; ++i) {
        line[i * stride] = qRgba(sum[1] / width, sum[2] / width, sum[3] / width, sum[0] / width);
        add(scratch[mirrored(i - kBoxRadius, n)], -1);
        add(scratch[mirrored(i + kBoxRadius + 1, n)], 1);
    }
}

} // namespace

QImage commonBlur(const QImage& image)
{
    if (image.isNull()) {
        return image;
    }
    QImage small = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(std::max(1, image.width() / kScale), std::max(1, image.height() / kScale),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int w = small.width();
    const int h = small.height();
    std::vector<QRgb> scratch;
    auto* bits = reinterpret_cast<QRgb*>(small.bits());
    const int stride = static_cast<int>(small.bytesPerLine() / sizeof(QRgb));
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int y = 0; y < h; ++y) {
            boxLine(bits + y * stride, w, 1, scratch);
        }
        for (int x = 0; x < w; ++x) {
            boxLine(bits + x, h, stride, scratch);
        }
    }
    return small;
}

ModalBarrier::ModalBarrier(QColor color, bool dismissible, QWidget* parent)
    : QWidget(parent), _color(std::move(color)), _dismissible(dismissible)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ModalBarrier::setStrength(double strength)
{
    _strength = std::clamp(strength, 0.0, 1.0);
    update();
}

void ModalBarrier::setBackdrop(QPixmap backdrop)
{
    _backdrop = std::move(backdrop);
    update();
}

void ModalBarrier::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    if (!_backdrop.isNull()) {
        painter.setOpacity(_strength);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), _backdrop);
        painter.setOpacity(1.0);
    }
    QColor shown = _color;
    shown.setAlphaF(_color.alphaF() * _strength);
    painter.fillRect(rect(), shown);
}

void ModalBarrier::mousePressEvent(QMouseEvent* event)
{
    // The back button travels on to the navigator, which treats it as Back.
    if (event->button() == Qt::BackButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (_dismissible && event->button() == Qt::LeftButton) {
        emit dismissRequested();
    }
}

} // namespace korvel::navigation
