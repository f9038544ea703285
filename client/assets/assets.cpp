#include "assets/assets.h"

#include <QFile>
#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>
#include <QSvgRenderer>

// Outside any namespace: the resource initialisers are global functions.
static void initResources()
{
    Q_INIT_RESOURCE(korvel_named_icons);
    Q_INIT_RESOURCE(korvel_files);
    Q_INIT_RESOURCE(korvel_pictures);
    // The icons the sources do not name wait for their first miss (initOtherIcons): a start never needs them, and
    // while registered their tables are searched on every lookup. Linked in, a resource registers itself before
    // main, so it is taken out again here.
    Q_CLEANUP_RESOURCE(korvel_other_icons);
}

static bool initOtherIcons()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(korvel_other_icons);
        return true;
    }();
    return done;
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

// Registers a compiled-in font. Stored uncompressed, it is read in place: the font engine keeps the data it is
// given for as long as the font is registered, so a copy would stay in memory for the whole run.
void addFont(const QString& path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size()));
    } else {
        QFontDatabase::addApplicationFont(path);
    }
}

// A tinted icon drawn at the size it is asked for, when it is asked: a widget asks for one or two sizes, and a
// pixmap of every usual size for every icon would stay in memory for nothing. Other modes than Normal and Active
// look as Qt draws them from the normal pixmap (disabled ones fade).
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QString path, QColor color) : _path(std::move(path)), _color(color) {}

    QIconEngine* clone() const override { return new TintedIconEngine(_path, _color); }
    QString key() const override { return QStringLiteral("KorvelTinted"); }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        for (const Drawn& drawn : std::as_const(_drawn)) {
            if (drawn.size == size && drawn.mode == mode) {
                return drawn.pixmap;
            }
        }
        QPixmap pixmap = tintedSvg(_path, _color, size);
        if (mode != QIcon::Normal && mode != QIcon::Active && !pixmap.isNull()) {
            pixmap = QIcon(pixmap).pixmap(size, mode, state);
        }
        // Each widget showing the icon shares this engine; a few sizes cover them all.
        if (_drawn.size() == kKept) {
            _drawn.removeLast();
        }
        _drawn.prepend(Drawn{size, mode, pixmap});
        return pixmap;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

private:
    static constexpr qsizetype kKept = 4;
    struct Drawn {
        QSize size;
        QIcon::Mode mode;
        QPixmap pixmap;
    };
    QString _path;
    QColor _color;
    QList<Drawn> _drawn;
};

} // namespace

void init()
{
    static const bool done = [] {
        initResources();
#ifdef Q_OS_WIN
        addFont(QStringLiteral(":/fonts/Twemoji.ttf"));
#endif
        // Elsewhere Qt's FreeType engine draws COLR glyphs as empty shapes, which would hide the fallback that
        // does draw them; so the font stays unregistered there.
        return true;
    }();
    Q_UNUSED(done);
}

QString monoFamily()
{
    // Registered when a view first asks for it: the font database reads a font whole when it takes one in, and the
    // monospaced views (logs, editors, details) are rarely on screen, so a start and an idle client keep those
    // pages untouched.
    static const bool registered = [] {
        for (const char* weight : {"Regular", "Medium", "Bold"}) {
            addFont(QStringLiteral(":/fonts/JetBrainsMono-%1.ttf").arg(QLatin1String(weight)));
        }
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral("JetBrains Mono");
}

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

bool hasIcon(const QString& name, IconStyle style)
{
    const QString path = iconPath(name, style);
    return QFile::exists(path) || (initOtherIcons() && QFile::exists(path));
}

QPixmap tintedSvg(const QString& path, const QColor& color, const QSize& size, qreal devicePixelRatio)
{
    // Painters ask for the same few icons on every frame; parsing and drawing the SVG each time cost more than
    // the rest of their frame.
    const QString key = QStringLiteral("korvel-svg:%1:%2:%3x%4@%5")
                            .arg(path)
                            .arg(static_cast<quint64>(color.rgba64()), 0, 16)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QSvgRenderer svg(path);
    if (!svg.isValid() && path.startsWith(QLatin1String(":/icons/")) && initOtherIcons()) {
        svg.load(path);
    }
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
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio, IconStyle style)
{
    return tintedSvg(iconPath(name, style), color, QSize(size, size), devicePixelRatio);
}

QIcon icon(const QString& name, const QColor& color, IconStyle style)
{
    if (!hasIcon(name, style)) {
        return {};
    }
    return QIcon(new TintedIconEngine(iconPath(name, style), color));
}

} // namespace korvel::assets
