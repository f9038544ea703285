#include "ui/backdrop.h"

#include <QList>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <utility>

namespace korvel::ui {

namespace {

// Whether the widget paints every pixel of its own, so that nothing behind it shows.
bool paintsWhole(const QWidget* widget)
{
    if (widget->isWindow() || widget->testAttribute(Qt::WA_OpaquePaintEvent)) {
        return true;
    }
    return widget->autoFillBackground() && widget->palette().brush(widget->backgroundRole()).isOpaque();
}

} // namespace

const QImage& Backdrop::of(QWidget* widget)
{
    QList<QWidget*> chain;
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        chain.prepend(w);
        if (paintsWhole(w)) {
            break;
        }
    }
    Key key;
    key.base = chain.isEmpty() ? nullptr : chain.first();
    key.offset = key.base ? widget->mapTo(key.base, QPoint(0, 0)) : QPoint();
    key.size = widget->size();
    key.baseSize = key.base ? key.base->size() : QSize();
    key.ratio = widget->devicePixelRatioF();
    if (!key.base) {
        // A window of its own has nothing under it.
        _image = QImage();
        return _image;
    }
    if (!_image.isNull() && key == _key) {
        return _image;
    }
    // Drawn into its own image: an ancestor's painting may drop() the picture while it is being made.
    QImage image(QSize(static_cast<int>(std::ceil(key.size.width() * key.ratio)),
                       static_cast<int>(std::ceil(key.size.height() * key.ratio))),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(key.ratio);
    image.fill(widget->palette().color(QPalette::Window));
    for (QWidget* ancestor : chain) {
        const QRect source(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
        // The first paints its background as a window would; the ones above it only their own painting.
        ancestor->render(&image, QPoint(), QRegion(source),
                         ancestor == chain.first() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    _key = key;
    _image = std::move(image);
    return _image;
}

} // namespace korvel::ui
