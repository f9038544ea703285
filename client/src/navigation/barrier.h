#pragma once

// The modal barrier under an overlay: a colour over what lies behind (optionally blurred), which swallows every
// click; a click on it dismisses the overlay when the barrier is dismissible.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace korvel::navigation {

// The common background blur: close to Gaussian sigma 5, edges mirrored. Gives a reduced copy (a quarter of the
// width and height): drawn scaled to the original size with smooth pixmap transform, it looks the same and saves
// the costly full-size smooth scaling on the GUI thread.
QImage commonBlur(const QImage& image);

class ModalBarrier : public QWidget {
    Q_OBJECT
public:
    ModalBarrier(QColor color, bool dismissible, QWidget* parent);

    bool dismissible() const { return _dismissible; }
    const QColor& color() const { return _color; }
    // 0 .. 1: how much of the colour (and of the blur) shows, following the overlay's animation.
    void setStrength(double strength);
    // What lies behind, already blurred; none for a plain barrier.
    void setBackdrop(QPixmap backdrop);
    bool hasBackdrop() const { return !_backdrop.isNull(); }

signals:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor _color;
    bool _dismissible;
    double _strength = 0.0;
    QPixmap _backdrop;
};

} // namespace korvel::navigation
