/*
 * Builds the notice card and shows it as a pop-up. showNoticeDialog wraps the texts, image cache
 * and opener in a builder, and the route calls that builder to create the card and sizeIn to
 * measure it for the area at hand. Inside the card the body is made as tall as its document, so
 * the outer scroll area does the scrolling. The close button emits closeRequested, which runs the
 * route's close callback, and link taps go through handleUrlTap.
 */
#include "pages/dashboard/notice_dialog.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/notice_popup_route.h"
#include "richtext/link_gate.h"
#include "richtext/rich_html_view.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvel::dashboard {

namespace {

// The header and the body add 4 to this at the left and right, so each side takes 20. sizeIn
// subtracts the same 2 * 20 to find the text width and has to change together with those margins.
constexpr int kHeaderPadding = 16;
constexpr int kNoticeIconSize = 24;

// The round close button: a close mark on the surface colour with a thin border.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(NoticeDialog::kCloseSize, NoticeDialog::kCloseSize);
        setAccessibleName(l10n::currentAppLocalizations().checkinClose());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ui::Theme& theme = ui::Theme::of(this);
        // Inset by one pixel so that the 2 pixel focus ring, which is centred on the edge, is not
        // cut off by the widget's bounds.
        const QRectF disk = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setBrush(theme.surface());
        QColor border = hasFocus() ? theme.primary() : theme.outlineVariant();
        p.setPen(QPen(border, hasFocus() ? 2 : 1));
        p.drawEllipse(disk);
        // Hover and press lay a thin veil of the content colour over the disk: 6 % under the
        // mouse, 12 % while pressed. Pressed wins when both hold.
        if (isDown() || underMouse()) {
            QColor layer = theme.onSurface();
            layer.setAlphaF(isDown() ? 0.12 : 0.06);
            p.setPen(Qt::NoPen);
            p.setBrush(layer);
            p.drawEllipse(disk);
        }
        const int icon = 20;
        p.drawPixmap(QPointF((width() - icon) / 2.0, (height() - icon) / 2.0),
                     assets::iconPixmap(QStringLiteral("close"), theme.onSurface(), icon, devicePixelRatioF()));
    }
};

} // namespace

NoticeDialog::NoticeDialog(const QString& title, const QString& content, richtext::ImageCache& images,
                           const QString& userAgent, Opener opener, QWidget* parent)
    : QWidget(parent), _opener(std::move(opener))
{
    setAttribute(Qt::WA_StyledBackground, false);
    const ui::Theme& theme = ui::Theme::of(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(_header);
    headerLayout->setContentsMargins(kHeaderPadding + 4, kHeaderPadding, kHeaderPadding + 4, kHeaderPadding);
    headerLayout->setSpacing(12);
    auto* icon = new QLabel(_header);
    icon->setPixmap(assets::iconPixmap(QStringLiteral("notifications_active"), theme.primary(), kNoticeIconSize,
                                       devicePixelRatioF()));
    icon->setFixedSize(kNoticeIconSize, kNoticeIconSize);
    headerLayout->addWidget(icon, 0, Qt::AlignTop);
    _title = new QLabel(title, _header);
    QFont titleFont = theme.font(ui::TextRole::titleLarge);
    titleFont.setWeight(QFont::Bold);
    _title->setFont(titleFont);
    _title->setWordWrap(true);
    // A title that contains markup is shown literally; QLabel would otherwise detect rich text by
    // itself.
    _title->setTextFormat(Qt::PlainText);
    QPalette titlePalette = _title->palette();
    titlePalette.setColor(QPalette::WindowText, theme.onSurface());
    _title->setPalette(titlePalette);
    headerLayout->addWidget(_title, 1);
    layout->addWidget(_header);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, theme.outlineVariant());
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(_scroll);
    auto* innerLayout = new QVBoxLayout(inner);
    // The bottom padding keeps the end of the text clear of the close button.
    innerLayout->setContentsMargins(kHeaderPadding + 4, 12, kHeaderPadding + 4, kBottomPadding);
    _body = new richtext::RichHtmlView(images, userAgent, inner);
    // The body never scrolls on its own. Its bars are off and its height is fixed to the
    // document's, which leaves one scroll bar, that of the outer area.
    _body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body->setFrameShape(QFrame::NoFrame);
    _body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _body->setContent(content);
    // Rounds the document height up and adds the view's margins plus 2 pixels, so that a fraction
    // of a line is not cut: a height of 300.4 without margins gives 303.
    auto fit = [this](const QSizeF& size) {
        _body->setFixedHeight(static_cast<int>(std::ceil(size.height())) + _body->contentsMargins().top()
                              + _body->contentsMargins().bottom() + 2);
    };
    connect(_body->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, fit);
    // The content was set before the signal was connected, so the first height has to be applied
    // by hand.
    fit(_body->document()->size());
    connect(_body, &richtext::RichHtmlView::linkTapped, this, [this](const QUrl& url) { handleUrlTap(url, _opener); });
    innerLayout->addWidget(_body);
    innerLayout->addStretch(1);
    _scroll->setWidget(inner);
    // This has to follow setWidget, which turns the inner widget's background filling on. With
    // both fills off, the card painted in paintEvent shows through.
    _scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    layout->addWidget(_scroll, 1);

    // The button belongs to no layout: resizeEvent places it, and raising it keeps it above the
    // scroll area.
    _close = new CloseButton(this);
    connect(_close, &QAbstractButton::clicked, this, &NoticeDialog::closeRequested);
    _close->raise();
}

QSize NoticeDialog::maxSizeIn(QSize window)
{
    // A window of 900 x 700 allows 720 x 560; at a width of 1200 the factor gives 960, which is
    // cut to 800.
    const int width = std::min(static_cast<int>(window.width() * kWidthFactor), kMaxWidth);
    const int height = static_cast<int>(window.height() * kHeightFactor);
    return {std::max(0, width), std::max(0, height)};
}

bool NoticeDialog::handleUrlTap(const QUrl& url, const Opener& opener)
{
    // A relative link such as "page.html" has no scheme and ends here, before any opener is
    // called.
    if (url.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    // An empty std::function would throw when called, so the desktop's opener takes its place.
    const Opener open = opener ? opener : Opener([](const QUrl& u) { return QDesktopServices::openUrl(u); });
    return richtext::openExternalLink(url, richtext::LinkSchemes::web, open);
}

// Measures the document at the width it would get in this window, then puts the old text width
// back, so that asking for a size does not leave the visible body laid out for another width. A
// limit of 800 leaves 760 for the text.
QSize NoticeDialog::sizeIn(QSize window) const
{
    const QSize limit = maxSizeIn(window);
    const int contentWidth = std::max(0, limit.width() - 2 * (kHeaderPadding + 4));
    QTextDocument* doc = _body->document();
    const qreal before = doc->textWidth();
    doc->setTextWidth(contentWidth);
    const int bodyHeight = static_cast<int>(std::ceil(doc->size().height()));
    doc->setTextWidth(before);
    // heightForWidth is -1 when the header's layout does not depend on its width; the size hint
    // serves then. A title that wraps makes the header taller in narrow windows.
    const int header = _header->heightForWidth(limit.width()) > 0 ? _header->heightForWidth(limit.width())
                                                                  : _header->sizeHint().height();
    // Header, divider (1), top margin (12), body, 4 spare pixels that take in the 2 added by the
    // height fit, and the bottom padding. A header of 60 and a body of 300 want 437; with a body
    // of 900 the sum is 1037, and a limit of 560 wins and the body scrolls.
    const int wanted = header + 1 + 12 + bodyHeight + 4 + kBottomPadding;
    return {limit.width(), std::min(limit.height(), wanted)};
}

void NoticeDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Measured from the lower right corner, so the button stays there at any card size.
    _close->move(width() - kCloseInset - _close->width(), height() - kCloseInset - _close->height());
    _close->raise();
}

void NoticeDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // A soft edge stands for the elevation. In dark a shadow does not show on the dim backdrop, and the surface is
    // nearly the backdrop's own colour: an outline sets the dialog off instead (the rich body paints on the surface,
    // so the fill itself stays).
    QColor shade = theme.isDark() ? theme.outline() : theme.shadow();
    shade.setAlphaF(theme.isDark() ? 0.8 : 0.18);
    p.setPen(QPen(shade, 1));
    p.fillPath(card, theme.surface());
    p.drawPath(card);
}

namespace {

// The dialog is also the connection's context object, so the close callback is dropped together
// with it.
NoticeDialog* makeNoticeDialog(QWidget* parent, std::function<void()> close, const QString& title,
                               const QString& content, richtext::ImageCache& images, const QString& userAgent,
                               const NoticeDialog::Opener& opener)
{
    auto* dialog = new NoticeDialog(title, content, images, userAgent, opener, parent);
    QObject::connect(dialog, &NoticeDialog::closeRequested, dialog, std::move(close));
    return dialog;
}

// The strings and the opener are captured by value because the builder is stored in the route and
// runs later. The image cache is captured as a pointer and has to outlive the route.
PopupCardRoute::Builder noticeBuilder(QString title, QString content, richtext::ImageCache* images, QString userAgent,
                                      NoticeDialog::Opener opener)
{
    return [=](QWidget* parent, std::function<void()> close) -> QWidget* {
        return makeNoticeDialog(parent, std::move(close), title, content, *images, userAgent, opener);
    };
}

} // namespace

QCoro::Task<> showNoticeDialog(QWidget* context, QString title, QString content, richtext::ImageCache& images,
                               QString userAgent, NoticeDialog::Opener opener)
{
    PopupCardRoute::Builder builder = noticeBuilder(title, content, &images, userAgent, opener);
    // The cast holds because the builder paired with this rule creates nothing but a NoticeDialog.
    PopupCardRoute::SizeRule size = [](QSize area, QWidget* card) {
        return static_cast<NoticeDialog*>(card)->sizeIn(area);
    };
    // The last argument makes the pop-up dismissible. The coroutine resumes once the route has
    // completed.
    co_await showPopupCard(context, std::move(builder), std::move(size), true);
}

} // namespace korvel::dashboard
