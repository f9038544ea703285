#include "assets/assets.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QResource>

#include <gtest/gtest.h>

namespace korvel {
namespace {

// The share of pixels with any coverage, and their colour.
struct Ink {
    int covered = 0;
    QColor colour;
};

Ink inkOf(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255) {
                ink.colour = c;
            }
            ink.covered += c.alpha() > 0;
        }
    }
    return ink;
}

TEST(Assets, IconsTheSourcesDoNotNameAreThereToo)
{
    // No source names an icon whose name starts with a digit; they are registered on the first miss, by whichever
    // call misses first (this test runs first for that).
    assets::init();
    EXPECT_FALSE(assets::iconPixmap(QStringLiteral("1k_plus"), Qt::black, 24).isNull());
    for (const auto style : {assets::IconStyle::filled, assets::IconStyle::outlined, assets::IconStyle::round}) {
        EXPECT_TRUE(assets::hasIcon(QStringLiteral("10k"), style));
    }
    EXPECT_FALSE(assets::iconPixmap(QStringLiteral("settings"), Qt::black, 24).isNull());
    EXPECT_FALSE(assets::hasIcon(QStringLiteral("no_such_icon")));
}

TEST(Assets, TintedIconsAreDrawnInTheirColourAtEverySizeAndRatioAsked)
{
    assets::init();
    const QIcon icon = assets::icon(QStringLiteral("settings"), QColor(200, 30, 40));
    ASSERT_FALSE(icon.isNull());
    for (const auto& [size, ratio] : {std::pair{16, 1.0}, {22, 1.0}, {24, 2.0}, {20, 1.5}}) {
        SCOPED_TRACE(std::to_string(size) + "@" + std::to_string(ratio));
        const QPixmap pixmap = icon.pixmap(QSize(size, size), ratio);
        EXPECT_EQ(pixmap.size(), QSize(size, size) * ratio);
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(size, size));
        const Ink ink = inkOf(pixmap);
        EXPECT_GT(ink.covered, pixmap.width() * pixmap.height() / 8);
        EXPECT_EQ(ink.colour, QColor(200, 30, 40));
    }
    // Disabled, it fades as Qt draws disabled icons: not the enabled colour any more.
    EXPECT_NE(inkOf(icon.pixmap(QSize(24, 24), QIcon::Disabled)).colour, QColor(200, 30, 40));

    // Painted straight into a device of another ratio, at that ratio's pixels.
    QImage target(QSize(48, 48), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        icon.paint(&painter, QRect(0, 0, 24, 24));
    }
    EXPECT_EQ(inkOf(QPixmap::fromImage(target)).colour, QColor(200, 30, 40));

    EXPECT_TRUE(assets::icon(QStringLiteral("no_such_icon"), Qt::black).isNull());
}

TEST(Assets, AnIconAskedForAgainIsNotDrawnAgain)
{
    assets::init();
    const QPixmap first = assets::iconPixmap(QStringLiteral("bolt"), QColor(10, 20, 30), 20, 2.0);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(assets::iconPixmap(QStringLiteral("bolt"), QColor(10, 20, 30), 20, 2.0).cacheKey(), first.cacheKey());
    // Any other colour, alpha, size or ratio is a picture of its own.
    const struct {
        const char* name;
        QColor color;
        int size;
        qreal ratio;
    } others[] = {
        {"colour", QColor(10, 20, 31), 20, 2.0},
        {"alpha", QColor(10, 20, 30, 254), 20, 2.0},
        {"size", QColor(10, 20, 30), 18, 2.0},
        {"ratio", QColor(10, 20, 30), 20, 1.0},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        const QPixmap drawn = assets::iconPixmap(QStringLiteral("bolt"), other.color, other.size, other.ratio);
        EXPECT_NE(drawn.cacheKey(), first.cacheKey());
        EXPECT_EQ(drawn.size(), QSize(other.size, other.size) * other.ratio);
    }
}

TEST(Assets, FontsAreStoredToBeReadInPlace)
{
    assets::init();
    for (const char* weight : {"Regular", "Medium", "Bold"}) {
        const QResource font(QStringLiteral(":/fonts/JetBrainsMono-%1.ttf").arg(QLatin1String(weight)));
        ASSERT_TRUE(font.isValid()) << weight;
        EXPECT_EQ(font.compressionAlgorithm(), QResource::NoCompression) << weight;
    }
    // Taken in when a view first asks for the family, not at start.
    const QString mono = assets::monoFamily();
    EXPECT_TRUE(QFontDatabase::families().contains(mono));
}

} // namespace
} // namespace korvel
