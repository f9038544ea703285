/*
 * Draws the list of knowledge articles by category and the page of a single article, each as a
 * view over its own controller. Each page connects changed() to render(), which picks the loading,
 * error, empty or content state and builds new widgets from the controller's data when there is
 * content. Tapping a row runs navigateToDetail(), which opens a bare article page in a sheet whose
 * scaffold has its own title and refresh button. Theme colours are written into the widgets as
 * they are built, so a palette change renders again from the data already loaded.
 */
#include "pages/support/knowledge_pages.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/sheets.h"
#include "panel/api_service.h"
#include "pages/support/support_texts.h"
#include "pages/support/support_views.h"
#include "richtext/image_cache.h"
#include "richtext/rich_html_view.h"
#include "ui/accent.h"
#include "ui/button.h"
#include "ui/spacing.h"
#include "util/detached.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/pull_to_refresh.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::support {
namespace {

// A row that acts as a button. The tap fires on release, and only while the pointer is still
// inside the row, so pressing and then dragging off it cancels the tap.
class TapRow : public QFrame {
public:
    std::function<void()> onTap;
    explicit TapRow(QWidget* parent = nullptr) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }
};

// The page is the context object of the connection, so the callback, which captures the page,
// cannot run once the page is destroyed.
QAbstractButton* refreshButton(QWidget* page, std::function<void()> refresh)
{
    const ui::Theme& theme = ui::Theme::of(page);
    auto* button = widgets::appBarIconButton(QStringLiteral("refresh"), theme.color(ui::ColorRole::onSurface),
                                             QStringLiteral("refresh"));
    button->setToolTip(l10n::currentAppLocalizations().refresh());
    QObject::connect(button, &QAbstractButton::clicked, page, [refresh = std::move(refresh)] { refresh(); });
    return button;
}

// Swaps the one widget shown in a layout and keeps the caller's pointer in step, as shown is a
// reference to that pointer.
void replaceBody(QVBoxLayout* layout, QWidget*& shown, QWidget* body)
{
    if (shown) {
        layout->removeWidget(shown);
        // The old body lives until control is back in the event loop, so a handler still running
        // inside it can finish. It stays a child of the same parent after leaving the layout, so
        // it is also freed if that parent is destroyed first.
        shown->deleteLater();
    }
    shown = body;
    layout->addWidget(body);
}

} // namespace

// ---- the centre -------------------------------------------------------------------------------------------------

KnowledgeCenterPage::KnowledgeCenterPage(SupportEnv env, bool bare, QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _controller(new KnowledgeListController(*_env.api, _env.localeSetting, this))
{
    _body = new widgets::LoadStateView(_controller, [this] { detached(_controller->refresh(), _controller); });
    _body->setObjectName(QStringLiteral("knowledgeBody"));
    // Sets only what the empty state looks like; render() decides when it is shown.
    renderEmpty();
    const RowColumn rowsView =
        rowColumn(QMargins(ui::spacing::page, ui::spacing::sm, ui::spacing::page, ui::spacing::page), ui::spacing::md);
    _rows = rowsView.rows;
    // The pull gets the task itself, while the button below detaches one; both end in the same
    // refresh().
    widgets::PullToRefresh::attach(rowsView.scroll, [this] { return _controller->refresh(); });
    _body->setContent(rowsView.scroll);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (bare) {
        column->addWidget(_body);
    } else {
        _refresh = refreshButton(this, [this] { detached(_controller->refresh(), _controller); });
        widgets::CommonScaffoldProps props;
        props.body = _body;
        props.title = l10n::currentAppLocalizations().knowledgeCenter();
        props.actions = {_refresh};
        column->addWidget(new widgets::CommonScaffold(std::move(props), this));
    }
    // Connected before the first refresh, because refresh() emits changed() before it waits for
    // the panel. The render() call in between draws the loading state, since the controller starts
    // with its loading flag set.
    connect(_controller, &KnowledgeListController::changed, this, &KnowledgeCenterPage::render);
    render();
    detached(_controller->refresh(), _controller);
}

QWidget* KnowledgeCenterPage::rowOf(qint64 id) const
{
    // render() leaves the old rows in place while loading or after an error, so the map alone does
    // not tell whether a row is visible; the state does.
    return _body->state() == widgets::LoadState::content ? _articleRows.value(id) : nullptr;
}

void KnowledgeCenterPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The sections carry their colours in style sheets and labels set at build time. Nothing is
    // fetched again here.
    if (event->type() == QEvent::PaletteChange) {
        renderEmpty();
        render();
    }
}

void KnowledgeCenterPage::renderEmpty()
{
    _body->setEmpty(QStringLiteral("article"), l10n::currentAppLocalizations().noKnowledge());
}

// The order of the checks matters: loading hides whatever was there before, and an error hides a
// list kept from an earlier load. Only the content path reaches the rebuild at the end; the others
// return with the old rows untouched.
void KnowledgeCenterPage::render()
{
    const KnowledgeListController& c = *_controller;
    if (_refresh) {
        _refresh->setEnabled(!c.isLoading());
    }
    if (c.isLoading()) {
        _body->setState(widgets::LoadState::loading);
        return;
    }
    if (c.error()) {
        _body->showError(*c.error());
        return;
    }
    if (!c.hasCategories()) {
        _body->setState(widgets::LoadState::empty);
        return;
    }
    // Rows, row map and headers are cleared together, since buildSection() fills the last two
    // again. The headers hold plain pointers, which must not outlive their widgets, and the map
    // keeps the first row it gets for an article, so an old entry would block the new one.
    clearRows(_rows);
    _articleRows.clear();
    _sectionHeaders.clear();
    for (const auto& [category, items] : c.knowledgeList()->categories) {
        // Inserting before the layout's last item keeps that item at the end and the sections in
        // the order of the categories.
        _rows->insertWidget(_rows->count() - 1, buildSection(category, items));
    }
    _body->setState(widgets::LoadState::content);
}

// Besides returning the section, this appends to _sectionHeaders and adds to _articleRows, so it
// must run only after render() has cleared both.
QWidget* KnowledgeCenterPage::buildSection(const QString& category, const QList<KnowledgeItem>& items)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* section = new QFrame;
    section->setObjectName(QStringLiteral("section"));
    section->setStyleSheet(
        QStringLiteral("QFrame#section { background: %1; border-radius: 12px; border: 1px solid %2; }")
            .arg(cssColor(theme.color(ui::ColorRole::surfaceContainerLow)),
                 cssColor(theme.color(ui::ColorRole::outlineVariant))));
    auto* column = new QVBoxLayout(section);
    // The margin of 1 leaves the section's border visible around the header. The header's corner
    // radius of 11 is the section's 12 less that 1 pixel, so the two curves run parallel.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    const ui::AccentRoles accent = ui::accentRoles(theme);
    auto* header = new QFrame(section);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#sectionHeader { background: %1; border-top-left-radius: 11px; "
                                         "border-top-right-radius: 11px; }")
                              .arg(cssColor(theme.color(accent.container))));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 12, 10);
    const QColor onHeader = theme.color(accent.onContainer);
    headerRow->addWidget(iconLabel(QStringLiteral("folder"), onHeader, 20));
    QLabel* name = styledLabel(category, ui::TextRole::titleSmall, onHeader);
    // With the horizontal policy Ignored, a long category name does not force the section wider;
    // the label just gets the space left beside the icon and the count.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(name, 1);
    _sectionHeaders.append(SectionHeader{header, name});
    headerRow->addWidget(tintedChip(QString::number(items.size()), theme.color(ui::ColorRole::primary),
                                    theme.color(ui::ColorRole::onPrimary)));
    column->addWidget(header);

    // Read once, so that all the ages in a section are measured from the same moment.
    const QDateTime now = _env.clock->now();
    for (const KnowledgeItem& item : items) {
        // Each row is preceded by its line, so the first line also parts the header from the first
        // article and none follows the last.
        auto* separator = new QFrame(section);
        separator->setFixedHeight(1);
        separator->setStyleSheet(
            QStringLiteral("background: %1;").arg(cssColor(theme.color(ui::ColorRole::outlineVariant))));
        column->addWidget(separator);
        auto* row = new TapRow(section);
        row->setObjectName(QStringLiteral("article-%1").arg(item.id));
        // The first row of an article listed twice is the one to find.
        if (!_articleRows.contains(item.id)) {
            _articleRows.insert(item.id, row);
        }
        // The item is captured by copy: a reload replaces the controller's list, while this row
        // can still be alive and receive a tap.
        row->onTap = [this, item] { detached(navigateToDetail(item), this); };
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 10, 8, 10);
        rowLayout->addWidget(iconLabel(QStringLiteral("description"), theme.color(ui::ColorRole::primary), 20));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = styledLabel(item.title, ui::TextRole::bodyLarge, theme.color(ui::ColorRole::onSurface));
        title->setWordWrap(true);
        texts->addWidget(title);
        // An article without an update time gets no time line at all, and its title stands alone.
        if (item.updatedAt) {
            auto* timeRow = new QHBoxLayout;
            const QColor muted = theme.color(ui::ColorRole::onSurfaceVariant);
            timeRow->addWidget(iconLabel(QStringLiteral("schedule"), muted, 14));
            QLabel* time = styledLabel(knowledgeRelativeTime(*item.updatedAt, now), ui::TextRole::labelSmall, muted);
            time->setObjectName(QStringLiteral("relativeTime"));
            timeRow->addWidget(time, 1);
            texts->addLayout(timeRow);
        }
        rowLayout->addLayout(texts, 1);
        rowLayout->addWidget(
            iconLabel(QStringLiteral("chevron_right"), theme.color(ui::ColorRole::onSurfaceVariant), 20));
        column->addWidget(row);
    }
    return section;
}

// The item is taken by value because the coroutine is suspended for as long as it awaits the
// sheet, by when the row or list it came from may be gone.
QCoro::Task<> KnowledgeCenterPage::navigateToDetail(KnowledgeItem item)
{
    SupportEnv env = _env;
    // The builder captures copies of the environment and the item rather than this page, so the
    // sheet's content does not depend on the page that opened it. The article page is made bare,
    // since the scaffold around it carries the title and the refresh button. That title comes from
    // the list entry and is there before the article has loaded.
    navigation::SheetBuilder builder = [env, item](QWidget* parent, navigation::SheetType) -> QWidget* {
        auto* holder = new QWidget(parent);
        auto* page = new KnowledgeDetailPage(item.id, env, true);
        const ui::Theme& theme = ui::Theme::of(parent);
        auto* refresh = widgets::appBarIconButton(QStringLiteral("refresh"), theme.color(ui::ColorRole::onSurface),
                                                  QStringLiteral("refresh"));
        refresh->setToolTip(l10n::currentAppLocalizations().refresh());
        // Guarded pointers, because the handler below must not touch the article page or the
        // button after either has been deleted.
        const QPointer<KnowledgeDetailPage> target(page);
        const QPointer<QAbstractButton> button(refresh);
        QObject::connect(refresh, &QAbstractButton::clicked, holder, [target, button] {
            if (!target || !button) {
                return;
            }
            button->setEnabled(false);
            auto* controller = &target->controller();
            // A refresh normally emits changed() twice. The first comes with isLoading() true and
            // leaves the button disabled; the second, after success or failure, enables it again.
            // The connection has to exist before refresh() starts, and it ends with the button.
            QObject::connect(controller, &KnowledgeDetailController::changed, button, [controller, button] {
                if (!controller->isLoading()) {
                    button->setEnabled(true);
                }
            });
            detached(controller->refresh(), controller);
        });
        widgets::CommonScaffoldProps props;
        props.body = page;
        props.title = item.title;
        props.actions = {refresh};
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new widgets::CommonScaffold(std::move(props), holder));
        return holder;
    };
    navigation::ExtendProps props;
    props.maxWidth = kArticleWidth;
    co_await navigation::showExtend(this, builder, props);
}

// ---- one article ------------------------------------------------------------------------------------------------

KnowledgeDetailPage::KnowledgeDetailPage(qint64 id, SupportEnv env, bool bare, QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _images(std::make_unique<richtext::ImageCache>(_env.api->http())),
      _controller(new KnowledgeDetailController(id, *_env.api, _env.localeSetting, this))
{
    _body = new widgets::LoadStateView(_controller, [this] { detached(_controller->refresh(), _controller); });
    _body->setObjectName(QStringLiteral("articleBodyHolder"));
    renderEmpty();
    _article = new QWidget;
    _articleLayout = new QVBoxLayout(_article);
    _articleLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = wrapInScroll(_article);
    widgets::PullToRefresh::attach(scroll, [this] { return _controller->refresh(); });
    _body->setContent(scroll);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (bare) {
        column->addWidget(_body);
    } else {
        _refresh = refreshButton(this, [this] { detached(_controller->refresh(), _controller); });
        widgets::CommonScaffoldProps props;
        props.body = _body;
        props.title = l10n::currentAppLocalizations().knowledgeDetail();
        props.actions = {_refresh};
        _frame = new widgets::CommonScaffold(std::move(props), this);
        column->addWidget(_frame);
    }
    connect(_controller, &KnowledgeDetailController::changed, this, &KnowledgeDetailPage::render);
    render();
    detached(_controller->refresh(), _controller);
}

// Member objects are destroyed before the QWidget base deletes the child widgets. Left to that
// order, the image cache would go while the body view still refers to it. With an own frame, _body
// sits inside the frame and goes with it; a bare page has no frame and deletes _body directly.
KnowledgeDetailPage::~KnowledgeDetailPage()
{
    // The body view draws from the cache: it goes first.
    if (_frame) {
        delete _frame;
    } else {
        delete _body;
    }
}

void KnowledgeDetailPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        renderEmpty();
        render();
    }
}

void KnowledgeDetailPage::renderEmpty()
{
    _body->setEmpty(QStringLiteral("article"), l10n::currentAppLocalizations().noKnowledge());
}

void KnowledgeDetailPage::render()
{
    const auto& l = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    const KnowledgeDetailController& c = *_controller;
    if (_refresh) {
        _refresh->setEnabled(!c.isLoading());
    }
    // _frame is null on a bare page, and the cast of null gives null, so the title is left to the
    // host there. With an own frame the general title stands until an article is loaded, and a
    // reload keeps the article's title meanwhile.
    if (auto* scaffold = qobject_cast<widgets::CommonScaffold*>(_frame)) {
        scaffold->setTitle(c.detail() ? c.detail()->title : l.knowledgeDetail());
    }
    // Cleared on every render, so bodyView() is null unless this pass builds an article. The
    // previous view is either hidden behind another state or about to be deleted by replaceBody().
    _bodyView = nullptr;
    if (c.isLoading()) {
        _body->setState(widgets::LoadState::loading);
    } else if (c.error()) {
        _body->showError(*c.error());
    } else if (!c.detail()) {
        _body->setState(widgets::LoadState::empty);
    } else {
        // This refers into the controller's data and is used only while the widgets are being
        // built; a refresh may replace it later.
        const KnowledgeDetail& article = *c.detail();
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(ui::spacing::page, ui::spacing::page, ui::spacing::page, ui::spacing::page);
        column->setSpacing(8);
        QLabel* title = styledLabel(article.title, ui::TextRole::headlineSmall, theme.color(ui::ColorRole::onSurface));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setWordWrap(true);
        column->addWidget(title);
        auto* meta = new QHBoxLayout;
        meta->addWidget(tintedChip(article.category, theme.color(ui::ColorRole::secondaryContainer),
                                   theme.color(ui::ColorRole::onSecondaryContainer)));
        if (article.updatedAt) {
            const QColor muted = theme.color(ui::ColorRole::onSurfaceVariant);
            meta->addSpacing(8);
            meta->addWidget(iconLabel(QStringLiteral("schedule"), muted, 14));
            QLabel* time = styledLabel(formatPanelTime(*article.updatedAt), ui::TextRole::labelMedium, muted);
            time->setObjectName(QStringLiteral("updateTime"));
            meta->addWidget(time);
        }
        meta->addStretch();
        column->addLayout(meta);
        _bodyView = new richtext::RichHtmlView(*_images, _env.userAgent, inner);
        _bodyView->setObjectName(QStringLiteral("articleBody"));
        // The view is fitted to its content because it stands in a column with the title, inside
        // the page's own scroll area.
        fitToContent(_bodyView);
        _bodyView->setPageTitle(article.title);
        _bodyView->setContent(article.body);
        // Taps do not reach the opener directly: handleLinkTap() first drops links without a
        // scheme and leaves the rest to the link gate.
        connect(_bodyView, &richtext::RichHtmlView::linkTapped, this,
                [this](const QUrl& url) { KnowledgeDetailController::handleLinkTap(url, _env.openUrl); });
        column->addWidget(_bodyView);
        column->addStretch();
        // The new article is complete before the old one is removed, and the state changes last.
        // Loading and error renders never get here, so they leave the earlier article in its
        // layout.
        replaceBody(_articleLayout, _shown, inner);
        _body->setState(widgets::LoadState::content);
    }
}

} // namespace korvel::support
