#pragma once

// Files a hostile panel text names, in a folder of their own, and every open of them the system reports (inotify
// on Linux): a view of panel content is shown that text and must open none of them, nor answer with their bytes.

#include "richtext/sealed_text_browser.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace korvel::richtext::test {

class PanelFileTrap {
public:
    static constexpr QRgb kPictureColour = 0xffff0000;

    PanelFileTrap()
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(kPictureColour);
        EXPECT_TRUE(picture.save(path(QStringLiteral("picture.png"))));
        QFile css(path(QStringLiteral("style.css")));
        EXPECT_TRUE(css.open(QIODevice::WriteOnly));
        css.write("p, div, td { color: #ff0000; background-color: #ff0000 }");
        css.close();
#ifdef Q_OS_LINUX
        _watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(_watch, 0);
        EXPECT_GE(::inotify_add_watch(_watch, QFile::encodeName(_dir.path()).constData(), IN_OPEN), 0);
#endif
    }
    ~PanelFileTrap()
    {
#ifdef Q_OS_LINUX
        if (_watch >= 0) {
            ::close(_watch);
        }
#endif
    }
    PanelFileTrap(const PanelFileTrap&) = delete;
    PanelFileTrap& operator=(const PanelFileTrap&) = delete;

    QString path(const QString& name) const { return _dir.filePath(name); }
    QString fileUrl(const QString& name) const { return QUrl::fromLocalFile(path(name)).toString(); }

    // Every way a panel text can name a file, a share or another machine.
    QStringList names() const
    {
        return {QStringLiteral("/etc/hostname"),
                path(QStringLiteral("picture.png")),
                fileUrl(QStringLiteral("picture.png")),
                QStringLiteral("picture.png"), // relative: the search paths, the base address, the working folder
                QStringLiteral("\\\\127.0.0.1\\share\\picture.png"),
                QStringLiteral("//127.0.0.1/share/picture.png"),
                QStringLiteral("file://127.0.0.1/share/picture.png"),
                QStringLiteral("http://127.0.0.1:9/picture.png"),
                fileUrl(QStringLiteral("style.css")),
                QStringLiteral("style.css")};
    }

    QString html() const
    {
        QString html;
        for (const QString& name : names()) {
            const QString attribute = name.toHtmlEscaped();
            html += QStringLiteral("<link rel=\"stylesheet\" href=\"%1\" />").arg(attribute);
            html += QStringLiteral("<p>Plan <img src=\"%1\" alt=\"x\"></p>").arg(attribute);
            html += QStringLiteral("<div style=\"background-image: url(%1)\">Box</div>").arg(attribute);
            html += QStringLiteral("<table background=\"%1\"><tr><td>Cell</td></tr></table>").arg(attribute);
        }
        return html;
    }

    // Relative names resolve against this folder wherever Qt would look.
    void pointAt(QTextBrowser& view) const
    {
        view.setSearchPaths({_dir.path()});
        view.document()->setBaseUrl(QUrl::fromLocalFile(_dir.path() + QLatin1Char('/')));
    }

    // The names of the files opened since the last call.
    QStringList opened()
    {
        QStringList names;
#ifdef Q_OS_LINUX
        alignas(inotify_event) char buffer[4096];
        ssize_t size = 0;
        while ((size = ::read(_watch, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An open of the folder itself is not one of its files.
                if (event->len > 0) {
                    names << QFile::decodeName(event->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
#endif
        return names;
    }

    // What a view that was shown html() must hold: its text, but no file opened, every resource answered empty, no
    // picture pixel and no colour of the style sheet in its document.
    void expectNothingLoaded(QTextBrowser& view)
    {
        EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Plan"))) << view.toPlainText().toStdString();
        // Laid out whole and drawn, as a user would see it.
        view.document()->size();
        view.grab();
        for (const QString& name : names()) {
            SCOPED_TRACE(name.toStdString());
            for (const int type : {int(QTextDocument::HtmlResource), int(QTextDocument::ImageResource),
                                   int(QTextDocument::StyleSheetResource), int(QTextDocument::MarkdownResource)}) {
                SCOPED_TRACE(type);
                const QVariant answer = view.document()->resource(type, QUrl(name));
                // The document keeps answers by name whatever their type: any of the empty ones.
                EXPECT_TRUE(answer == SealedTextBrowser::emptyResource(QTextDocument::ImageResource)
                            || answer == SealedTextBrowser::emptyResource(QTextDocument::StyleSheetResource))
                    << answer.typeName();
            }
        }
        const auto expectUnstyled = [](const QTextFormat& format, const QString& text) {
            EXPECT_NE(format.foreground().color().rgb(), kPictureColour) << text.toStdString();
            EXPECT_NE(format.background().color().rgb(), kPictureColour) << text.toStdString();
            // Qt takes an image answer as the background picture: only the blank one may be there.
            const QImage texture = format.background().textureImage();
            EXPECT_TRUE(texture.isNull()
                        || QVariant(texture) == SealedTextBrowser::emptyResource(QTextDocument::ImageResource))
                << text.toStdString();
        };
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            expectUnstyled(block.blockFormat(), block.text());
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                expectUnstyled(it.fragment().charFormat(), it.fragment().text());
            }
        }
        EXPECT_EQ(opened(), QStringList());
    }

private:
    QTemporaryDir _dir;
#ifdef Q_OS_LINUX
    int _watch = -1;
#endif
};

} // namespace korvel::richtext::test
