#pragma once

// RichHtmlView shows a panel text (Markdown, HTML or plain) as native rich text with the fixed style sheet. It loads
// no local file and runs no script: every resource the text names gets the sealed browser's empty answer, and of its
// images only http and https ones are shown, which come through the shared image cache with browser-like headers,
// show a progress ring while loading, fade in, and on failure show an error box whose Retry button loads them again;
// each picture stands in a block of its own. The text's buttons are drawn as rounded buttons sized to their labels.
// Tapped links are only reported (linkTapped); the owner decides, through the link gate, whether they open.

#include "material/scheme.h"
#include "ui/theme.h"
#include "richtext/image_cache.h"
#include "richtext/rich_html_styles.h"
#include "richtext/sealed_text_browser.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTextTable>
#include <QTimer>

namespace korvel::richtext {

class RichHtmlView : public SealedTextBrowser {
    Q_OBJECT

public:
    enum class ImageState { none, loading, loaded, failed };
    // The widest line of text: on a wide window the text stands in a centred column of this width.
    static constexpr int kReadingMeasure = 760;

    // Images come through the application's shared cache and are asked for with the client's fixed browser agent
    // (without the user's extra tag).
    RichHtmlView(ImageCache& cache, QString userAgent, QWidget* parent = nullptr);
    ~RichHtmlView() override;

    void setContent(const QString& raw);
    // The title the page shows above the content: a heading that opens the content with the same words is left
    // out rather than shown a second time.
    void setPageTitle(const QString& title);
    const QString& content() const { return _content; }
    // The HTML fragment the content resolved to.
    const QString& fragment() const { return _fragment; }

    const material::Scheme& scheme() const { return _scheme; }

    // The state of the image with that address (as written in the text), and its retry counter.
    ImageState imageState(const QString& src) const;
    int retryCount(const QString& src) const;
    // The Retry button of a failed image in viewport coordinates (empty when it shows none).
    QRect retryButtonRect(const QString& src) const;
    // What pressing Retry does: counts up and loads again under the new identity.
    void retryImage(const QString& src);

signals:
    void linkTapped(const QUrl& url);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class ImageObjects;
    struct Slot {
        QString alt;
        int retry = 0;
        QString key;  // identity of the load asked last
        QImage image; // newest image shown (kept while a wider or narrower one loads)
        bool failed = false;
        qint64 shownAtMs = -1;
        QRectF retryRect; // document coordinates, as last drawn
    };

    // Colours, type sizes and texts from the theme and language that apply here, then render.
    void applyLook();
    void render();
    double availableWidth() const;
    Slot* slotFor(const QString& url);
    void request(const QString& url, Slot& slot, double width);
    void onImageFinished(const QString& key, bool ok);
    void relayout();
    void tick();
    // The one-click banners of the text now shown, found by their fill.
    void findBanners();

    ImageCache& _cache;
    QString _userAgent;
    QString _content;
    QString _pageTitle;
    QString _fragment;
    material::Scheme _scheme;
    RichHtmlFontSizes _fonts;
    QString _retryText;
    const QObject* _themeSource = nullptr; // the theme followed now (not owned)
    QHash<QString, Slot> _slots;           // by normalised address
    QList<QPointer<QTextTable>> _banners;  // owned by the document
    ImageObjects* _objects;                // owned (child)
    QTimer _animation;
    QElapsedTimer _clock;
};

} // namespace korvel::richtext
