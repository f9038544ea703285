#pragma once

// The one-line ticker of the newest notice under the dashboard's top buttons: a megaphone, a divider, the
// marquee and a chevron in a rounded bar 36 high. It takes no space while there is no text, repaints only its
// marquee and only while the controller runs it; a click or the activate key asks to open the notice centre.

#include "pages/screen/screen_context.h"

#include <QAbstractButton>
#include <QTimer>

namespace korvel::dashboard {

class NoticeBarController;

// The text, a gap and the text again, shifted by the controller's offset and faded out towards the right edge.
class NoticeMarquee : public QWidget {
    Q_OBJECT
public:
    NoticeMarquee(NoticeBarController* controller, QWidget* parent = nullptr);
    QFont textFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoticeBarController* _controller;
};

class ScrollingNoticeBar : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kSideInset = 16;
    static constexpr int kBottomInset = 8;
    static constexpr int kFrameMs = 16;

    // The controller is not owned and outlives the bar.
    explicit ScrollingNoticeBar(NoticeBarController* controller, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    NoticeMarquee* marquee() const { return _marquee; }
    // Frames are asked for only while the marquee runs.
    bool ticking() const { return _frames.isActive(); }

signals:
    // Open the notice centre (a side sheet on wide windows, a page on narrow ones).
    void openRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void onTextChanged();
    void onMarqueeChanged();
    QRect barRect() const;
    void placeMarquee();

    NoticeBarController* _controller;
    NoticeMarquee* _marquee;
    QTimer _frames;
    bool _measurePending = false;
};

// Opens the support screens' notice centre from a widget of the dashboard: a blurred side sheet at most 400 wide,
// a page in the mobile layout. Without that view the route of the notice centre is pushed instead.
inline constexpr int kNoticeCentreWidth = 400;
void openNoticeCentre(const screen::ScreenContext& context, QWidget* from);

} // namespace korvel::dashboard
