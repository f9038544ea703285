/*
 * Shows the notice centre and redraws it from the controller's state. The constructor builds the
 * body, the refresh action and the frame, connects the controller's signals and starts the first
 * load. Taps change no widget directly: they call the controller, whose changed() signal runs
 * render(), and that rebuilds the whole list of cards. Pointers kept to headers and rich views are
 * therefore good only until the next render. The image cache is shared by the pictures and the
 * rich bodies, and has to outlive them.
 */
#include "pages/support/notice_page.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "panel/api_service.h"
#include "richtext/image_cache.h"
#include "richtext/link_gate.h"
#include "richtext/rich_html_view.h"
#include "pages/support/support_views.h"
#include "ui/button.h"
#include "ui/spacing.h"
#include "util/detached.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/sheet_scaffold.h"
#include "widgets/status_view.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::support {
namespace {

constexpr int kImageHeight = 180;

// A notice's title on one line, ending in an ellipsis where the header cuts it; the label keeps the whole text.
class TitleLine : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Draws the text itself instead of calling QLabel's painting, so text() stays whole for the
    // tooltip while the cut follows the current width on each paint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect box = contentsRect();
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

// A band that reports clicks.
class TapArea : public QFrame {
public:
    std::function<void()> onTap;
    explicit TapArea(QWidget* parent = nullptr) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the band does nothing, so a press can be called off by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            // Keep this call last. On a card it leads through toggleExpanded() and changed() to
            // render(), which replaces the cards, this band included.
            onTap();
        }
    }
};

// The refresh action: the button, and the spinner in its place while a refresh runs.
struct RefreshAction {
    QWidget* holder;
    QWidget* button;
    QWidget* spinner;
};

// The page only supplies the theme; the holder has no parent until a frame takes it. Button and
// spinner share one row, and since a hidden widget takes no room in a layout, showing one and
// hiding the other swaps them in place.
RefreshAction refreshAction(QWidget* page, std::function<void()> refresh)
{
    const ui::Theme& theme = ui::Theme::of(page);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* button = widgets::appBarIconButton(QStringLiteral("refresh"), theme.color(ui::ColorRole::onSurface),
                                             QStringLiteral("refresh"));
    button->setToolTip(l10n::currentAppLocalizations().refresh());
    QObject::connect(button, &QAbstractButton::clicked, holder, [refresh = std::move(refresh)] { refresh(); });
    row->addWidget(button);
    QWidget* spinner = smallSpinner(20);
    spinner->hide();
    row->addWidget(spinner);
    return {holder, button, spinner};
}

} // namespace

// env is moved into _env first, so the later initialisers read _env and not the parameter. This
// relies on _env being declared before _images and _controller in the class.
NoticePage::NoticePage(navigation::SheetType type, SupportEnv env, QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _type(type),
      _images(std::make_unique<richtext::ImageCache>(_env.api->http())),
      _controller(new NoticeController(*_env.api, _env.refreshClientNotices, *_env.clock, this))
{
    const auto& l = l10n::currentAppLocalizations();
    // This callback forces a refresh, so it falls under the controller's 2 s window just like the
    // button.
    _body = new widgets::LoadStateView(_controller, [this] { detached(_controller->fetchNotices(true), _controller); });
    _body->setObjectName(QStringLiteral("noticeBody"));
    renderEmpty();
    const RowColumn rowsView =
        rowColumn(QMargins(ui::spacing::page, ui::spacing::sm, ui::spacing::page, ui::spacing::page), ui::spacing::md);
    _list = rowsView.list;
    _rows = rowsView.rows;
    // The task is returned here and not detached, which lets the pull gesture follow the refresh
    // to its end.
    widgets::PullToRefresh::attach(rowsView.scroll, [this] { return _controller->fetchNotices(true); });
    _body->setContent(rowsView.scroll);
    const RefreshAction refresh =
        refreshAction(this, [this] { detached(_controller->fetchNotices(true), _controller); });
    _refreshSlot = refresh.holder;
    _refreshButton = refresh.button;
    _refreshSpinner = refresh.spinner;
    // Both frames get the same body and the same refresh holder, so the rest of the class needn't
    // know which one was built.
    if (type == navigation::SheetType::page) {
        widgets::CommonScaffoldProps props;
        props.body = _body;
        props.title = l.noticeCenter();
        props.actions = {_refreshSlot};
        _frame = new widgets::CommonScaffold(std::move(props), this);
    } else {
        _frame = new widgets::AdaptiveSheetScaffold(type, _body, l.noticeCenter(), {_refreshSlot}, this);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_frame);

    // The signals are connected before the first load because fetchNotices() emits changed()
    // before it first waits.
    connect(_controller, &NoticeController::changed, this, &NoticePage::render);
    connect(_controller, &NoticeController::snackBar, this, [this](const QString& text) {
        if (_env.snackBar) {
            _env.snackBar(text, false);
        }
    });
    render();
    detached(_controller->fetchNotices(false), _controller);
}

// Members are destroyed before QWidget deletes its children, so without the explicit delete
// _images would go while the pictures and rich bodies still refer to it.
NoticePage::~NoticePage()
{
    // The views that draw from the cache go before it.
    delete _frame;
}

// An index out of range, negative ones included, also gives null.
QWidget* NoticePage::cardHeader(int index) const
{
    return _body->state() == widgets::LoadState::content ? _headers.value(index) : nullptr;
}

void NoticePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours are written into style sheets, palettes and icons when a card is built, so new ones
    // only show after a rebuild.
    if (event->type() == QEvent::PaletteChange) {
        renderEmpty();
        render();
    }
}

// Only prepares the text and icon of the empty state; render() decides when it is shown.
void NoticePage::renderEmpty()
{
    const auto& l = l10n::currentAppLocalizations();
    _body->setEmpty(QStringLiteral("notifications_off"), l.noNotice(), l.noNoticeDesc());
}

void NoticePage::renderActions()
{
    // True only for a forced refresh: during the first load the button stays and the body shows
    // the loading state.
    const bool refreshing = _controller->isRefreshing();
    _refreshButton->setVisible(!refreshing);
    _refreshSpinner->setVisible(refreshing);
}

// The order of the checks decides what wins: loading, then error, then empty, then the cards. An
// error hides a list the controller still holds. If a refresh of three notices fails, the error
// shows; the next fetch resets it, and as the list isn't empty the three cards return while that
// fetch runs.
void NoticePage::render()
{
    renderActions();
    const NoticeController& c = *_controller;
    // Emptied before any early return, so the getters never hand out widgets of a body that is no
    // longer shown.
    _headers.clear();
    _expandedContent.clear();
    if (c.isLoading()) {
        _body->setState(widgets::LoadState::loading);
        return;
    }
    if (c.error()) {
        // The sentence says what failed; the panel's reason is the quieter line under it.
        _body->showError(l10n::currentAppLocalizations().loadingFailed());
        _body->errorMessage()->setDetail(*c.error());
        return;
    }
    if (c.notices().isEmpty()) {
        _body->setState(widgets::LoadState::empty);
        return;
    }
    clearRows(_rows);
    for (int i = 0; i < c.notices().size(); ++i) {
        // Inserting before the last item keeps that item at the end. With one item in the layout
        // the first card goes to 0 and the second to 1, so the cards keep the list's order.
        _rows->insertWidget(_rows->count() - 1, buildCard(i, c.notices()[i]));
    }
    _body->setState(widgets::LoadState::content);
}

// Adds to _headers, and to _expandedContent when expanded, so it must run once per notice in
// ascending order for cardHeader() to find the right band. The card gets its parent when render()
// inserts it.
QWidget* NoticePage::buildCard(int index, const Json& notice)
{
    const auto& l = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    const bool expanded = _controller->isExpanded(index);
    const QString content = NoticeController::contentOf(notice);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("noticeCard-%1").arg(index));
    // The selector names this one frame because QLabel is a QFrame too: a bare QFrame rule would
    // put the border and background on the labels inside.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; border: 1px solid %3; }")
                            .arg(card->objectName(), cssColor(theme.color(ui::ColorRole::surfaceContainerLow)),
                                 cssColor(theme.color(ui::ColorRole::outlineVariant))));
    auto* column = new QVBoxLayout(card);
    // One pixel keeps the children off the card's border. The header's corners follow from it: a
    // radius of 12 less 1 gives 11.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new TapArea(card);
    header->setObjectName(QStringLiteral("noticeHeader-%1").arg(index));
    header->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border-top-left-radius: 11px; border-top-right-radius: 11px; }")
            .arg(header->objectName(), cssColor(theme.color(ui::ColorRole::secondaryContainer))));
    // The captured index stays right because a new list brings new cards.
    header->onTap = [this, index] { _controller->toggleExpanded(index); };
    _headers.append(header);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 8, 10);
    const QColor onHeader = theme.color(ui::ColorRole::onSecondaryContainer);
    headerRow->addWidget(iconLabel(QStringLiteral("campaign"), onHeader, 20));
    // The title in the page's text colour, semibold: the band's own on-colour read as a muted slate on it.
    QLabel* title = new TitleLine(NoticeController::titleOf(notice));
    QFont titleFont = theme.font(ui::TextRole::titleSmall);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette titleInk = title->palette();
    titleInk.setColor(QPalette::WindowText, theme.color(ui::ColorRole::onSurface));
    title->setPalette(titleInk);
    title->setTextFormat(Qt::PlainText);
    title->setToolTip(title->text());
    title->setObjectName(QStringLiteral("noticeTitle"));
    // The title's own width hint is ignored, so a long title can't widen the card. It takes what
    // the icons and date leave, down to 40 pixels, and TitleLine cuts the rest.
    title->setMinimumWidth(40);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(title, 1);
    if (const std::optional<QString> date = NoticeController::dateOf(notice)) {
        headerRow->addWidget(iconLabel(QStringLiteral("calendar_today"), onHeader, 14));
        headerRow->addWidget(styledLabel(*date, ui::TextRole::labelMedium, onHeader));
    }
    headerRow->addWidget(
        iconLabel(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), onHeader, 20));
    column->addWidget(header);

    const QString image = NoticeController::imageOf(notice);
    if (!image.isEmpty()) {
        auto* placeholder = new QWidget;
        auto* placeholderColumn = new QVBoxLayout(placeholder);
        placeholderColumn->addWidget(
            iconLabel(QStringLiteral("image_not_supported"), theme.color(ui::ColorRole::outline), 40), 0,
            Qt::AlignCenter);
        auto* picture = new widgets::ImageCacheWidget(image, placeholder, *_images);
        // A fixed height keeps the card from changing size between placeholder and picture.
        picture->setFixedHeight(kImageHeight);
        column->addWidget(picture);
    }

    // The hint is left out for a notice without a body, though its header can still be tapped.
    if (!expanded && !content.isEmpty()) {
        auto* hint = new TapArea(card);
        hint->setObjectName(QStringLiteral("noticeHint"));
        hint->onTap = [this, index] { _controller->toggleExpanded(index); };
        auto* hintRow = new QHBoxLayout(hint);
        hintRow->setContentsMargins(ui::spacing::page, ui::spacing::sm, ui::spacing::page, ui::spacing::sm);
        const QColor muted = theme.color(ui::ColorRole::onSurfaceVariant);
        hintRow->addWidget(iconLabel(QStringLiteral("info"), muted, 16));
        hintRow->addWidget(styledLabel(l.clickToViewDetails(), ui::TextRole::bodySmall, muted), 1);
        column->addWidget(hint);
    }
    if (expanded) {
        // Rich views exist only for expanded cards and are built anew on each render, so a
        // collapsed card costs none.
        auto* view = new richtext::RichHtmlView(*_images, _env.userAgent, card);
        _expandedContent.append(view);
        fitToContent(view);
        view->setContent(NoticeController::contentHtml(content));
        view->setContentsMargins(ui::spacing::page, ui::spacing::sm, ui::spacing::page, ui::spacing::page);
        connect(view, &richtext::RichHtmlView::linkTapped, this, [this](const QUrl& url) {
            // Relative links such as "/help" have no scheme and are dropped here; the others go to
            // the link gate, limited to web schemes.
            if (!url.isEmpty() && !url.scheme().isEmpty()) {
                richtext::openExternalLink(url, richtext::LinkSchemes::web, _env.openUrl);
            }
        });
        column->addWidget(view);
    }
    return card;
}

} // namespace korvel::support
