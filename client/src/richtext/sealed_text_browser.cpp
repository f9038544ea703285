#include "richtext/sealed_text_browser.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace korvel::richtext {

namespace {

// Stands in for Qt's image handler, which loads a name it finds no data for as a file (and, on a high-density
// screen, looks for "@2x" files beside it): an image takes no room and draws nothing.
class NoImages : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return {0, 0}; }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

} // namespace

SealedTextBrowser::SealedTextBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // The layout outlives setHtml(); a view that draws images itself registers its handler over this one.
    document()->documentLayout()->registerHandler(QTextFormat::ImageObject, new NoImages(this));
}

QVariant SealedTextBrowser::emptyResource(int type)
{
    if (type == QTextDocument::ImageResource) {
        // A null image would send Qt's image handler to the file.
        static const QImage blank = [] {
            QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        }();
        return blank;
    }
    // Neither null (QTextDocument would then read the name as a file) nor anything a style sheet or page holds.
    return QString(QLatin1String(""));
}

QVariant SealedTextBrowser::loadResource(int type, const QUrl&) { return emptyResource(type); }

} // namespace korvel::richtext

#include "sealed_text_browser.moc"
