#include "assets/assets.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace: the resource initialisers are global functions.
static void initResources()
{
    Q_INIT_RESOURCE(korvel_assets);
    Q_INIT_RESOURCE(korvel_pictures);
}

namespace korvel::assets {

namespace {

const char* styleFolder(IconStyle style)
{
    switch (style) {
    case IconStyle::outlined:
        return "outlined";
    case IconStyle::round:
        return "round";
    case IconStyle::filled:
        break;
    }
    return "filled";
}

} // namespace

void init()
{
    static const bool done = [] {
        initResources();
        for (const char* weight : {"Regular", "Medium", "Bold"}) {
            QFontDatabase::addApplicationFont(
                QStringLiteral(":/fonts/JetBrainsMono-%1.ttf").arg(QLatin1String(weight)));
        }
#ifdef Q_OS_WIN
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Twemoji.ttf"));
#endif
        // Elsewhere Qt's FreeType engine draws COLR glyphs as empty shapes, which would hide the fallback that
        // does draw them; so the font stays unregistered there.
        return true;
    }();
    Q_UNUSED(done);
}

QString monoFamily() { return QStringLiteral("JetBrains Mono"); }

QString emojiFamily()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Twemoji Mozilla");
#else
    return QStringLiteral("Noto Color Emoji");
#endif
}

QString iconPath(const QString& name, IconStyle style)
{
    return QStringLiteral(":/icons/%1/%2.svg").arg(QLatin1String(styleFolder(style)), name);
}

bool hasIcon(const QString& name, IconStyle style) { return QFile::exists(iconPath(name, style)); }

QPixmap tintedSvg(const QString& path, const QColor& color, const QSize& size, qreal devicePixelRatio)
{
    QSvgRenderer svg(path);
    if (!svg.isValid() || size.isEmpty()) {
        return {};
    }
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Keep the picture's shape and coverage, take the colour (its alpha included) for every pixel.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    return pixmap;
}

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio, IconStyle style)
{
    return tintedSvg(iconPath(name, style), color, QSize(size, size), devicePixelRatio);
}

QIcon icon(const QString& name, const QColor& color, IconStyle style)
{
    QIcon result;
    for (int size : {16, 18, 20, 24, 32, 48}) {
        const QPixmap pixmap = iconPixmap(name, color, size, 1.0, style);
        if (pixmap.isNull()) {
            return {};
        }
        result.addPixmap(pixmap);
        result.addPixmap(iconPixmap(name, color, size, 2.0, style));
    }
    return result;
}

} // namespace korvel::assets
