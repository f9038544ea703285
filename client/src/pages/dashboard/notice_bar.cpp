/*
 * Shows the current notice in a rounded button, scrolls its text and opens the notice list. The
 * button draws its still parts into a cached pixmap, while a child widget over it draws the moving
 * text on a picture of what lies behind. Signals from the controller set the bar's visibility and
 * start or stop its frames; the bar measures the text and hands the width back through
 * startMarquee(). On each tick the offset is rounded to device pixels, and only a changed one
 * repaints the child. Redrawing the still parts must also drop the child's backdrop, which would
 * otherwise show the old bar.
 */
#include "pages/dashboard/notice_bar.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/sheets.h"
#include "pages/dashboard/notice_bar_controller.h"
#include "pages/support/support_screens.h"
#include "ui/color_ext.h"
#include "ui/frame_clock.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPointer>
#include <QStaticText>
#include <QTimer>

#include <cmath>

namespace korvel::dashboard {

namespace {

constexpr int kIconSize = 18;
constexpr int kChevronSize = 18;
constexpr int kPaddingLeft = 12;
constexpr int kPaddingRight = 8;
constexpr int kDividerGap = 8;
// The marquee fades out over the last part of its width.
constexpr double kFadeStart = 0.78;

} // namespace

NoticeMarquee::NoticeMarquee(NoticeBarController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    // Clicks and hovering pass through to the button underneath, which handles them for the whole
    // bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // It paints the bar and the page behind it from their picture, so a frame repaints neither of them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] { _backdrop.drop(); });
}

// Used both for measuring the text and for drawing it, so the width given to the controller
// matches what is painted.
QFont NoticeMarquee::textFont() const
{
    QFont font = ui::Theme::of(this).font(ui::TextRole::bodySmall);
    font.setWeight(QFont::Medium);
    return font;
}

// Rounds the controller's offset to whole device pixels, so text moves on the pixel grid. At a
// ratio of 1.5 an offset of 10.4 becomes 15.6, then 16 device pixels, or about 10.67 logical ones.
double NoticeMarquee::drawnOffset() const
{
    const qreal dpr = devicePixelRatioF();
    return std::round(_controller->offset() * dpr) / dpr;
}

// Returns a picture of the line with two copies of the text, one cycle apart. A short text is
// drawn once per key and only shifted afterwards; a long one is redrawn for the part in view.
// _stripLeft and _stripTop tell the caller where the picture belongs, so they are valid only after
// this call.
const QImage& NoticeMarquee::strip(const StripKey& key, double offset)
{
    if (!(key == _stripKey) || _strip.isNull()) {
        _stripKey = key;
        _text = QStaticText(key.text);
        _text.setTextFormat(Qt::PlainText);
        _text.prepare(QTransform(), key.font);
        const QFontMetricsF m(key.font);
        _textHeight = m.height();
        _textTop = (key.height - _textHeight) / 2.0;
        _textWidth = m.horizontalAdvance(key.text);
        // A null strip forces a redraw. Otherwise the position test below could pass for a new
        // text, since the left edge of a whole strip depends on the ratio alone.
        _strip = QImage();
    }
    // A few pixels around the line for glyphs that reach past it, whole device pixels so that a frame places the
    // strip on the pixel grid.
    const double margin = std::ceil(3 * key.ratio) / key.ratio;
    // The second copy starts at the cycle width and ends one text width later, with a margin on
    // both sides.
    const double whole = key.cycle + _textWidth + 2 * margin;
    // A long notice's strip holds only what the frame shows, drawn again each frame, so its memory stays bounded.
    const bool windowed = whole * key.ratio > kMaxStripPixels;
    // The picture's left edge in text coordinates. With a margin of 3 and an offset of 500, a
    // windowed strip starts at 497, while a whole one always starts at -3.
    const double left = windowed ? offset - margin : -margin;
    if (!_strip.isNull() && left == _stripLeft) {
        return _strip;
    }
    _stripLeft = left;
    // Keeps only the rows around the text, starting on a whole device pixel and inside the widget.
    // At ratio 1, a height of 36 with text 16 high puts the text at 10 and the strip at rows 7 to
    // 29.
    _stripTop = std::max(0.0, std::floor((_textTop - margin) * key.ratio) / key.ratio);
    const double bottom = std::min(static_cast<double>(key.height), _textTop + _textHeight + margin);
    const double width = windowed ? key.width + 2 * margin : whole;
    const QSize size(static_cast<int>(std::ceil(width * key.ratio)),
                     static_cast<int>(std::ceil((bottom - _stripTop) * key.ratio)));
    // A windowed strip keeps its size from frame to frame, so its buffer is reused. A new ratio
    // comes with a new key, which has already cleared the image.
    if (_strip.size() != size) {
        _strip = QImage(size, QImage::Format_ARGB32_Premultiplied);
        _strip.setDevicePixelRatio(key.ratio);
    }
    _strip.fill(Qt::transparent);
    QPainter p(&_strip);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(key.font);
    p.setPen(key.ink);
    // Static text is placed by its top left corner, not its baseline, so the measured top is used
    // directly.
    p.drawStaticText(QPointF(-left, _textTop - _stripTop), _text);
    // The second copy takes the first one's place when a loop ends.
    p.drawStaticText(QPointF(-left + key.cycle, _textTop - _stripTop), _text);
    return _strip;
}

// Paints the backdrop, then the text in two parts: the left one straight onto the widget, the
// right one through a layer that fades it out.
void NoticeMarquee::paintEvent(QPaintEvent* event)
{
    if (width() <= 0 || height() <= 0) {
        return;
    }
    QPainter p(this);
    const QImage& backdrop = _backdrop.of(this);
    // One rectangle at a time: a plain copy each.
    if (!backdrop.isNull()) {
        for (const QRect& r : event->region()) {
            p.setClipRect(r);
            p.drawImage(QPointF(0, 0), backdrop);
        }
        p.setClipping(false);
    }
    // Without a notice the backdrop alone is painted. The dereference of text() below relies on
    // this test.
    if (!_controller->shown()) {
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const double offset = drawnOffset();
    const QImage& text = strip({*_controller->text(), textFont(), ui::Theme::of(this).onSurface(), dpr,
                                _controller->cycleWidth(), width(), height()},
                               offset);
    // For a whole strip with offset 50 and margin 3 this is -53, which puts the text itself at
    // -50. For a windowed strip the offset cancels out and leaves -3.
    const QPointF at(-offset + _stripLeft, _stripTop);
    // A width of 310 gives 241, leaving 69 pixels for the fade.
    const int fadeLeft = static_cast<int>(width() * kFadeStart);

    p.setClipRect(0, 0, fadeLeft, height());
    p.drawImage(at, text);
    p.setClipping(false);

    // Only the fading end goes through a layer, so its fade takes the text's coverage and not the bar's.
    const QSize fadeSize(width() - fadeLeft, height());
    if (fadeSize.isEmpty()) {
        return;
    }
    if (_fade.size() != fadeSize * dpr || _fade.devicePixelRatio() != dpr) {
        _fade = QImage(fadeSize * dpr, QImage::Format_ARGB32_Premultiplied);
        _fade.setDevicePixelRatio(dpr);
    }
    if (_fadeMask.size() != _fade.size() || _fadeMask.devicePixelRatio() != dpr) {
        // The gradient is the same every frame: filled once, a frame only multiplies by it (a gradient fill per
        // frame cost more than the rest of the marquee's frame).
        _fadeMask = QImage(_fade.size(), QImage::Format_ARGB32_Premultiplied);
        _fadeMask.setDevicePixelRatio(dpr);
        _fadeMask.fill(Qt::transparent);
        QPainter mask(&_fadeMask);
        QLinearGradient fade(0, 0, fadeSize.width(), 0);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        mask.fillRect(QRectF(QPointF(0, 0), QSizeF(fadeSize)), fade);
    }
    // The layer is reused, so the previous frame's text has to be cleared first.
    _fade.fill(Qt::transparent);
    // Only the strip's rows hold text; the rows above and below stay the backdrop's.
    const QRectF rows(0, _stripTop, fadeSize.width(), text.height() / dpr);
    {
        // The inner scope ends this painter before the layer is itself drawn as an image.
        QPainter layer(&_fade);
        layer.setClipRect(rows);
        layer.drawImage(at - QPointF(fadeLeft, 0), text);
        // Keeps what is already in the layer, multiplied by the mask's alpha: a solid glyph pixel
        // halfway across ends up about half opaque.
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer.drawImage(QPointF(0, 0), _fadeMask);
    }
    p.setClipRect(rows.translated(fadeLeft, 0));
    p.drawImage(QPointF(fadeLeft, 0), _fade);
}

// Frees the images while nothing is on screen. The cleared key and null images make the next paint
// build them again.
void NoticeMarquee::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _stripKey = {};
    _strip = QImage();
    _text = QStaticText();
    _fade = QImage();
    _fadeMask = QImage();
    _backdrop.drop();
}

ScrollingNoticeBar::ScrollingNoticeBar(NoticeBarController* controller, QWidget* parent)
    : QAbstractButton(parent), _controller(controller), _marquee(new NoticeMarquee(controller, this))
{
    setCursor(Qt::PointingHandCursor);
    // The bar takes focus through the Tab key but not through a click.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ScrollingNoticeBar::openRequested);
    connect(controller, &NoticeBarController::textChanged, this, &ScrollingNoticeBar::onTextChanged);
    connect(controller, &NoticeBarController::marqueeChanged, this, &ScrollingNoticeBar::onMarqueeChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            _controller->setApplicationActive(true);
        } else if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden
                   || state == Qt::ApplicationSuspended) {
            _controller->setApplicationActive(false);
        }
    });
    // The controller may already hold a notice from before the connections were made, so both
    // handlers run once by hand.
    onTextChanged();
    onMarqueeChanged();
}

// Without a notice the hint is empty, so a layout can close the gap. The width is only a
// preference, as the horizontal policy expands; the height is fixed.
QSize ScrollingNoticeBar::sizeHint() const
{
    if (!_controller->shown()) {
        return {0, 0};
    }
    return {400, kHeight + kBottomInset};
}

QSize ScrollingNoticeBar::minimumSizeHint() const
{
    return _controller->shown() ? QSize(2 * kSideInset + 120, kHeight + kBottomInset) : QSize(0, 0);
}

void ScrollingNoticeBar::onTextChanged()
{
    const bool shown = _controller->shown();
    setVisible(shown);
    setAccessibleName(l10n::currentAppLocalizations().noticeCenter());
    setAccessibleDescription(_controller->text().value_or(QString()));
    updateGeometry();
    // Several changes in one turn share one measurement, which reads the text when it runs and so
    // takes the latest.
    if (!shown || _measurePending) {
        return;
    }
    // Measured after the current turn, as the text is laid out once the bar has its place.
    _measurePending = true;
    QTimer::singleShot(0, this, [this] {
        _measurePending = false;
        // The notice may have been withdrawn between the request and this turn.
        if (!_controller->shown()) {
            return;
        }
        const QFontMetricsF m(_marquee->textFont());
        _controller->startMarquee(m.horizontalAdvance(*_controller->text()));
    });
}

void ScrollingNoticeBar::onMarqueeChanged()
{
    // Frames only while the text moves on screen: a hidden bar (another page, the window in the tray) asks none.
    if (_controller->running() && isVisible() && _controller->loopMs() > 0) {
        startFrames();
    } else {
        stopFrames();
    }
    // Forgets the last painted position, so the next tick counts any offset from 0 up as a move.
    _paintedOffset = -1;
    _marquee->update();
}

// The clock pointer stays set after stopFrames(), so the subscription is what tells whether frames
// arrive.
bool ScrollingNoticeBar::ticking() const { return _frameClock && _frameClock->isSubscribed(_marquee); }

void ScrollingNoticeBar::startFrames()
{
    // The window's paced frames, shared with the other animations on screen.
    ui::FrameClock* clock = ui::FrameClock::of(this);
    // Leaving here keeps the tick connected once; a second connection would run onFrame() twice
    // per tick.
    if (clock == _frameClock && clock->isSubscribed(_marquee)) {
        return;
    }
    // When the bar now belongs to a different clock, the old one has to be left before the pointer
    // is replaced.
    stopFrames();
    _frameClock = clock;
    // The marquee is the receiver so that stopFrames() can find and cut this connection by it.
    connect(clock, &ui::FrameClock::ticked, _marquee, [this] { onFrame(); });
    clock->subscribe(_marquee);
}

void ScrollingNoticeBar::stopFrames()
{
    if (_frameClock) {
        _frameClock->unsubscribe(_marquee);
        disconnect(_frameClock, nullptr, _marquee, nullptr);
    }
}

void ScrollingNoticeBar::onFrame()
{
    // A timer tick that would draw the text where it already is paints nothing.
    const double offset = _marquee->drawnOffset();
    if (offset != _paintedOffset) {
        _paintedOffset = offset;
        _marquee->update();
    }
}

void ScrollingNoticeBar::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // The marquee may have been started while the bar was hidden, when no frames were requested,
    // so the decision is made again.
    onMarqueeChanged();
}

void ScrollingNoticeBar::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    stopFrames();
    _chrome = {};
    _chromeKey = {};
}

// The bar keeps to the top of the widget; the bottom inset counted in sizeHint() stays empty below
// it.
QRect ScrollingNoticeBar::barRect() const
{
    return QRect(kSideInset, 0, std::max(0, width() - 2 * kSideInset), kHeight);
}

// Fits the text between the divider and the chevron: it starts 47 pixels from the bar's left edge.
// For a bar at x 0 and 300 wide, right() is 299, so the text area runs from 47 to 269, 222 wide.
// These sums must stay in step with the positions drawn in chrome().
void ScrollingNoticeBar::placeMarquee()
{
    const QRect bar = barRect();
    const int left = bar.left() + kPaddingLeft + kIconSize + kDividerGap * 2 + 1;
    const int right = bar.right() - kPaddingRight - kChevronSize - 4;
    _marquee->setGeometry(left, bar.top(), std::max(0, right - left), bar.height());
}

void ScrollingNoticeBar::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    placeMarquee();
}

bool ScrollingNoticeBar::event(QEvent* event)
{
    // Either change can alter the text's width, so the notice is measured again and the marquee
    // restarted with the new value.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        onTextChanged();
    }
    return QAbstractButton::event(event);
}

// Gathers everything the still picture depends on, with colours already resolved. A value that
// chrome() draws from but that is absent here would leave an outdated picture in use.
ScrollingNoticeBar::ChromeKey ScrollingNoticeBar::chromeKey() const
{
    const ui::Theme& theme = ui::Theme::of(this);
    ChromeKey key;
    key.size = size();
    key.ratio = devicePixelRatioF();
    key.hovered = underMouse();
    key.down = isDown();
    key.focused = hasFocus();
    key.fill = ui::color_ext::scaleAlpha(theme.surfaceContainerHighest(), theme.isDark() ? 0.55 : 0.7);
    // Pressing doubles the hover tint. The colour is set in every state but painted only when
    // hovered or pressed.
    key.press = ui::color_ext::scaleAlpha(theme.onSurface(), key.down ? 0.1 : 0.05);
    key.line = key.focused ? theme.primary() : ui::color_ext::scaleAlpha(theme.outlineVariant(), 0.5);
    key.divider = ui::color_ext::scaleAlpha(theme.outlineVariant(), 0.8);
    key.icon = theme.primary();
    key.chevron = theme.onSurfaceVariant();
    return key;
}

// Returns the cached picture for an equal key and otherwise redraws it, at device resolution so it
// stays sharp on scaled screens.
const QPixmap& ScrollingNoticeBar::chrome(const ChromeKey& key)
{
    if (key == _chromeKey && !_chrome.isNull()) {
        return _chrome;
    }
    _chromeKey = key;
    _marquee->dropBackdrop();
    _chrome = QPixmap(key.size * key.ratio);
    _chrome.setDevicePixelRatio(key.ratio);
    _chrome.fill(Qt::transparent);
    QPainter p(&_chrome);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the centre of a one-pixel outline on pixel centres at ratio 1, so
    // the line stays crisp and is not cut at the edge.
    const QRectF bar = QRectF(barRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bar, kHeight / 2.0, kHeight / 2.0);
    p.fillPath(shape, key.fill);
    if (key.hovered || key.down) {
        p.fillPath(shape, key.press);
    }
    p.setPen(QPen(key.line, key.focused ? 1.5 : 1));
    p.drawPath(shape);

    const double mid = bar.center().y();
    double x = bar.left() + kPaddingLeft;
    p.drawPixmap(QPointF(x, mid - kIconSize / 2.0),
                 assets::iconPixmap(QStringLiteral("campaign"), key.icon, kIconSize, key.ratio));
    // The divider stands one gap after the icon; the marquee begins a further gap and one pixel
    // later.
    x += kIconSize + kDividerGap;
    p.setPen(QPen(key.divider, 1));
    p.drawLine(QPointF(x, mid - 8), QPointF(x, mid + 8));
    p.drawPixmap(QPointF(bar.right() - kPaddingRight - kChevronSize, mid - kChevronSize / 2.0),
                 assets::iconPixmap(QStringLiteral("chevron_right"), key.chevron, kChevronSize, key.ratio));
    return _chrome;
}

// Draws the still parts only; the marquee paints its own area as a child.
void ScrollingNoticeBar::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawPixmap(QPointF(0, 0), chrome(chromeKey()));
}

// Opens the notices in an extended sheet when the context can build views, and otherwise pushes
// their route. Without a source widget, or without a navigator for the route, nothing happens.
void openNoticeCentre(const screen::ScreenContext& context, QWidget* from)
{
    if (!from) {
        return;
    }
    if (!context.view) {
        navigation::Navigator* navigator = navigation::Navigator::of(from);
        if (navigator) {
            // The navigator is a parameter, not a capture: parameters are copied into the
            // coroutine's frame, while captures would go with the lambda at the end of this block.
            auto pushed = [](navigation::Navigator* on) -> QCoro::Task<> {
                co_await on->pushNamed(support::kNoticesRoute);
            };
            detached(pushed(navigator), navigator);
        }
        return;
    }
    // The view frames itself for the side sheet or, in the mobile layout, the page it is shown as.
    auto build = [context](QWidget* parent, navigation::SheetType) -> QWidget* {
        QWidget* view = context.view(support::kNoticesView, parent);
        // An empty widget stands in when the context has no such view, so the builder never
        // returns null.
        return view ? view : new QWidget(parent);
    };
    navigation::ExtendProps props;
    props.maxWidth = kNoticeCentreWidth;
    props.blur = true;
    auto shown = [](QPointer<QWidget> on, navigation::SheetBuilder builder,
                    navigation::ExtendProps extend) -> QCoro::Task<> {
        // The guarded pointer turns null if the source widget is destroyed, and then no sheet is
        // opened.
        if (on) {
            co_await navigation::showExtend(on, builder, extend);
        }
    };
    detached(shown(from, build, props), from);
}

} // namespace korvel::dashboard
