#pragma once

// What a widget's ancestors paint under it: each one's own painting without its children, from the nearest ancestor
// that paints every pixel of its own. A widget animated many times a second that paints this picture first can be
// opaque (WA_OpaquePaintEvent): a frame then repaints the widget alone, not every ancestor under its square again.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSize>

class QWidget;

namespace korvel::ui {

class Backdrop {
public:
    // The picture under the widget's rectangle, in device pixels at the widget's ratio, opaque; null for a window,
    // which has nothing under it. Made again when the
    // widget moved within the ancestor it starts from, either changed size or the ratio changed; after a change of
    // an ancestor's look, drop() it.
    const QImage& of(QWidget* widget);
    void drop() { _image = QImage(); }

private:
    struct Key {
        QPointer<QWidget> base;
        QPoint offset; // the widget's top left in the base's coordinates
        QSize size;
        QSize baseSize;
        qreal ratio = 0;
        bool operator==(const Key&) const = default;
    };
    Key _key;
    QImage _image;
};

} // namespace korvel::ui
