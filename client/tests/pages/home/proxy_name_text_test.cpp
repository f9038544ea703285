// Names with emoji drawn whole: keycaps and flags stay one sequence in the emoji font, long names end in an
// ellipsis.

#include "pages/home/proxy_name_text.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60 ? 1 : 0;
        }
    }
    return count;
}

QImage drawn(const QString& text, int width, int lines)
{
    QImage image(width, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font;
    font.setPixelSize(16);
    ProxyNameText(text, font).draw(painter, QRectF(0, 0, width, 60), lines);
    return image;
}

TEST(ProxyNameText, EmojiSequencesAreShapedWholeWithoutTheirSelectors)
{
    QFont font;
    // The keycap loses its presentation selector, which the emoji font cannot draw and which would split it.
    EXPECT_EQ(ProxyNameText(QStringLiteral("1\uFE0F\u20E3 One"), font).shaped(), QStringLiteral("1\u20E3 One"));
    EXPECT_EQ(ProxyNameText(QStringLiteral("🇯🇵 Tokyo"), font).shaped(), QStringLiteral("🇯🇵 Tokyo"));
    EXPECT_EQ(ProxyNameText(QString(), font).naturalWidth(), 0);
    EXPECT_GT(ProxyNameText(QStringLiteral("Tokyo"), font).lineHeight(), 0);
}

TEST(ProxyNameText, AFlagDrawsInColour)
{
    EXPECT_GT(colouredPixels(drawn(QStringLiteral("🇯🇵 Tokyo"), 200, 1)), 10);
    EXPECT_EQ(colouredPixels(drawn(QStringLiteral("Tokyo"), 200, 1)), 0);
}

TEST(ProxyNameText, ALongNameStaysInsideItsRect)
{
    const QString name = QStringLiteral("🇺🇸 Los Angeles premium line with a long name 01");
    QImage image(300, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        QFont font;
        font.setPixelSize(16);
        ProxyNameText(name, font).draw(painter, QRectF(10, 10, 100, 40), 2);
    }
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool ink = image.pixel(x, y) != qRgb(255, 255, 255);
            const bool within = x >= 10 && x < 110 && y >= 10 && y < 50;
            (within ? inside : outside) += ink ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

} // namespace
} // namespace korvel::home
