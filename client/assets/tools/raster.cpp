// Draws one SVG picture as a PNG or JPEG of the given width, or as an .ico holding every given size (PNG-coded
// entries, which every Windows since Vista reads). Build-time tool of the client's resources.
//
//     korvel_asset_raster <picture.svg> <output.{png,jpg,ico}> <width> [<width>...]

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

// The height follows the picture's own proportions: a 100 x 50 picture at width 256 becomes 256 x
// 128. At least one row is kept for very flat pictures.
QImage draw(QSvgRenderer& svg, int width, bool opaque)
{
    const QSizeF natural = svg.defaultSize();
    const int height = qMax(1, qRound(width * natural.height() / natural.width()));
    // JPEG has no alpha channel, so the opaque form is painted over white. The fill is needed in
    // both forms, since a new QImage holds uninitialised pixels.
    QImage image(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a target rectangle the picture is stretched over the whole image.
    svg.render(&painter);
    return image;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Icon files are little-endian, so the bytes are put in that order whatever the host's is.
void put16(QByteArray& out, quint16 v)
{
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void put32(QByteArray& out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// ICONDIR, one ICONDIRENTRY per image, then the PNG data of each.
QByteArray ico(const QList<QImage>& images)
{
    // All images are encoded first, because each directory entry states the size and offset of
    // data that comes after the whole directory.
    QList<QByteArray> data;
    for (const QImage& image : images) {
        data.append(png(image));
    }
    QByteArray out;
    // A reserved zero, type 1 for an icon, then the number of images.
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<quint16>(images.size()));
    // The data starts after the 6-byte header and 16 bytes per entry: with three images, at 54. If
    // the first takes 1000 bytes, the second starts at 1054.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int w = images[i].width();
        const int h = images[i].height();
        // Each dimension has a single byte, in which 0 stands for 256.
        out.append(static_cast<char>(w >= 256 ? 0 : w));
        out.append(static_cast<char>(h >= 256 ? 0 : h));
        out.append('\0'); // no palette
        out.append('\0');
        put16(out, 1);  // planes
        put16(out, 32); // bits per pixel
        put32(out, static_cast<quint32>(data[i].size()));
        put32(out, offset);
        offset += static_cast<quint32>(data[i].size());
    }
    // The order must match the entries, whose offsets were summed in this sequence.
    for (const QByteArray& d : data) {
        out.append(d);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Made before the arguments are counted, since Qt removes the options it recognises from argc
    // and argv. Text in an SVG also needs it for the font database.
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <picture.svg> <output> <width>...\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: not a readable SVG picture\n", argv[1]);
        return 1;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    QList<int> widths;
    for (int i = 3; i < argc; ++i) {
        widths.append(QByteArray(argv[i]).toInt());
    }
    QByteArray bytes;
    // The suffix picks the format, and any name ending in neither .ico nor .jpg gets PNG data.
    // Only an icon uses all the widths; the others take the first.
    if (output.endsWith(QLatin1String(".ico"))) {
        QList<QImage> images;
        for (int w : widths) {
            images.append(draw(svg, w, false));
        }
        bytes = ico(images);
    } else if (output.endsWith(QLatin1String(".jpg"))) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        draw(svg, widths.first(), true).save(&buffer, "JPEG", 88);
    } else {
        bytes = png(draw(svg, widths.first(), false));
    }
    QFile file(output);
    // Emptiness is tested first, so a failed encoding leaves an existing output file alone:
    // opening it for writing would truncate it.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: could not be written\n", argv[2]);
        return 1;
    }
    return 0;
}
