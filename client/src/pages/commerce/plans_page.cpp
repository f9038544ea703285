/*
 * Draws the plans tab and acts as the host of its PlansController. The controller's changed()
 * leads to render(), which shows the loading or error state or rebuilds one page of PlanCards for
 * each filter; the loading and refreshing signals only update widgets that already exist. A card's
 * buyRequested goes to the controller, whose answer comes back through openPlanDetail() or
 * showErrorSnackBar(). The chosen period lives only in the cards, so render() has to read it
 * before it throws them away. Filter button ids, stacked page indexes and positions in _cards all
 * equal the PlanFilter value and must stay in step.
 */
#include "pages/commerce/plans_page.h"
#include "pages/commerce/commerce_labels.h"

#include "app/application.h"
#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "pages/commerce/commerce_format.h"
#include "pages/commerce/commerce_routes.h"
#include "providers/panel_notifiers.h"
#include "richtext/link_gate.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/card.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/status_view.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

using l10n::texts;

// The breakpoint itself still belongs to the single column.
constexpr int kGridWidth = 600;
// Past the breakpoint, cards flow into as many columns as leave each this wide at least (two at the least).
constexpr int kCardMinWidth = 300;
constexpr int kCardGap = 12;
constexpr int kGridSide = 16;
constexpr int kChipGap = 8;

// The plan's stock as a small pill: sold out only at exactly 0; a negative limit means none is kept.
QWidget* stockBadge(std::optional<qint64> capacity, QWidget* parent, QLabel*& stock)
{
    const ui::Theme& theme = ui::Theme::of(parent);
    const bool soldOut = capacity == 0;
    QColor ground = soldOut ? theme.errorContainer() : successGround(theme);
    if (soldOut) {
        ground.setAlphaF(0.55);
    }
    const QColor ink = soldOut ? theme.onErrorContainer() : successInk(theme);
    // A limit of 0 reads as sold out and 5 as five remaining; -1 and an absent limit both read as
    // plainly available, since an empty optional does not equal 0.
    const QString text = soldOut                      ? texts().planSoldOut()
                         : capacity && *capacity >= 1 ? texts().planStockRemaining(*capacity)
                                                      : texts().planStockAvailable();
    auto* badge = new QFrame(parent);
    badge->setObjectName(QStringLiteral("stockBadge"));
    // The object name keeps the rule off the labels inside, which are QFrames too. HexArgb carries
    // the alpha set above, which the default colour name would drop.
    badge->setStyleSheet(
        QStringLiteral("QFrame#stockBadge { background: %1; border-radius: 10px; }").arg(ground.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    row->addWidget(iconLabel(QStringLiteral("inventory_2"), ink, 14, badge));
    QLabel* label = textLabel(text, badge, ui::TextRole::labelMedium, ink, true, false);
    label->setObjectName(QStringLiteral("stock"));
    row->addWidget(label);
    stock = label;
    keepLabelColours(badge);
    return badge;
}

// One billing period: its label centred on one line; chosen, a primary border and text on a faint primary ground
// with a check badge at the top-right corner.
class PeriodChip : public QAbstractButton {
public:
    PeriodChip(const QString& label, QWidget* parent) : QAbstractButton(parent)
    {
        setText(label);
        // A click on the chosen chip unticks it first; the clicked() handler then runs
        // PlanCard::render(), which ticks it again. Without that step a card could show no chosen
        // period.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(label);
        setAccessibleName(label);
    }

    // PeriodChipGrid uses only the height of this; the chip's width comes from the row.
    QSize sizeHint() const override { return {72, 36}; }

    // The width that shows the whole label in the chosen chip's heavier weight, clear of its badge.
    int labelWidth() const { return QFontMetrics(labelFont(true)).horizontalAdvance(text()) + kTextInset + kBadgeRoom; }
    // Where the label starts and may run to: centred, moved left where the chosen chip's badge would cover its end.
    QRect labelRect() const
    {
        const bool selected = isChecked();
        const QFontMetrics metrics(labelFont(selected));
        const int right = width() - (selected ? kBadgeRoom : kTextInset);
        const int room = std::max(0, right - kTextInset);
        const int shown = std::min(metrics.horizontalAdvance(text()), room);
        // At 70 wide with a 40 wide label, an unchosen chip starts its label at (70 - 40) / 2 =
        // 15. Chosen, the label must end by 70 - 18 = 52, so it starts at 12 instead. It never
        // starts left of the inset; a label too long for the room is elided when painted.
        const int left = std::max(kTextInset, std::min((width() - shown) / 2, right - shown));
        return {left, 0, right - left, height()};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        const ui::Theme& theme = ui::Theme::of(this);
        const bool selected = isChecked();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const widgets::SelectionLook look = widgets::selectionLook(theme, selected);
        // Pulled in by one pixel on each side so that the border's outer half is not cut off at
        // the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(look.border, look.borderWidth));
        painter.setBrush(look.fill);
        painter.drawRoundedRect(box, 10, 10);
        const QFont font = labelFont(selected);
        painter.setFont(font);
        painter.setPen(selected ? look.text : theme.onSurfaceVariant());
        const QRect textArea = labelRect();
        // Left aligned because labelRect() has already done the centring.
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, textArea.width()));
        if (selected) {
            painter.drawPixmap(
                width() - kBadge - kBadgeMargin, kBadgeMargin,
                assets::iconPixmap(QStringLiteral("check_circle"), theme.primary(), kBadge, devicePixelRatioF()));
        }
    }

private:
    static constexpr int kTextInset = 8;
    static constexpr int kBadge = 14;
    static constexpr int kBadgeMargin = 2;
    // The label stops a small gap short of the badge.
    static constexpr int kBadgeRoom = kBadge + kBadgeMargin + 2;

    // The weight depends on the state, so measuring and painting must pass the same flag or the
    // label would be elided at the wrong place.
    QFont labelFont(bool selected) const
    {
        QFont font = ui::Theme::of(this).font(ui::TextRole::labelLarge);
        font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        return font;
    }
};

// The period chips in rows of four (three below 280 wide), each a quarter (a third) of the row, wrapping with
// kChipGap between them; fewer to a row where a label would not show whole.
class PeriodChipGrid : public QWidget {
public:
    explicit PeriodChipGrid(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes the surrounding layout ask heightForWidth(), since the number of rows depends on
        // the width given.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setObjectName(QStringLiteral("periodChips"));
    }

    void add(PeriodChip* chip)
    {
        chip->setParent(this);
        _chips.append(chip);
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rounds up: 7 chips in 4 columns make (7 + 3) / 4 = 2 rows, which at 36 high take 2 * 36
        // + 8 = 80. Without chips the division gives 0 rows and the height is 0.
        const int rows = (int(_chips.size()) + columns(width) - 1) / columns(width);
        return rows == 0 ? 0 : rows * chipHeight() + (rows - 1) * kChipGap;
    }
    QSize sizeHint() const override { return {kFourColumnsWidth, heightForWidth(kFourColumnsWidth)}; }
    // A minimum width of 0 lets the card shrink freely; the height follows the current width.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int count = columns(width());
        // At 296 wide with 4 columns each chip gets (296 - 24) / 4 = 68. The sixth chip (i = 5)
        // then lands in column 1 of row 1, at x = 76 and, with a height of 36, y = 44.
        const int chipWidth = std::max(0, (width() - (count - 1) * kChipGap) / count);
        const int height = chipHeight();
        for (int i = 0; i < _chips.size(); ++i) {
            _chips[i]->setGeometry((i % count) * (chipWidth + kChipGap), (i / count) * (height + kChipGap), chipWidth,
                                   height);
        }
    }

private:
    static constexpr int kFourColumnsWidth = 280;

    int columns(int width) const
    {
        int widest = 0;
        for (const PeriodChip* chip : _chips) {
            widest = std::max(widest, chip->labelWidth());
        }
        int count = width >= kFourColumnsWidth ? 4 : 3;
        // With a widest label of 70 in a width of 280, four columns leave only 64 each, so three
        // are used with 88 each. The count stops at 1 even if the label still does not fit; the
        // chip then elides it.
        while (count > 1 && (width - (count - 1) * kChipGap) / count < widest) {
            --count;
        }
        return count;
    }
    int chipHeight() const
    {
        int height = 0;
        for (const PeriodChip* chip : _chips) {
            height = std::max(height, chip->sizeHint().height());
        }
        return height;
    }

    QList<PeriodChip*> _chips;
};

// One feature of a plan: a check mark in the primary colour, then the text, which wraps beside the mark.
QWidget* featureLine(const QString& text, QWidget* parent, QList<PlanCard::Feature>& features)
{
    const ui::Theme& theme = ui::Theme::of(parent);
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("featureLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel* mark = iconLabel(QStringLiteral("check"), theme.primary(), 18, line);
    mark->setObjectName(QStringLiteral("featureCheck"));
    // Level with the text's first line, however many lines it wraps onto; no stretch beside it, which would let
    // the line grow in a tall card.
    const int drop = std::max(0, (int(std::lround(theme.lineHeight(ui::TextRole::bodyMedium))) - 18) / 2);
    // The icon sits at the bottom of a box made taller by the drop. For a line height of 24 the
    // drop is 3, so the box is 21 high and the mark starts 3 pixels lower.
    mark->setFixedSize(18, 18 + drop);
    mark->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    row->addWidget(mark, 0, Qt::AlignTop);
    QLabel* label = textLabel(text, line, ui::TextRole::bodyMedium, theme.onSurface());
    label->setObjectName(QStringLiteral("featureText"));
    row->addWidget(label, 1);
    // Plain pointers to labels that belong to the line widget; they are valid as long as the card
    // is.
    features.append(PlanCard::Feature{mark, label});
    return line;
}

} // namespace

PanelContentView::PanelContentView(const QString& html, QWidget* parent) : richtext::SealedTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Without scroll bars of its own, the view has to be as tall as its document; resizeEvent()
    // sees to that.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setHtml(html);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (!richtext::openExternalLink(url)) {
            CommonPrint::log(QStringLiteral("A plan description link that is no web address was not opened"));
        }
    });
}

QSize PanelContentView::sizeHint() const
{
    return {SealedTextBrowser::sizeHint().width(), static_cast<int>(document()->size().height()) + 4};
}

void PanelContentView::resizeEvent(QResizeEvent* event)
{
    SealedTextBrowser::resizeEvent(event);
    // The width has to be set before the size is read, because wrapping decides the height. Fixing
    // the height may cause another resize, but the width is then unchanged, so the same height
    // comes out and it settles.
    document()->setTextWidth(viewport()->width());
    setFixedHeight(static_cast<int>(document()->size().height()) + 4);
}

PlanCard::PlanCard(const Plan& plan, QList<PlanPriceOption> options, std::optional<ParsedContent> content,
                   QString symbol, QWidget* parent)
    : QFrame(parent), _plan(plan), _options(std::move(options)), _symbol(std::move(symbol))
{
    const ui::Theme& theme = ui::Theme::of(this);
    setObjectName(QStringLiteral("planCard"));
    setStyleSheet(QStringLiteral("QFrame#planCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                      .arg(theme.surfaceContainerLow().name(), theme.outlineVariant().name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(plan.name, this, ui::TextRole::titleLarge, theme.onSurface(), true), 1);
    header->addWidget(stockBadge(plan.capacityLimit, this, _stock), 0, Qt::AlignTop);
    column->addLayout(header);

    _price = textLabel({}, this, ui::TextRole::headlineSmall, theme.primary(), true);
    column->addWidget(_price);

    // A single option gets no chips; the price line with its suffix already tells the period.
    if (_options.size() > 1) {
        auto* chips = new PeriodChipGrid(this);
        for (int i = 0; i < _options.size(); ++i) {
            auto* chip = new PeriodChip(_options[i].label, chips);
            chip->setObjectName(QStringLiteral("periodChip"));
            // The index is captured by value and is valid for _options and _chips alike, as both
            // are filled in the same order.
            connect(chip, &QPushButton::clicked, this, [this, i] { selectOption(i); });
            _chips.append(chip);
            chips->add(chip);
        }
        column->addWidget(chips);
    }

    if (content) {
        if (const auto* html = std::get_if<HtmlContent>(&*content)) {
            if (!html->content.isEmpty()) {
                column->addWidget(new PanelContentView(html->content, this));
            }
        } else {
            const auto& features = std::get<FeatureContent>(*content);
            if (features.description) {
                column->addWidget(
                    textLabel(*features.description, this, ui::TextRole::bodySmall, theme.onSurfaceVariant(), true));
            }
            for (const Json& element : features.features) {
                // List elements that are not maps are skipped; a map without usable text still
                // gets its check mark.
                if (const std::optional<QString> line = featureLineText(element)) {
                    column->addWidget(featureLine(*line, this, _features));
                }
            }
        }
    }
    // Takes up the spare height when a taller neighbour stretches the card, which keeps the button
    // at the bottom.
    column->addStretch();

    _buy = new ui::Button(ui::ButtonKind::filled, QString(), this);
    _buy->setObjectName(QStringLiteral("buy"));
    _buy->setFixedHeight(42);
    connect(_buy, &QPushButton::clicked, this, [this] {
        // canBuy() also ensures that there is at least one option, which the clamp needs: with an
        // empty list its upper bound would lie below its lower one.
        if (canBuy() && !_loading) {
            const PlanPriceOption& o = _options.at(std::clamp(_selectedIndex, 0, int(_options.size()) - 1));
            emit buyRequested(_plan.id, o.periodType, o.months);
        }
    });
    column->addWidget(_buy);
    // Runs last, since it fills in the price label, the chips and the button created above.
    render();
}

// A missing limit is read as 1 and a negative one is not 0, so both can be bought; only an exact 0
// blocks, in agreement with the stock badge.
bool PlanCard::canBuy() const { return !_options.isEmpty() && _plan.capacityLimit.value_or(1) != 0; }

// The index is not checked here. Readers clamp it: index 3 on a card with two options shows and
// buys the second one.
void PlanCard::selectOption(int index)
{
    _selectedIndex = index;
    render();
}

void PlanCard::setLoading(bool loading)
{
    if (_loading != loading) {
        _loading = loading;
        render();
    }
}

// Brings price, chips and button in line with the selected index and the loading flag. Without
// options it shows the pending text in a muted colour, and canBuy() keeps the button disabled.
void PlanCard::render()
{
    if (_options.isEmpty()) {
        _price->setText(texts().pricePending());
        QPalette p = _price->palette();
        p.setColor(QPalette::WindowText, ui::Theme::of(this).onSurfaceVariant());
        _price->setPalette(p);
    } else {
        const int index = std::clamp(_selectedIndex, 0, int(_options.size()) - 1);
        const PlanPriceOption& o = _options.at(index);
        _price->setText(formatCents(_symbol, o.price) + o.suffix);
        for (int i = 0; i < _chips.size(); ++i) {
            // setChecked() emits toggled() but not clicked(), so this does not lead back into
            // selectOption().
            _chips[i]->setChecked(i == index);
        }
    }
    _buy->setEnabled(canBuy() && !_loading);
    ui::setButtonBusy(_buy, _loading, texts().buy(),
                      assets::icon(QStringLiteral("shopping_cart"), ui::Theme::of(this).onPrimary()));
}

PlansPage::PlansPage(const screen::ScreenContext& context, QWidget* parent) : QWidget(parent), _context(context)
{
    _controller = new PlansController(context.application->api(), *this, this);
    build();
}

// Leaves _context without a container or application: the currency symbol falls back to its
// default, and messages and details go through the snackBar and onOpenDetail hooks where these are
// set.
PlansPage::PlansPage(panel::ApiService& api, QWidget* parent) : QWidget(parent)
{
    _controller = new PlansController(api, *this, this);
    build();
}

// The fallback covers both a page without a container and a symbol that is still empty.
QString PlansPage::symbol() const
{
    QString s = _context.container ? _context.container->read(providers::currencySymbolProvider) : QString();
    return s.isEmpty() ? QStringLiteral("¥") : s;
}

// Creates the widgets first, then connects the controller, then renders and fetches. render() uses
// _body, _pages and _filterBar, so these must exist before the first signal can arrive.
void PlansPage::build()
{
    setObjectName(QStringLiteral("plansPage"));
    _body = new widgets::LoadStateView(this, [this] { detached(_controller->fetchPlans(), this); });

    auto* plans = new QWidget;
    auto* plansLayout = new QVBoxLayout(plans);
    plansLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget(plans);
    bar->setObjectName(QStringLiteral("filterBar"));
    _filterBar = bar;
    bar->setMaximumWidth(400);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 10, 16, 6);
    barLayout->setSpacing(kChipGap);
    _filters = new QButtonGroup(this);
    // The order must match PlanFilter, because the position becomes the button id and is cast back
    // to the enum: 0 all, 1 periodic, 2 one-time.
    const QStringList labels{texts().all(), texts().periodic(), texts().oneTimePrice()};
    for (int i = 0; i < labels.size(); ++i) {
        // Filter chips: the chosen one filled with its check mark, the others outlined. (Text buttons beside a tonal
        // one made the chosen filter read as the disabled one.)
        auto* tab = new ui::Chip(ui::ChipKind::filter, labels[i], bar);
        tab->setChecked(i == 0);
        _filters->addButton(tab, i);
        barLayout->addWidget(tab);
    }
    // idClicked fires for clicks only, so the setChecked() in switchFilter() does not call back
    // into it.
    connect(_filters, &QButtonGroup::idClicked, this, [this](int id) { switchFilter(static_cast<PlanFilter>(id)); });
    plansLayout->addWidget(bar, 0, Qt::AlignHCenter);
    _pages = new QStackedWidget(plans);
    plansLayout->addWidget(_pages, 1);
    _body->setContent(plans);

    auto* refresh = widgets::appBarIconButton(QStringLiteral("refresh"), ui::Theme::of(this).onSurface(),
                                              QStringLiteral("refresh"));
    refresh->setToolTip(texts().refresh());
    connect(refresh, &QAbstractButton::clicked, this, [this] { detached(_controller->handleRefresh(), this); });
    _refreshButton = refresh;
    _refreshIcon = refresh->icon();

    widgets::CommonScaffoldProps props;
    // The cards flow into as many columns as the window holds.
    props.maxContentWidth = std::nullopt;
    props.body = _body;
    props.title = texts().plans();
    props.actions = {refresh};
    auto* scaffold = new widgets::CommonScaffold(props, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // Connected before the first fetch, whose opening changed() would otherwise be missed.
    connect(_controller, &PlansController::changed, this, &PlansPage::render);
    connect(_controller, &PlansController::refreshingChanged, this,
            [this] { ui::setButtonBusy(_refreshButton, _controller->isRefreshing(), QString(), _refreshIcon); });
    connect(_controller, &PlansController::loadingPlanIdsChanged, this, [this] {
        // Goes through all the pages, since a plan can have a card on more than one of them. The
        // cards are updated in place and keep their chosen period.
        for (const QList<PlanCard*>& page : _cards) {
            for (PlanCard* card : page) {
                card->setLoading(_controller->loadingPlanIds().contains(card->planId()));
            }
        }
    });
    if (_context.container) {
        _context.container->changes(providers::currencySymbolProvider, this, [this](const QString&) { render(); });
    }
    // The cards take their colours when they are built: a theme switch builds them again.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] {
        _refreshIcon = assets::icon(QStringLiteral("refresh"), ui::Theme::of(this).onSurface());
        // While a refresh runs the button shows its busy look; the new icon is handed over by the
        // refreshingChanged handler when the refresh ends.
        if (!_controller->isRefreshing()) {
            _refreshButton->setIcon(_refreshIcon);
        }
        render();
    });
    render();
    detached(_controller->fetchPlans(), this);
}

// Returns a page without a parent, which the stack in render() takes over. Each call also appends
// one entry to _cards, so render() must call this in PlanFilter order.
QWidget* PlansPage::buildFilterPage(PlanFilter filter)
{
    const QList<Plan>& plans = _controller->plans(filter);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    QList<PlanCard*> cards;
    if (plans.isEmpty()) {
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* none = new widgets::StatusMessage(widgets::StatusTone::empty, QStringLiteral("search_off"),
                                                texts().noPlanUse(), content);
        none->setDetail(texts().switchCategory());
        column->addWidget(none);
    } else {
        auto* grid = new QGridLayout(content);
        grid->setContentsMargins(kGridSide, 8, kGridSide, 16);
        grid->setSpacing(kCardGap);
        const int columns = _columns;
        // Fewer plans than columns: the cards keep a column's width and sit centred, under the centred filters,
        // between two spacer columns that share what the missing cards would take.
        const int used = std::min(columns, static_cast<int>(plans.size()));
        // Column 0 is a spacer only when the plans do not fill one row; the cards then start at
        // column 1.
        const int first = used < columns ? 1 : 0;
        for (int col = 0; col < used; ++col) {
            grid->setColumnStretch(first + col, 2);
        }
        // Cards weigh 2 so that a missing card's share can be halved between the two sides. With 3
        // columns and 2 plans the weights are 1, 2, 2, 1, which leaves each card a third of the
        // width.
        if (first) {
            grid->setColumnStretch(0, columns - used);
            grid->setColumnStretch(used + 1, columns - used);
        }
        int i = 0;
        for (const Plan& plan : plans) {
            auto* card =
                new PlanCard(plan, _controller->options(plan.id), _controller->content(plan.id), symbol(), content);
            // A rebuild can happen while a detail call is running, so a new card has to pick up
            // the busy state.
            card->setLoading(_controller->loadingPlanIds().contains(plan.id));
            connect(card, &PlanCard::buyRequested, this,
                    [this](qint64 planId, const QString& periodType, qint64 months) {
                        detached(_controller->fetchAndShowPlanDetail(planId, periodType, months), this);
                    });
            // Each card fills its cell, so the cards of a row are as high as the highest and their buttons line
            // up at the bottom.
            grid->addWidget(card, i / columns, first + i % columns);
            cards.append(card);
            ++i;
        }
        // The empty row below the last one takes the spare height, so a few cards are not
        // stretched down the whole viewport.
        grid->setRowStretch(grid->rowCount(), 1);
    }
    // Appended for an empty category too; skipping it would shift the entries of the filters that
    // follow.
    _cards.append(cards);
    scroll->setWidget(content);
    // Calls fetchPlans() directly, so pulling does not set the app bar button's busy state.
    widgets::PullToRefresh::attach(scroll, [this] { return _controller->fetchPlans(); });
    return scroll;
}

// n cards have n - 1 gaps, so one gap is added before dividing by card plus gap. At 956 wide this
// gives (956 - 32 + 12) / 312 = 3 columns, at 955 only 2. Just past the breakpoint, at 601, the
// division gives 1 and is raised to 2.
int planColumns(int width)
{
    if (width <= kGridWidth) {
        return 1;
    }
    return std::max(2, (width - 2 * kGridSide + kCardGap) / (kCardMinWidth + kCardGap));
}

void PlansPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page outlives window resizes: crossing the breakpoint places the cards again.
    if (planColumns(width()) != _columns) {
        render();
    }
}

// Chooses between loading, error and content from the controller's state. The column count is
// stored before the early returns, so resizeEvent() compares against the current width in all
// three states.
void PlansPage::render()
{
    _columns = planColumns(width());
    if (_controller->isLoading()) {
        // A reload starts every card on its first period; the cards stay on screen until the answer replaces them.
        _reloaded = true;
        _body->setState(widgets::LoadState::loading);
        return;
    }
    // Only the card pointers are dropped here; the old pages stay in the stack until the next
    // render that reaches the content part deletes them.
    if (_controller->errorMessage()) {
        _cards.clear();
        _body->showError(*_controller->errorMessage());
        return;
    }
    // A redraw (a resize across the breakpoint, a theme or currency change) keeps each card's period.
    QList<QHash<qint64, int>> selected;
    // With _cards emptied, nothing is collected below, and each new card starts on its first
    // period.
    if (_reloaded) {
        _reloaded = false;
        _cards.clear();
    }
    // Selections are kept per page, so the same plan can have a different period chosen under each
    // filter.
    for (const QList<PlanCard*>& page : std::as_const(_cards)) {
        QHash<qint64, int>& chosen = selected.emplace_back();
        for (const PlanCard* card : page) {
            chosen.insert(card->planId(), card->selectedIndex());
        }
    }
    // Read before the pages are removed, since removing them changes the current index.
    const int current = _pages->currentIndex();
    while (_pages->count() > 0) {
        QWidget* page = _pages->widget(0);
        // removeWidget() only takes the page out of the stack. deleteLater() frees it with its
        // cards once control is back in the event loop, so a handler still running in one of its
        // widgets can finish.
        _pages->removeWidget(page);
        page->deleteLater();
    }
    _cards.clear();
    for (PlanFilter filter : {PlanFilter::all, PlanFilter::periodic, PlanFilter::onetime}) {
        _pages->addWidget(buildFilterPage(filter));
        const int page = static_cast<int>(filter);
        // Cards are matched by plan id, not by position. A page or plan without a remembered
        // choice yields 0, which a new card already has.
        for (PlanCard* card : _cards[page]) {
            if (const int index = page < selected.size() ? selected[page].value(card->planId()) : 0; index > 0) {
                card->selectOption(index);
            }
        }
    }
    // The index is -1 the first time, when the stack was still empty; that becomes the page with
    // all plans.
    _pages->setCurrentIndex(std::max(current, 0));
    // Without a plan in any category there is nothing to filter: the empty view alone, not under a chosen "All".
    _filterBar->setVisible(!_controller->plans(PlanFilter::all).isEmpty());
    _body->setState(widgets::LoadState::content);
}

// Sets both the chip and the page, so a call from code leaves the two in agreement just as a click
// does.
void PlansPage::switchFilter(PlanFilter filter)
{
    const int index = static_cast<int>(filter);
    if (_filters->button(index)) {
        _filters->button(index)->setChecked(true);
    }
    if (_pages->currentIndex() != index) {
        _pages->setCurrentIndex(index);
    }
}

// An empty stack reports -1, which is read as the "all" filter.
PlanFilter PlansPage::currentFilter() const { return static_cast<PlanFilter>(std::max(_pages->currentIndex(), 0)); }

// The list is empty before the first content and after an error. The pointers last only until the
// next render that rebuilds the pages.
QList<PlanCard*> PlansPage::cards(PlanFilter filter) const
{
    const int index = static_cast<int>(filter);
    return index < _cards.size() ? _cards[index] : QList<PlanCard*>{};
}

// A set hook takes precedence over the application's notifier; with neither, the message is
// dropped.
void PlansPage::showErrorSnackBar(const QString& text)
{
    if (snackBar) {
        snackBar(text);
    } else if (_context.application) {
        _context.application->globalState().showNotifier(text);
    }
}

// A set hook replaces the navigation entirely. Otherwise the route is pushed on the navigator
// found from this page, and without one nothing opens.
void PlansPage::openPlanDetail(const PlanDetail& plan, const QString& periodType, qint64 periodMonths)
{
    if (onOpenDetail) {
        onOpenDetail(plan, periodType, periodMonths);
        return;
    }
    navigation::Navigator* navigator = navigation::Navigator::of(this);
    if (!navigator) {
        return;
    }
    PlanDetailArgs args{plan, periodType, periodMonths};
    detached(navigator->pushNamed(routes::planDetail, QVariant::fromValue(args)), this);
}

QCoro::Task<> PlansPage::sessionExpired()
{
    if (!_context.container) {
        co_return;
    }
    // Held by value in the coroutine's frame, so the function object stays alive while the task it
    // returned is awaited.
    const providers::PanelCalls calls = _context.container->read(providers::panelCallsProvider);
    if (calls.navigateToLoginAfterSessionExpired) {
        co_await calls.navigateToLoginAfterSessionExpired();
    }
}

} // namespace korvel::commerce
