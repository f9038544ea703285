/*
 * Paints a window without drawing anything and returns a list of the texts and small pictures it
 * would have shown, each with its place and the widget that painted it. recordPainting renders the
 * window into a device of the same size; the painter hands its calls to that device's engine,
 * which appends to one shared record in paint order. Shapes, lines and tiled pixmaps are ignored.
 * The record is moved out once, after rendering has ended.
 */
#include "paint_record.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <climits>

namespace korvel::gallery {

namespace {

// Keeps what it is handed and draws nothing. All features, so the painter hands every call over as it is made
// instead of turning text into paths first.
class RecordingEngine : public QPaintEngine {
public:
    explicit RecordingEngine(const QWidget& window) : QPaintEngine(QPaintEngine::AllFeatures), _window(window) {}

    PaintRecord record;

    // Has to return true: a painter whose engine refuses to begin stays inactive, and nothing
    // would be recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is stored when the state changes, since each draw call reads pen, opacity and
    // transform from the current state.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QString text = item.text();
        // Text of spaces alone leaves nothing to see, so it is not recorded.
        if (text.trimmed().isEmpty()) {
            return;
        }
        PaintedText painted;
        painted.text = text;
        painted.font = item.font();
        const QPen pen = state->pen();
        // Only a solid pen has one colour to report. With a gradient or pattern the colour keeps
        // its default value.
        if (pen.brush().style() == Qt::SolidPattern) {
            QColor colour = pen.color();
            // Folds the painter's opacity into the alpha: a half-transparent pen at opacity 0.5 is
            // recorded with alpha 0.25.
            colour.setAlphaF(colour.alphaF() * state->opacity());
            painted.colour = colour;
        }
        // p lies on the baseline, at the left end of the text, or at the right end for
        // right-to-left text. With p at (100, 20), width 40, ascent 12 and descent 4, the box
        // starts at y 8 and is 16 high; it spans x 100 to 140, or 60 to 100 when right-to-left.
        const bool rightToLeft = item.renderFlags().testFlag(QTextItem::RightToLeft);
        const QRectF logical(rightToLeft ? p.x() - item.width() : p.x(), p.y() - item.ascent(), item.width(),
                             item.ascent() + item.descent());
        painted.box = state->transform().mapRect(logical);
        painted.clip = clipBounds();
        painted.widget = widget();
        record.texts.append(painted);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override
    {
        // The pixels are copied inside a callback, so a large pixmap that keepPicture turns down
        // is never converted to an image.
        keepPicture(r, [&] { return pm.toImage().copy(sr.toAlignedRect()); });
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override
    {
        keepPicture(r, [&] { return image.copy(sr.toAlignedRect()); });
    }

    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}

private:
    // The widget whose painter this is: a widget's painter on a redirected device still names the widget.
    const QWidget* widget() const
    {
        const QPainter* p = painter();
        const QPaintDevice* device = p ? p->device() : nullptr;
        // A paint device need not be a widget, so its type is checked before the cast.
        const auto* w =
            device && device->devType() == QInternal::Widget ? static_cast<const QWidget*>(device) : nullptr;
        // A widget that belongs to another window counts as none.
        return w && w->window() == &_window ? w : nullptr;
    }

    QRectF clipBounds() const
    {
        // Without clipping the result is a null rectangle, which stands for no clip. Otherwise the
        // clip is mapped by the same transform as the text box, so the two can be compared.
        const QPainter* p = painter();
        if (!p || !p->hasClipping()) {
            return {};
        }
        return state->transform().mapRect(p->clipBoundingRect());
    }

    template <typename Copy>
    void keepPicture(const QRectF& logical, Copy copy)
    {
        // Icons; not the snapshots, glows and backdrops a widget paints itself from.
        constexpr double kSmallest = 10;
        constexpr double kLargest = 64;
        // The size is judged after the transform: a 24 x 24 picture painted at scale 2 counts as
        // 48 and is kept, at scale 3 as 72 and is dropped. Sides of exactly 10 and 64 are kept.
        // Pictures painted at an opacity below 0.99 are left out too.
        const QRectF target = state->transform().mapRect(logical);
        if (target.width() < kSmallest || target.height() < kSmallest || target.width() > kLargest
            || target.height() > kLargest || state->opacity() < 0.99) {
            return;
        }
        // The target is in device coordinates, while the image keeps the resolution of its source,
        // so their sizes may differ.
        record.pictures.append({target, copy(), widget()});
    }

    // Held by reference, so the window must outlive the engine; in recordPainting both engine and
    // device end with the call.
    const QWidget& _window;
};

class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(const QWidget& window) : _size(window.size()), _engine(window) {}

    QPaintEngine* paintEngine() const override { return &_engine; }
    PaintRecord take() { return std::move(_engine.record); }

protected:
    // Describes a plain 96 dpi screen at ratio 1, whatever screen the window is on, so recorded
    // coordinates are the window's logical pixels.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmWidthMM:
            // Pixels to millimetres at 96 per inch: a width of 960 gives 254 mm.
            return qRound(_size.width() * 25.4 / 96);
        case PdmHeightMM:
            return qRound(_size.height() * 25.4 / 96);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects the ratio times a fixed scale here, so a ratio of 1 is the scale itself.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize _size;
    // Mutable because paintEngine() is const but has to hand out a pointer through which the
    // engine is changed.
    mutable RecordingEngine _engine;
};

} // namespace

PaintRecord recordPainting(QWidget& window)
{
    RecordingDevice device(window);
    // Paints the window and its child widgets in one synchronous call, so the record is complete
    // when take() empties it.
    window.render(&device);
    return device.take();
}

} // namespace korvel::gallery
