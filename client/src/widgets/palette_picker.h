#pragma once

// The colour picker of the theme settings (Palette): a hue ring around a saturation/value square; pressing or
// dragging in the square sets saturation and value, on the ring the hue. The picked colour goes to a holder the
// caller owns, with the holder's current alpha. PrimaryColorBox shows its child in the scheme of another seed;
// ColorSchemeBox previews a seed's scheme (primary, secondary, tertiary) on a selectable card.

#include "ui/theme.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvel::widgets {

class CommonCard;

// A colour that tells its listeners when it changes.
class ColorHolder : public QObject {
    Q_OBJECT

public:
    explicit ColorHolder(QColor color, QObject* parent = nullptr) : QObject(parent), _color(color) {}
    QColor color() const { return _color; }
    void setColor(const QColor& color);

signals:
    void changed(const QColor& color);

private:
    QColor _color;
};

// The palette's geometry for a box of the size: ring centre-line radius, ring inner radius and the square's
// half-side.
struct PaletteGeometry {
    QPointF centre;
    double trackRadius;     // m/2 - 10
    double ringInnerRadius; // m/2 - 20
    double squareHalf;      // (ringInnerRadius - 8) / sqrt 2
    static PaletteGeometry of(QSizeF size);
};

QPointF hueToVector(QPointF centre, double angle, double distance);
// Degrees 0..360, 0 at three o'clock, 90 at six (the y axis points down).
double vectorToHue(QPointF v);

class Palette : public QWidget {
    Q_OBJECT

public:
    // holder is the caller's; the palette starts from its colour and afterwards changes only by its own gestures.
    explicit Palette(ColorHolder* holder, QWidget* parent = nullptr);

    double hue() const { return _hue; }
    double saturation() const { return _saturation; }
    double value() const { return _value; }
    bool shadeMode() const { return _shadeMode; }
    bool ringMode() const { return _ringMode; }

    // Pointer steps at a position in the palette's coordinates (mouse events come here).
    void pointerDown(QPointF position);
    void pointerMove(QPointF position);
    void pointerUp();

    QSize sizeHint() const override { return {250, 250}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setShade(QPointF v, const PaletteGeometry& g);
    void handleChange();

    ColorHolder* _holder; // the caller's
    double _hue = 0;
    double _saturation = 0;
    double _value = 0;
    bool _shadeMode = false;
    bool _ringMode = false;
};

// Gives the child the scheme generated from seed (the application's scheme when none), in the application's
// brightness and variant.
void primaryColorBox(QWidget* child, std::optional<QColor> seed);

// A square plain card previewing the seed's scheme: a 72 x 72 round preview of primary (left half), secondary (top
// right) and tertiary (bottom right); a pipette in the corner when the seed is the default accent (none).
class ColorSchemeBox : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPreviewSide = 72;
    static constexpr int kPreviewPadding = 8;

    ColorSchemeBox(std::optional<QColor> primaryColor, bool selected, std::function<void()> onPressed,
                   QWidget* parent = nullptr);
    CommonCard* card() const { return _card; }
    bool showsPipette() const { return _pipette != nullptr; }
    // The three colours of the preview.
    QList<QColor> previewColors() const;
    QWidget* preview() const { return _preview; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {88, 88}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CommonCard* _card;
    QWidget* _preview;
    QWidget* _pipette = nullptr;
};

} // namespace korvel::widgets
