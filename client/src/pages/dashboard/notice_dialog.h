#pragma once

// The pop-up in which the dashboard shows the newest notice: a header with the title, a divider, the body
// rendered through the rich-content view (no script, no local files, only http/https images) in a scroll box,
// and a round close button floating over its lower right corner. Tapped links open in the system browser only
// when they are http or https; anything else is ignored.

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace korvel::richtext {
class ImageCache;
class RichHtmlView;
} // namespace korvel::richtext

namespace korvel::dashboard {

class NoticeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidthFactor = 0.8;
    static constexpr int kMaxWidth = 800;
    static constexpr double kHeightFactor = 0.8;
    static constexpr int kBottomPadding = 60;
    static constexpr int kCloseInset = 16;
    static constexpr int kCloseSize = 40;
    static constexpr int kRadius = 12;

    using Opener = std::function<bool(const QUrl&)>;

    // The cache is not owned and outlives the dialog; the opener is the desktop's when empty.
    NoticeDialog(const QString& title, const QString& content, richtext::ImageCache& images, const QString& userAgent,
                 Opener opener = {}, QWidget* parent = nullptr);

    // The largest box in a window of the given size: 80 % of its width up to 800, 80 % of its height.
    static QSize maxSizeIn(QSize window);
    // What a tap on a link does: empty and scheme-less targets are ignored, the rest opens when it is http or
    // https and the opener takes it. True when it was handed on and opened.
    static bool handleUrlTap(const QUrl& url, const Opener& opener);

    // The size in a window: the full width allowed, as high as the content needs within the limit.
    QSize sizeIn(QSize window) const;

    QLabel* titleLabel() const { return _title; }
    richtext::RichHtmlView* body() const { return _body; }
    QScrollArea* scrollArea() const { return _scroll; }
    QAbstractButton* closeButton() const { return _close; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* _title;
    QWidget* _header;
    richtext::RichHtmlView* _body;
    QScrollArea* _scroll;
    QAbstractButton* _close;
    Opener _opener;
};

// Shows the dialog over the navigator of context as a pop-up that a tap outside dismisses; completes when it
// closes in any way.
QCoro::Task<> showNoticeDialog(QWidget* context, QString title, QString content, richtext::ImageCache& images,
                               QString userAgent, NoticeDialog::Opener opener = {});

} // namespace korvel::dashboard
