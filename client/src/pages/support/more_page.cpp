/*
 * Draws the More page: a scaffold with a refresh button around a body that render() builds anew
 * for each state of the controller. The content state stacks a carousel banner over groups of link
 * tiles, and a grid sets the number of tiles per row from its width. Tile taps go to the
 * controller, which opens the link, and its messages come back through the environment's snack
 * bar. The carousel's controller belongs to the page and not to the body, so it survives each
 * rebuild.
 */
#include "pages/support/more_page.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "panel/api_service.h"
#include "pages/support/support_views.h"
#include "richtext/image_cache.h"
#include "ui/button.h"
#include "ui/spacing.h"
#include "util/detached.h"
#include "widgets/carousel_banner.h"
#include "widgets/carousel_controller.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/status_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace korvel::support {
namespace {

// Sizes in pixels: the side of a tile's square picture, the space between neighbouring tiles, and
// the space between rows.
constexpr int kTileIcon = 58;
constexpr int kTileGap = 8;
constexpr int kRowGap = 4;

// A tile usable by mouse and keyboard. The mouse tap fires on release inside the tile, so dragging
// off it cancels; strong focus lets the tile be reached by Tab as well as by a click.
class Tile : public QFrame {
public:
    std::function<void()> onTap;
    explicit Tile(QWidget* parent = nullptr) : QFrame(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            && onTap) {
            onTap();
            // A key that opened the tile stops here. Other keys go to the base class, which
            // ignores them so that they travel on to the parent.
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

// Tiles in rows that wrap: the count per row follows the width, each tile as wide as its share.
class TileGrid : public QWidget {
public:
    explicit TileGrid(QWidget* parent = nullptr) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // The grid becomes the tile's parent and so its owner. No layout manages the tiles: arrange()
    // alone sets their positions, in the order they were added.
    void add(QWidget* tile)
    {
        tile->setParent(this);
        _tiles << tile;
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring uses the same arithmetic as placing, so the height the grid asks for is the height
    // its rows take at that width.
    int heightForWidth(int width) const override { return arrange(width, false); }
    // A nominal width of 300 gives 3 tiles per row, each (300 - 2 * 8) / 3 = 94 pixels wide.
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Walks the tiles row by row and returns the total height; with place it also moves them. At a
    // width of 640 there are 5 per row, each (640 - 4 * 8) / 5 = 121 wide, so they start at 0,
    // 129, 258, 387 and 516. The last ends at 637, and the 3 pixels lost in the division stay free
    // at the right.
    int arrange(int width, bool place) const
    {
        const int perRow = MoreController::tilesPerRow(width);
        // The lower bound of 1 keeps the width positive when the grid is narrower than its gaps,
        // as it can be before its first real layout.
        const int tileWidth = std::max(1, (width - (perRow - 1) * kTileGap) / perRow);
        int y = 0;
        int rowHeight = 0;
        for (int i = 0; i < _tiles.size(); ++i) {
            const int column = i % perRow;
            // At the start of each row but the first, the finished row's tallest tile and the gap
            // are added to y.
            if (column == 0 && i > 0) {
                y += rowHeight + kRowGap;
                rowHeight = 0;
            }
            // heightForWidth() gives -1 for a widget whose height does not depend on its width;
            // the size hint serves then. Each tile keeps its own height, so shorter ones align at
            // the top of the row.
            const int height = _tiles[i]->heightForWidth(tileWidth) > 0 ? _tiles[i]->heightForWidth(tileWidth)
                                                                        : _tiles[i]->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
            if (place) {
                _tiles[i]->setGeometry(column * (tileWidth + kTileGap), y, tileWidth, height);
            }
        }
        // The last row has not been added to y by a row break, so its height is added here.
        return _tiles.isEmpty() ? 0 : y + rowHeight;
    }
    QList<QWidget*> _tiles;
};

} // namespace

// Only the scaffold and an empty holder are built here; render() fills the holder. The signals are
// connected before load() starts, because load() emits changed() before its first wait.
MorePage::MorePage(SupportEnv env, QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _images(std::make_unique<richtext::ImageCache>(_env.api->http())),
      _controller(new MoreController(*_env.api, _env.currentConfig, _env.openUrl, *_env.clock, this)),
      _carousel(new widgets::CarouselController(*_env.clock, _env.openUrl, this))
{
    const auto& l = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    _content = new QWidget;
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* refresh = widgets::appBarIconButton(QStringLiteral("refresh"), theme.color(ui::ColorRole::onSurface),
                                              QStringLiteral("refresh"));
    refresh->setToolTip(l.refresh());
    connect(refresh, &QAbstractButton::clicked, this,
            [this] { detached(_controller->refreshWithDebounce(), _controller); });
    widgets::CommonScaffoldProps props;
    props.body = _content;
    props.title = l.more();
    props.actions = {refresh};
    _frame = new widgets::CommonScaffold(std::move(props), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_frame);

    connect(_controller, &MoreController::changed, this, &MorePage::render);
    connect(_controller, &MoreController::snackBar, this, [this](const QString& text) {
        // The environment may come without a snack bar function, and calling an empty
        // std::function would throw.
        if (_env.snackBar) {
            _env.snackBar(text, false);
        }
    });
    // A banner whose link cannot be opened says so on the error colour.
    connect(_carousel, &widgets::CarouselController::linkFailed, this, [this](const QString& text) {
        if (_env.snackBar) {
            _env.snackBar(text, true);
        }
    });
    render();
    // Calls load() directly, so the first load does not count for the debounce and a press on
    // refresh right after opening is accepted.
    detached(_controller->load(), _controller);
}

// The image cache is held by a member, and members are destroyed before the QWidget base deletes
// its children. Deleting the frame here takes the holder and the body in it along while the cache
// still exists.
MorePage::~MorePage()
{
    // The pictures draw from the cache: they go first.
    delete _frame;
}

widgets::CarouselBanner* MorePage::carousel() const { return _banner; }

QWidget* MorePage::tileOf(const QString& label) const { return _tiles.value(label); }

void MorePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The tiles and labels hold colours set when they were built, so a new palette needs a new
    // body. The controller's data is reused without a fetch.
    if (event->type() == QEvent::PaletteChange) {
        render();
    }
}

// Builds a complete body for the current state and swaps it in at the end. The banner pointer and
// the tile map describe the body on show, so they are cleared first and filled again only by the
// content state.
void MorePage::render()
{
    const auto& l = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    const MoreController& c = *_controller;
    _banner = nullptr;
    _tiles.clear();
    QWidget* body = nullptr;
    switch (c.body()) {
    case MoreController::Body::loading: {
        body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->addStretch();
        column->addWidget(smallSpinner(40), 0, Qt::AlignCenter);
        QLabel* text = styledLabel(l.loading(), ui::TextRole::bodyMedium, theme.color(ui::ColorRole::onSurfaceVariant));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch();
        break;
    }
    case MoreController::Body::error: {
        // The controller reports the error state only when it has an error text, so the
        // dereference holds. Trying again takes the same debounced path as the refresh button.
        body = widgets::failureMessage(*c.error(), _controller,
                                       [this] { detached(_controller->refreshWithDebounce(), _controller); });
        break;
    }
    case MoreController::Body::content: {
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(ui::spacing::page, ui::spacing::md, ui::spacing::page, ui::spacing::page);
        column->setSpacing(16);
        // Rendering also happens without new data, for example on a palette change. The comparison
        // keeps the carousel's controller from being given the same banners again.
        if (_carousel->banners() != c.carouselItems()) {
            _carousel->setBanners(c.carouselItems());
        }
        if (!c.carouselItems().isEmpty()) {
            auto* banner = new widgets::CarouselBanner(_carousel, *_images, _env.userAgent);
            banner->setObjectName(QStringLiteral("carousel"));
            _banner = banner;
            column->addWidget(banner);
        }
        if (c.moreLinkConfig()) {
            for (const MoreLinkGroup& group : c.moreLinkConfig()->linkGroups) {
                const QList<MoreLink> links = MoreController::visibleLinks(group);
                // A group with no listed link gets no heading either.
                if (!links.isEmpty()) {
                    column->addWidget(buildGroup(group, links));
                }
            }
        }
        // The hint appears only under a carousel: without link groups, body() reports content only
        // when there are carousel items.
        if (c.showsNoLinksHint()) {
            auto* hint = new QHBoxLayout;
            const QColor muted = theme.color(ui::ColorRole::onSurfaceVariant);
            hint->addStretch();
            hint->addWidget(iconLabel(QStringLiteral("info"), muted, 16));
            QLabel* text = styledLabel(l.noMoreLinksConfigured(), ui::TextRole::bodySmall, muted);
            text->setObjectName(QStringLiteral("noLinksHint"));
            hint->addWidget(text);
            hint->addStretch();
            column->addLayout(hint);
        }
        column->addStretch();
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(inner);
        // A pull calls load() without the debounce, so it is neither refused nor counted as the
        // last accepted press.
        widgets::PullToRefresh::attach(scroll, [this] { return _controller->load(); });
        body = scroll;
        break;
    }
    case MoreController::Body::empty: {
        auto* message = new widgets::StatusMessage(widgets::StatusTone::empty, QStringLiteral("apps"), l.noContent());
        message->setDetail(l.pleaseCheckConfiguration());
        body = message;
        break;
    }
    }
    body->setObjectName(QStringLiteral("moreBody"));
    // A retry press can get here while its button's click handler is still running, since
    // refreshWithDebounce() reaches the first changed() without waiting. Deleting the old body at
    // once would destroy that button under its own handler, so the deletion is left to the event
    // loop.
    if (_shown) {
        _contentLayout->removeWidget(_shown);
        _shown->deleteLater();
    }
    _shown = body;
    _contentLayout->addWidget(body);
}

// Takes the links already filtered by visibleLinks(), so the count beside the title matches the
// tiles below it.
QWidget* MorePage::buildGroup(const MoreLinkGroup& group, const QList<MoreLink>& links)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    QLabel* name = styledLabel(group.title, ui::TextRole::titleMedium, theme.color(ui::ColorRole::onSurface));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    heading->addWidget(name);
    heading->addWidget(tintedChip(QString::number(links.size()), theme.color(ui::ColorRole::secondaryContainer),
                                  theme.color(ui::ColorRole::onSecondaryContainer)));
    heading->addStretch();
    column->addLayout(heading);
    // Created without a parent; adding it to the column hands it to the section.
    auto* grid = new TileGrid;
    for (const MoreLink& link : links) {
        grid->add(buildTile(link));
    }
    column->addWidget(grid);
    return section;
}

// Makes the tile and also enters it in _tiles for tileOf(), so it relies on render() having
// cleared the map.
QWidget* MorePage::buildTile(const MoreLink& link)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* tile = new Tile;
    tile->setObjectName(QStringLiteral("tile:") + link.label);
    // The first of two links with one label is the one to find.
    if (!_tiles.contains(link.label)) {
        _tiles.insert(link.label, tile);
    }
    // The remote configuration's text: a tooltip would read it as rich text.
    tile->setToolTip(Qt::mightBeRichText(link.label) ? Qt::convertFromPlainText(link.label) : link.label);
    // Copied because link refers to a list local to render(), which is gone long before the tile
    // is tapped.
    const QString url = link.url;
    tile->onTap = [this, url] { _controller->openLink(url); };
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(2, 6, 2, 6);
    column->setSpacing(6);
    QWidget* picture = nullptr;
    const QColor onTile = theme.color(ui::ColorRole::onPrimaryContainer);
    // Without an icon address a link symbol on a gradient fills the square. Otherwise the image
    // widget gets the address and a plain symbol as its fallback. Both are fixed to the same size,
    // so the labels below line up across a row.
    if (link.iconUrl.isEmpty()) {
        auto* generic = iconLabel(QStringLiteral("link"), onTile, 28);
        generic->setFixedSize(kTileIcon, kTileIcon);
        generic->setAlignment(Qt::AlignCenter);
        generic->setStyleSheet(
            QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); "
                           "border-radius: 14px;")
                .arg(cssColor(theme.color(ui::ColorRole::primaryContainer)),
                     cssColor(theme.color(ui::ColorRole::tertiaryContainer))));
        picture = generic;
    } else {
        auto* fallback = iconLabel(QStringLiteral("link"), theme.color(ui::ColorRole::onSurfaceVariant), 28);
        fallback->setAlignment(Qt::AlignCenter);
        auto* image = new widgets::ImageCacheWidget(link.iconUrl, fallback, *_images);
        image->setFixedSize(kTileIcon, kTileIcon);
        picture = image;
    }
    column->addWidget(picture, 0, Qt::AlignHCenter);
    QLabel* label = styledLabel(link.label, ui::TextRole::labelMedium, theme.color(ui::ColorRole::onSurface));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    // Room for two lines: with a line spacing of 16 the limit is 34 pixels. A longer label is cut
    // off there, and its full text remains in the tooltip.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(label);
    return tile;
}

} // namespace korvel::support
