#include "ui/backdrop.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace korvel::ui {
namespace {

// A widget that paints what it is told and counts its paints.
class Painted : public QWidget {
public:
    Painted(std::function<void(QPainter&, const QWidget&)> paint, QWidget* parent)
        : QWidget(parent), _paint(std::move(paint))
    {
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter p(this);
        _paint(p, *this);
    }

private:
    std::function<void(QPainter&, const QWidget&)> _paint;
};

// The page paints a colour per row, opaque; a translucent band above it paints a rectangle of its own; the
// animated child sits in the band.
struct Stack {
    Stack()
    {
        page = new Painted(
            [](QPainter& p, const QWidget& w) {
                for (int y = 0; y < w.height(); ++y) {
                    p.fillRect(0, y, w.width(), 1, QColor(y, 40, 80));
                }
            },
            &window);
        page->setAttribute(Qt::WA_OpaquePaintEvent);
        page->setGeometry(0, 0, 200, 200);
        band =
            new Painted([](QPainter& p, const QWidget&) { p.fillRect(10, 0, 20, 30, QColor(0, 0, 255, 128)); }, page);
        band->setGeometry(0, 50, 200, 60);
        child = new QWidget(band);
        child->setGeometry(5, 10, 40, 30);
    }

    // What the page and the band show under the child, as the window draws them without it.
    QImage under()
    {
        child->hide();
        QImage whole(window.size(), QImage::Format_RGB32);
        window.render(&whole);
        child->show();
        return whole.copy(QRect(child->mapTo(&window, QPoint(0, 0)), child->size()));
    }

    QWidget window;
    Painted* page;
    Painted* band;
    QWidget* child;
};

TEST(BackdropTest, IsWhatTheAncestorsPaintUnderTheWidgetAndFollowsItsPlace)
{
    Stack s;
    Backdrop backdrop;
    EXPECT_EQ(backdrop.of(s.child).convertToFormat(QImage::Format_RGB32), s.under());
    const int paints = s.page->paints;
    backdrop.of(s.child);
    EXPECT_EQ(s.page->paints, paints) << "made once while nothing moved";

    // Moved along the page's rows, and over the band's rectangle no longer.
    s.child->move(60, 20);
    EXPECT_EQ(backdrop.of(s.child).convertToFormat(QImage::Format_RGB32), s.under());
    EXPECT_GT(s.page->paints, paints);

    const int before = s.page->paints;
    backdrop.drop();
    backdrop.of(s.child);
    EXPECT_GT(s.page->paints, before);
}

TEST(BackdropTest, AWindowHasNothingUnderIt)
{
    QWidget window;
    window.resize(40, 30);
    Backdrop backdrop;
    EXPECT_TRUE(backdrop.of(&window).isNull());
}

} // namespace
} // namespace korvel::ui
