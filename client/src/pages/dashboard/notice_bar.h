#pragma once

// The one-line ticker of the newest notice under the dashboard's top buttons: a megaphone, a divider, the
// marquee and a chevron in a rounded bar 36 high. It takes no space while there is no text, repaints only its
// marquee and only while the controller runs it; a click or the activate key asks to open the notice centre.

#include "pages/screen/screen_context.h"
#include "ui/backdrop.h"

#include <QAbstractButton>
#include <QImage>
#include <QStaticText>
#include <QPointer>

namespace korvel::ui {
class FrameClock;
}

namespace korvel::dashboard {

class NoticeBarController;

// The text, a gap and the text again, shifted by the controller's offset and faded out towards the right edge.
class NoticeMarquee : public QWidget {
    Q_OBJECT
public:
    NoticeMarquee(NoticeBarController* controller, QWidget* parent = nullptr);
    QFont textFont() const;
    // The offset in whole device pixels, as a frame draws it.
    double drawnOffset() const;
    // The bar behind the text changed its look.
    void dropBackdrop() { _backdrop.drop(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the drawn text depends on.
    struct StripKey {
        QString text;
        QFont font;
        QColor ink;
        qreal ratio = 0;
        double cycle = 0;
        int width = 0;
        int height = 0;
        bool operator==(const StripKey&) const = default;
    };
    // The strip for a frame that draws the text offset to the left.
    const QImage& strip(const StripKey& key, double offset);

    NoticeBarController* _controller;
    // A strip wider than this (a long notice) is drawn for each frame and holds only what the frame shows.
    static constexpr int kMaxStripPixels = 4096;
    // The text and its next copy a cycle further, drawn once per text, font and colour: a frame only places it.
    StripKey _stripKey;
    QStaticText _text;
    double _textTop = 0;
    double _textHeight = 0;
    double _textWidth = 0;
    QImage _strip;
    // Where the strip's left edge and top lie from the text's start and the marquee's top.
    double _stripLeft = 0;
    double _stripTop = 0;
    // The fading right end, the only part drawn through a layer; kept between frames.
    QImage _fade;
    // The fade's gradient as an alpha mask of the fading end's size.
    QImage _fadeMask;
    // The bar and the page behind the text: a frame repaints the marquee alone, opaque.
    ui::Backdrop _backdrop;
};

class ScrollingNoticeBar : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kSideInset = 16;
    static constexpr int kBottomInset = 8;

    // The controller is not owned and outlives the bar.
    explicit ScrollingNoticeBar(NoticeBarController* controller, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    NoticeMarquee* marquee() const { return _marquee; }
    // Frames are asked for only while the marquee runs on screen; a frame repaints only a text that moved.
    bool ticking() const;

signals:
    // Open the notice centre (a side sheet on wide windows, a page on narrow ones).
    void openRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the bar's look without its text depends on.
    struct ChromeKey {
        QSize size;
        qreal ratio = 0;
        bool hovered = false;
        bool down = false;
        bool focused = false;
        QColor fill;
        QColor press;
        QColor line;
        QColor divider;
        QColor icon;
        QColor chevron;
        bool operator==(const ChromeKey&) const = default;
    };

    void onTextChanged();
    void onMarqueeChanged();
    void onFrame();
    void startFrames();
    void stopFrames();
    const QPixmap& chrome(const ChromeKey& key);
    ChromeKey chromeKey() const;
    QRect barRect() const;
    void placeMarquee();

    NoticeBarController* _controller;
    NoticeMarquee* _marquee;
    QPointer<ui::FrameClock> _frameClock;
    bool _measurePending = false;
    double _paintedOffset = -1;
    // The bar without its text: the marquee's frames repaint the part behind them from it.
    ChromeKey _chromeKey;
    QPixmap _chrome;
};

// Opens the support screens' notice centre from a widget of the dashboard: a blurred side sheet at most 400 wide,
// a page in the mobile layout. Without that view the route of the notice centre is pushed instead.
inline constexpr int kNoticeCentreWidth = 400;
void openNoticeCentre(const screen::ScreenContext& context, QWidget* from);

} // namespace korvel::dashboard
