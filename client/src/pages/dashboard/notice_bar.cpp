#include "pages/dashboard/notice_bar.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/sheets.h"
#include "pages/dashboard/notice_bar_controller.h"
#include "pages/support/support_screens.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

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
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont NoticeMarquee::textFont() const
{
    QFont font = ui::Theme::of(this).font(ui::TextRole::bodySmall);
    font.setWeight(QFont::Medium);
    return font;
}

void NoticeMarquee::paintEvent(QPaintEvent*)
{
    if (!_controller->shown() || width() <= 0) {
        return;
    }
    const qreal dpr = devicePixelRatioF();
    QImage layer(QSize(width(), height()) * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont font = textFont();
        p.setFont(font);
        p.setPen(ui::Theme::of(this).onSurface());
        const QFontMetricsF m(font);
        const double baseline = (height() - m.height()) / 2.0 + m.ascent();
        const QString& text = *_controller->text();
        const double x = -_controller->offset();
        p.drawText(QPointF(x, baseline), text);
        // The second copy takes the first one's place when a loop ends.
        p.drawText(QPointF(x + _controller->cycleWidth(), baseline), text);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(kFadeStart, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        p.fillRect(QRectF(0, 0, width(), height()), fade);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), layer);
}

ScrollingNoticeBar::ScrollingNoticeBar(NoticeBarController* controller, QWidget* parent)
    : QAbstractButton(parent), _controller(controller), _marquee(new NoticeMarquee(controller, this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _frames.setInterval(kFrameMs);
    connect(&_frames, &QTimer::timeout, _marquee, qOverload<>(&QWidget::update));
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
    onTextChanged();
    onMarqueeChanged();
}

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
    if (!shown || _measurePending) {
        return;
    }
    // Measured after the current turn, as the text is laid out once the bar has its place.
    _measurePending = true;
    QTimer::singleShot(0, this, [this] {
        _measurePending = false;
        if (!_controller->shown()) {
            return;
        }
        const QFontMetricsF m(_marquee->textFont());
        _controller->startMarquee(m.horizontalAdvance(*_controller->text()));
    });
}

void ScrollingNoticeBar::onMarqueeChanged()
{
    if (_controller->running()) {
        _frames.start();
    } else {
        _frames.stop();
    }
    _marquee->update();
}

QRect ScrollingNoticeBar::barRect() const
{
    return QRect(kSideInset, 0, std::max(0, width() - 2 * kSideInset), kHeight);
}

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
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        onTextChanged();
    }
    return QAbstractButton::event(event);
}

void ScrollingNoticeBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const QRectF bar = QRectF(barRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bar, kHeight / 2.0, kHeight / 2.0);
    p.fillPath(shape, color_ext::scaleAlpha(theme.surfaceContainerHighest(), theme.isDark() ? 0.55 : 0.7));
    if (underMouse() || isDown()) {
        p.fillPath(shape, color_ext::scaleAlpha(theme.onSurface(), isDown() ? 0.1 : 0.05));
    }
    p.setPen(
        QPen(hasFocus() ? theme.primary() : color_ext::scaleAlpha(theme.outlineVariant(), 0.5), hasFocus() ? 1.5 : 1));
    p.drawPath(shape);

    const qreal dpr = devicePixelRatioF();
    const double mid = bar.center().y();
    double x = bar.left() + kPaddingLeft;
    p.drawPixmap(QPointF(x, mid - kIconSize / 2.0),
                 assets::iconPixmap(QStringLiteral("campaign"), theme.primary(), kIconSize, dpr));
    x += kIconSize + kDividerGap;
    p.setPen(QPen(color_ext::scaleAlpha(theme.outlineVariant(), 0.8), 1));
    p.drawLine(QPointF(x, mid - 8), QPointF(x, mid + 8));
    p.drawPixmap(QPointF(bar.right() - kPaddingRight - kChevronSize, mid - kChevronSize / 2.0),
                 assets::iconPixmap(QStringLiteral("chevron_right"), theme.onSurfaceVariant(), kChevronSize, dpr));
}

void openNoticeCentre(const screen::ScreenContext& context, QWidget* from)
{
    if (!from) {
        return;
    }
    if (!context.view) {
        navigation::Navigator* navigator = navigation::Navigator::of(from);
        if (navigator) {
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
        return view ? view : new QWidget(parent);
    };
    navigation::ExtendProps props;
    props.maxWidth = kNoticeCentreWidth;
    props.blur = true;
    auto shown = [](QPointer<QWidget> on, navigation::SheetBuilder builder,
                    navigation::ExtendProps extend) -> QCoro::Task<> {
        if (on) {
            co_await navigation::showExtend(on, builder, extend);
        }
    };
    detached(shown(from, build, props), from);
}

} // namespace korvel::dashboard
