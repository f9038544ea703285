#pragma once

// The banner carousel: one rounded page per banner over the full width, sliding to the next every 4 s when there
// is more than one, with dots on top of its lower edge. Images come through the shared image cache; a page
// shows a spinner while its image loads and "Loading failed" when it cannot; a picture of another shape is shown
// whole, never stretched nor cropped, the bars beside it in the colours of its own edges. A drag swipes, a click
// opens the banner's link, and the arrow keys and Enter do the same from the keyboard.

#include <QElapsedTimer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace korvel::richtext {
class ImageCache;
}

namespace korvel::widgets {

class CarouselController;

// Where a picture of size image stands in box without distortion: scaled to fit it whole and centred, with equal
// bars on the two sides (or above and below) that it leaves.
QRectF fitTarget(const QSizeF& image, const QRectF& box);

class CarouselBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;
    static constexpr int kDotsBottom = 8;
    static constexpr int kDotGap = 4;
    static constexpr int kDotsMs = 300;
    static constexpr int kSwipeDistance = 40;

    // Neither is owned; both outlive the banner.
    CarouselBanner(CarouselController* controller, richtext::ImageCache& images, QString userAgent,
                   QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The key the image of a banner is cached under at the current size.
    QString imageKey(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintPage(QPainter& p, int index, const QRectF& box);
    void paintDots(QPainter& p);
    void requestImages();
    void syncFrames();
    int windowWidth() const;
    int decodeWidth() const;

    CarouselController* _controller;
    richtext::ImageCache& _images;
    QString _userAgent;
    QTimer _frames;
    QElapsedTimer _dotsClock;
    int _dotsFrom = 0;
    std::optional<QPoint> _pressAt;
};

} // namespace korvel::widgets
