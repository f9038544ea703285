#pragma once

// The large round connect button: an animated aura behind a gradient disk with the bolt or rocket and the
// state's label. It paints from its controller's state; the aura's clock runs only while the controller says
// it animates (the dashboard is shown in a focused window and the button is ready).

#include "pages/dashboard/stroke_canvas.h"
#include "ui/backdrop.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace korvel::ui {
class FrameClock;
class Theme;
} // namespace korvel::ui

namespace korvel::dashboard {

class ConnectController;

// The button's colours for one state.
struct ConnectPalette {
    QColor accent;
    QColor gradientStart;
    QColor gradientEnd;
    QColor ink; // the icon and the label on the disk
    double baseGlow = 0;
    double pulseGlow = 0;
    double rippleStrength = 0;
};

ConnectPalette connectPalette(const ui::Theme& theme, bool running, bool ready);

class CircularConnectButton : public QWidget {
    Q_OBJECT
public:
    CircularConnectButton(ConnectController* controller, bool wide, QWidget* parent = nullptr);

    void setWide(bool wide);
    double diameter() const { return _wide ? 156 : 144; }
    // The square the aura fills.
    double side() const { return 36 + 28 + diameter(); }
    // The aura's clock in [0, 1).
    double auraValue() const;
    bool auraTicking() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncAura();
    void startAuraFrames();
    void stopAuraFrames();
    void syncState();
    // The scale of the whole button in its space: 1, or less when the space is too small.
    double fitScale() const;
    bool hitsDisk(const QPointF& pos) const;
    QRect auraSquare() const;
    // The radius within which the disk hides everything under it; 0 while it is translucent.
    double opaqueDiskRadius() const;
    // A square within that radius around centre, on whole device pixels; empty while the disk is translucent.
    QRectF coveredSquare(const QPointF& centre) const;
    // Composes the aura's square over the page's backdrop and draws it.
    void paintAura(QPainter& p, const QPointF& centre, double scale, const ConnectPalette& palette,
                   const QImage& backdrop);
    void paintDisk(QPainter& p, const QPointF& centre, double scale, const ConnectPalette& palette);
    // The glow is left out of hole, which the opaque disk covers.
    void paintGlow(QPainter& p, const QPointF& centre, double outer, const QColor& accent, double strength,
                   const QRectF& hole);

    // What a still layer shows; it is painted again only when this changes.
    struct LayerKey {
        QSizeF size;
        QPointF centre;
        double scale = 0;
        qreal pixelRatio = 0;
        QColor accent;
        QColor gradientStart;
        QColor gradientEnd;
        QColor ink; // the icon and the label on the disk
        QColor surface;
        QColor muted;
        QColor outline;
        QFont font;
        bool dark = false;
        bool ready = false;
        bool running = false;
        bool pressed = false;
        bool lit = false;
        std::optional<QString> label;
        bool operator==(const LayerKey&) const = default;
    };
    // A layer cached in a pixmap placed at an integer origin; painter is set up in widget coordinates.
    struct Layer {
        LayerKey key;
        QPoint origin;
        QPixmap pixmap;
    };
    template <class Paint>
    const Layer& layer(Layer& cache, const LayerKey& key, const QRect& bounds, Paint&& paint);

    ConnectController* _controller;
    bool _wide;
    bool _pressed = false;
    bool _hovered = false;
    // Subscribed to the window's frame clock while the aura runs; the time its loop started.
    QObject* _auraFrame; // child
    QPointer<ui::FrameClock> _frameClock;
    QElapsedTimer _auraClock;
    qint64 _auraPeriodMs = 0;
    // The aura's frames redraw only the moving strokes over these two.
    Layer _glowLayer;
    Layer _diskLayer;
    // The page under the button; a frame composes the page, the glow and the strokes into the aura's square.
    ui::Backdrop _backdrop;
    StrokeCanvas _strokes;
};

} // namespace korvel::dashboard
