/*
 * Draws the plan detail page over a PlanDetailController and hands the user's actions to it.
 * build() creates the lasting widgets once and connects them; render() fills in what depends on
 * state and rebuilds the price cards and summary rows each time. Clicks start controller
 * coroutines, whose progress comes back through changed() and so through render(), which only
 * reads the controller. Theme, currency symbol and column count changes lead to render() as well.
 * The page is also the controller's host, showing its messages and opening the payment page unless
 * a callback set on the page takes over.
 */
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/page_snack_bar.h"
#include "pages/commerce/commerce_checkout.h"
#include "pages/commerce/commerce_labels.h"

#include "app/application.h"
#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "l10n/labelled.h"
#include "navigation/navigator.h"
#include "panel/api_service.h"
#include "pages/screen/readable_colour.h"
#include "panel/config_service.h"
#include "providers/panel_notifiers.h"
#include "ui/button.h"
#include "ui/progress.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "util/format.h"
#include "widgets/card.h"
#include "widgets/page_scaffold.h"
#include "widgets/pull_to_refresh.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QEvent>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

constexpr int kWideWidth = 600;

PlanDetailController::Services planDetailServicesOf(const screen::ScreenContext& context)
{
    // A context without an application or a container leaves the matching hooks unset, and the
    // controller then uses its defaults, such as ¥ for the currency symbol.
    PlanDetailController::Services s;
    if (context.application) {
        app::Application* application = context.application;
        s.api = &application->api();
        s.clock = &application->clock();
        // The configuration is read on each call rather than once here, so one that arrives after
        // the page has opened still counts.
        s.isTessiv = [application] {
            return panel::ConfigService::ossDeclaresTessiv(application->configService().currentConfig());
        };
        s.showRenewalNotice = [application] {
            const std::optional<RemoteConfig> config = application->configService().currentConfig();
            return config && config->renewalNoticeSwitch == 1;
        };
        s.signedIn = [application] { return application->api().getToken().has_value(); };
    }
    if (context.container) {
        state::Container* container = context.container;
        s.currencySymbol = [container] { return container->read(providers::currencySymbolProvider); };
        s.subscribeInfo = [container] { return container->read(providers::subscribeInfoProvider); };
        s.fetchSubscribeInfo = [container] {
            return container->notifier(providers::subscribeInfoStateProvider).fetchSubscribeInfo();
        };
        s.sessionExpired = [container] { return expireSession(container); };
    }
    return s;
}

// A ring inside a price card; clicks go to the card.
QWidget* smallRing(QWidget* parent, int size)
{
    auto* ring = new ui::CircularProgress(parent);
    ring->setFixedSize(size, size);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    return ring;
}

} // namespace

PlanDetailPage::PlanDetailPage(const screen::ScreenContext& context, const PlanDetailArgs& args, QWidget* parent)
    : QWidget(parent), _context(context)
{
    std::optional<qint64> months;
    // With neither a type nor a positive number of months, no length is passed on. A plain 0 would
    // count as a wanted length and match options whose months are 0, such as the one-time price.
    if (!args.periodType.isEmpty() || args.periodMonths > 0) {
        months = args.periodMonths;
    }
    PlanDetailController::Services services = planDetailServicesOf(context);
    // The message bar takes its clock from the services before the next line moves them into the
    // controller.
    _snack = new PageSnackBar(this, services.clock ? *services.clock : Clock::system());
    _controller = new PlanDetailController(args.plan, args.periodType, months, std::move(services), *this, this);
    build(args);
    if (context.container) {
        // The controller does not watch the container itself, so the page passes on subscription
        // changes. A new currency symbol needs only a redraw, because prices are formatted during
        // render().
        context.container->changes(providers::subscribeInfoProvider, this, [this](const std::optional<SubscribeInfo>&) {
            _controller->onSubscribeInfoChanged();
        });
        context.container->changes(providers::currencySymbolProvider, this, [this](const QString&) { render(); });
    }
    // The start comes after build(), so a changed() sent during it finds its widgets and
    // connections in place.
    detached(_controller->start(), this);
}

// Takes ready-made services and listens to no container, so changes of the subscription or the
// currency symbol do not reach this page by themselves.
PlanDetailPage::PlanDetailPage(const PlanDetailArgs& args, PlanDetailController::Services services, QWidget* parent)
    : QWidget(parent)
{
    std::optional<qint64> months;
    if (!args.periodType.isEmpty() || args.periodMonths > 0) {
        months = args.periodMonths;
    }
    _snack = new PageSnackBar(this, services.clock ? *services.clock : Clock::system());
    _controller = new PlanDetailController(args.plan, args.periodType, months, std::move(services), *this, this);
    build(args);
    detached(_controller->start(), this);
}

void PlanDetailPage::build(const PlanDetailArgs& args)
{
    setObjectName(QStringLiteral("planDetailPage"));
    const ui::Theme& theme = ui::Theme::of(this);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Pulling and the refresh button lead to the same refreshData(), which itself turns down a
    // second refresh while one is running.
    widgets::PullToRefresh::attach(scroll, [this] { return _controller->refreshData(); });
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    _scroll = scroll;
    _contentColumn = column;
    // Both filters serve the layout: the message bar's events decide the room left below the form,
    // and the content's width decides the direction of the coupon row.
    _snack->installEventFilter(this);
    content->installEventFilter(this);

    // The header: name, traffic and devices. The texts built here keep to the theme's roles through a theme
    // switch; what render() builds is built again on one.
    const auto themed = [](QLabel* label, ui::ColorRole role) {
        followThemeColour(label, role);
        return label;
    };
    column->addWidget(themed(textLabel(args.plan.planName, content, ui::TextRole::headlineSmall, QColor(), true),
                             ui::ColorRole::onSurface));
    // A Tessiv plan without tiers fails the first test, so the api is asked as well. The answer
    // affects how the traffic allowance is formatted.
    const bool tessiv =
        _controller->usesTessivOrderPre() || (_context.application && _context.application->api().isTessiv());
    const QString traffic = formatPlanTransferEnable(args.plan.transferEnable, tessiv, l10n::texts().unlimited());
    const QString devices =
        args.plan.deviceLimit ? QString::number(*args.plan.deviceLimit) : l10n::texts().subjectToPackageDescription();
    column->addWidget(themed(textLabel(l10n::labelled(l10n::texts().traffic(), traffic) + QStringLiteral("  |  ")
                                           + l10n::labelled(l10n::texts().device(), devices),
                                       content, ui::TextRole::bodyMedium, QColor()),
                             ui::ColorRole::onSurfaceVariant));

    column->addWidget(
        themed(textLabel(l10n::texts().selectPricePeriod(), content, ui::TextRole::titleMedium, QColor(), true),
               ui::ColorRole::onSurface));
    _gridHost = new QWidget(content);
    _grid = new QGridLayout(_gridHost);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(6);
    column->addWidget(_gridHost);

    _notice = themed(textLabel({}, content, ui::TextRole::bodySmall, QColor()), ui::ColorRole::onSurface);
    _notice->setContentsMargins(12, 10, 12, 10);
    column->addWidget(_notice);

    column->addWidget(themed(textLabel(l10n::texts().useCoupon(), content, ui::TextRole::titleMedium, QColor(), true),
                             ui::ColorRole::onSurface));
    // A plain QBoxLayout, because fitCouponRow() turns it between a row and a column.
    auto* couponRow = new QBoxLayout(QBoxLayout::LeftToRight);
    _couponRow = couponRow;
    _couponField = new ui::TextField(l10n::texts().couponCodeInput(), content);
    _coupon = _couponField->lineEdit();
    _coupon->setObjectName(QStringLiteral("coupon"));
    _check = new ui::Button(ui::ButtonKind::tonal, l10n::texts().check(), content);
    _check->setObjectName(QStringLiteral("check"));
    couponRow->addWidget(_couponField, 1, Qt::AlignTop);
    auto* checkColumn = new QVBoxLayout;
    // Level with the field's box, above its error line.
    checkColumn->setContentsMargins(0, 8, 0, 0);
    checkColumn->addWidget(_check, 0, Qt::AlignRight);
    checkColumn->setAlignment(Qt::AlignTop);
    couponRow->addLayout(checkColumn);
    column->addLayout(couponRow);
    _couponBox = themed(textLabel({}, content, ui::TextRole::bodyMedium, QColor()), ui::ColorRole::onSurface);
    // Its parts are escaped where it is filled in.
    _couponBox->setTextFormat(Qt::RichText);
    column->addWidget(_couponBox);

    _summary = new QFrame(content);
    _summary->setObjectName(QStringLiteral("summary"));
    _summaryLayout = new QVBoxLayout(_summary);
    _summaryLayout->setContentsMargins(16, 12, 16, 12);
    column->addWidget(_summary);
    column->addStretch();
    scroll->setWidget(readableColumn(content));
    bodyLayout->addWidget(scroll, 1);

    _buy = new ui::Button(ui::ButtonKind::filled, l10n::texts().buyNow(), body);
    _buy->setObjectName(QStringLiteral("buy"));
    _buy->setMinimumHeight(48);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 16);
    // The bar's own margins take 16 on each side. With 32 less in width, the button lines up with
    // the form, whose content has the same side margins.
    bar->addWidget(readableColumn(_buy, kReadableWidth - 32));
    bodyLayout->addLayout(bar);
    // On a wide window Buy now follows the summary instead of the window's bottom edge.
    widgets::hugContentWhenWide(scroll);
    bodyLayout->addStretch(0);

    auto* refresh = widgets::appBarIconButton(QStringLiteral("refresh"), theme.onSurface(), QStringLiteral("refresh"));
    refresh->setToolTip(l10n::texts().refresh());
    // The button and its icon are kept because render() passes both to setButtonBusy(), and a
    // theme switch replaces the icon.
    _refreshButton = refresh;
    _refreshIcon = refresh->icon();
    widgets::CommonScaffoldProps props;
    // Its column is the commerce pages' own, narrower than the scaffold's.
    props.maxContentWidth = kReadableWidth;
    props.body = body;
    props.title = l10n::texts().planDetail();
    props.actions = {refresh};
    _scaffold = new widgets::CommonScaffold(props, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);

    connect(refresh, &QAbstractButton::clicked, this, [this] { detached(_controller->refreshData(), this); });
    connect(_coupon, &QLineEdit::textChanged, this, [this](const QString& text) { _controller->setCouponInput(text); });
    connect(_coupon, &QLineEdit::returnPressed, this, [this] {
        // Enter in the field is not stopped by the disabled check button, so the same condition is
        // tested here.
        if (_controller->isCheckEnabled()) {
            detached(_controller->checkCoupon(), this);
        }
    });
    connect(_check, &QPushButton::clicked, this, [this] { detached(_controller->checkCoupon(), this); });
    connect(_buy, &QPushButton::clicked, this, [this] { detached(_controller->handleBuyNow(), this); });
    connect(_controller, &PlanDetailController::changed, this, &PlanDetailPage::render);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] {
        // The icon is drawn in a theme colour and has to be made again. During a refresh the
        // button shows its busy state, so it is not set directly then; render() passes the new
        // icon on.
        _refreshIcon = assets::icon(QStringLiteral("refresh"), ui::Theme::of(this).onSurface());
        if (!_controller->isRefreshing()) {
            _refreshButton->setIcon(_refreshIcon);
        }
        render();
    });
    // The first drawing happens before the controller has started: no option is selected yet, so
    // the summary is hidden and Buy now is off.
    render();
}

// The window's width counts, not the page's: 601 gives three columns, 600 still gives two.
int PlanDetailPage::gridColumns() const { return window()->width() > kWideWidth ? 3 : 2; }

void PlanDetailPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // render() rebuilds all the cards, so a resize triggers it only when the number of columns
    // changes; render() then stores the new number in _columns.
    if (gridColumns() != _columns) {
        render();
    }
}

QString PlanDetailPage::priceText(const PriceOption& option, bool resetLoading) const
{
    // Rich text for the struck-through price; every text in it escaped, the currency symbol being the panel's.
    const auto price = [this](std::optional<qint64> cents) { return _controller->formatPrice(cents).toHtmlEscaped(); };
    if (resetLoading) {
        return l10n::texts().verifying().toHtmlEscaped();
    }
    if (!option.price) {
        return price(std::nullopt);
    }
    const qint64 p = *option.price;
    const qint64 shown = _controller->appliedCoupon() ? _controller->discountedPrice(p, option) : p;
    // Where a coupon changes the price, it takes precedence over the tier's discount, and the
    // struck-through figure is the option's own price: 2700 reduced to 2500 shows 2500 with 2700
    // struck through, whatever the list price is.
    if (_controller->appliedCoupon() && shown != p) {
        return price(shown) + QStringLiteral("  <s>") + price(p) + QStringLiteral("</s>");
    }
    // Without a coupon's effect, the list price is struck through if it is the higher one, as with
    // 2700 against a list price of 3000.
    if (option.tierListPrice && p < *option.tierListPrice) {
        return price(p) + QStringLiteral("  <s>") + price(option.tierListPrice) + QStringLiteral("</s>");
    }
    return price(p);
}

QWidget* PlanDetailPage::priceCard(const PriceOption& option, bool selected)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* card = new QPushButton(_gridHost);
    card->setObjectName(QStringLiteral("price:") + option.type);
    // The selection shows in the card's own colours (a checked button would take the style's fill instead).
    const bool reset = option.type == u"reset_price";
    const bool resetLoading = reset && option.isLoading.value_or(false);
    // Chosen: the house selected state; the others keep their own grounds.
    const widgets::SelectionLook look = widgets::selectionLook(theme, selected);
    QColor fill = selected ? look.fill : theme.surfaceContainerHigh();
    // The reset package stands apart on a faint secondary ground until it is chosen; then it takes
    // the same fill as any other chosen card.
    if (reset && !selected) {
        fill = theme.secondaryContainer();
        fill.setAlphaF(0.3);
    }
    card->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2px solid %3; border-radius: 12px; }")
                            .arg(fill.name(QColor::HexArgb))
                            .arg(look.borderWidth)
                            .arg(look.border.name()));
    // One badge anywhere raises the minimum height of every card, from 75 to 88 in three columns
    // and from 70 to 82 in two, so cards with and without a badge stay the same size.
    const QList<PriceOption> all = _controller->priceOptions();
    const bool anyBadge = std::any_of(all.begin(), all.end(),
                                      [](const PriceOption& o) { return o.tierDiscountOffPercent.value_or(0) > 0; });
    const bool wide = gridColumns() == 3;
    card->setMinimumHeight(anyBadge ? (wide ? 88 : 82) : (wide ? 75 : 70));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    const QColor titleColor =
        selected ? screen::readableOn(theme.onSurface(), fill) : (reset ? theme.secondary() : theme.onSurface());
    QLabel* title = textLabel(option.period + (selected ? QStringLiteral("  ✓") : QString()), card,
                              ui::TextRole::titleSmall, titleColor, true);
    if (reset) {
        // The reset package's eligibility check turns a ring beside its title, else a refresh mark sits there.
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(4);
        titleRow->addWidget(title, 1);
        if (resetLoading) {
            titleRow->addWidget(smallRing(card, 24), 0, Qt::AlignVCenter);
        } else {
            titleRow->addWidget(iconLabel(QStringLiteral("refresh"), theme.secondary(), 16, card), 0, Qt::AlignVCenter);
        }
        column->addLayout(titleRow);
    } else {
        column->addWidget(title);
    }
    // The reset package gets no badge; an absent percent counts as 0 and gives none either.
    if (!reset && option.tierDiscountOffPercent.value_or(0) > 0) {
        QLabel* badge = textLabel(PlanDetailController::formatTierDiscountBadge(*option.tierDiscountOffPercent), card,
                                  ui::TextRole::labelSmall, theme.onError(), true);
        badge->setWordWrap(false);
        badge->setObjectName(QStringLiteral("saleBadge"));
        badge->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 1px 6px; }")
                .arg(theme.onError().name(), theme.error().name()));
        column->addWidget(badge, 0, Qt::AlignLeft);
    }
    if (reset) {
        column->addWidget(textLabel(resetLoading ? l10n::texts().checkingEligibility() : l10n::texts().resetTraffic(),
                                    card, ui::TextRole::labelSmall, theme.secondary()));
    }
    // The prices of a row stand on one line, at the cards' feet, whether or not a card has a badge above.
    column->addStretch(1);
    if (option.isPreLoading) {
        // The tier's preview is on its way: a ring in the price's place.
        column->addWidget(smallRing(card, 28), 0, Qt::AlignLeft);
    } else {
        // Chosen, the price keeps the primary ink, made to read on the chosen card's tint.
        QLabel* price = textLabel(priceText(option, resetLoading), card, ui::TextRole::labelLarge,
                                  selected ? screen::readableOn(theme.primary(), fill) : theme.primary(), true);
        price->setTextFormat(Qt::RichText);
        column->addWidget(price);
    }
    // The whole card is the button, so its labels let the mouse through; otherwise a press on a
    // text might not reach it.
    for (QLabel* label : card->findChildren<QLabel*>()) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    keepLabelColours(card);
    // selectOption() refuses the package in this state too; disabling the card makes that visible.
    card->setEnabled(!resetLoading);
    // The option is captured by value, because the list it comes from is local to render() and
    // gone by the time of the click.
    connect(card, &QPushButton::clicked, this, [this, option] { _controller->selectOption(option); });
    _cards.append(card);
    return card;
}

void PlanDetailPage::render()
{
    const PlanDetailController& c = *_controller;
    const ui::Theme& theme = ui::Theme::of(this);
    // takeAt() hands over the layout item but leaves its widget alive, so both have to be disposed
    // of. The card is deleted later rather than at once because its own click may have led here,
    // through selectOption() and changed().
    while (QLayoutItem* item = _grid->takeAt(0)) {
        if (item->widget()) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    _cards.clear();
    const int columns = gridColumns();
    _columns = columns;
    const QList<PriceOption> options = c.priceOptions();
    for (int i = 0; i < options.size(); ++i) {
        // The selected option is a copy whose price or loading state may lag behind the list, so
        // only the type is compared.
        const bool selected = c.selectedOption() && c.selectedOption()->type == options[i].type;
        // Cards fill the grid row by row: with three columns, the fifth option (i = 4) goes to row
        // 1, column 1.
        _grid->addWidget(priceCard(options[i], selected), i / columns, i % columns);
    }
    // A column left from a wider layout keeps no stretch: it would hold an empty third of the row.
    for (int col = 0; col < std::max(columns, _grid->columnCount()); ++col) {
        _grid->setColumnStretch(col, col < columns ? 1 : 0);
    }

    const QString notice = c.planNotice();
    _notice->setText(notice);
    _notice->setVisible(!notice.isEmpty());
    QColor tint = c.noticeIsReset() ? theme.secondary() : theme.primary();
    tint.setAlphaF(0.12);
    _notice->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 10px; }").arg(tint.name(QColor::HexArgb)));
    _summary->setStyleSheet(QStringLiteral("QFrame#summary { background: %1; border-radius: 12px; }")
                                .arg(theme.surfaceContainerLow().name()));

    _check->setEnabled(c.isCheckEnabled());
    ui::setButtonBusy(_check, c.isCouponChecking(), l10n::texts().check());
    // The code being checked, or the order being made, is the one in the field and the option chosen.
    _couponField->setEnabled(!c.isCouponChecking() && !c.isPurchasing());
    // priceCard() enables a card by its eligibility alone, so the lock during a purchase has to
    // follow once the cards are built.
    for (QWidget* card : std::as_const(_cards)) {
        if (c.isPurchasing()) {
            card->setEnabled(false);
        }
    }
    _couponField->setErrorText(c.couponError().value_or(QString()));
    if (c.appliedCoupon()) {
        PanelTexts texts;
        texts.currencySymbol = c.formatPrice(0).chopped(4);
        _couponBox->setText(QStringLiteral("<b>%1</b><br>%2: %3")
                                .arg(c.appliedCoupon()->couponName.toHtmlEscaped(),
                                     l10n::texts().sale().toHtmlEscaped(),
                                     c.appliedCoupon()->getDiscountDescription(texts).toHtmlEscaped()));
    }
    // Without an applied coupon the box is only hidden; the text from the last one stays in it
    // until another is applied.
    _couponBox->setVisible(c.appliedCoupon().has_value());

    // The summary rows are made anew as well, since their number and kinds change with the
    // selection, the coupon and the previews.
    while (QLayoutItem* item = _summaryLayout->takeAt(0)) {
        if (item->widget()) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    const QList<PlanDetailController::SummaryRow> rows = c.summaryRows();
    for (const PlanDetailController::SummaryRow& row : rows) {
        using Kind = PlanDetailController::SummaryKind;
        auto* line = new QWidget(_summary);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 2, 0, 2);
        // The title and the amount to pay share the larger text role; the rows between them use
        // the body role.
        const bool title = row.kind == Kind::title || row.kind == Kind::total;
        const ui::TextRole role = title ? ui::TextRole::titleMedium : ui::TextRole::bodyMedium;
        lineLayout->addWidget(textLabel(row.label, line, role, theme.onSurfaceVariant(), row.kind == Kind::title), 1);
        QColor color = theme.onSurface();
        if (row.kind == Kind::discount || row.kind == Kind::sale || row.kind == Kind::handling) {
            color = theme.error();
        } else if (row.kind == Kind::total) {
            color = theme.primary();
        }
        QLabel* value = textLabel(row.value, line, role, color, row.kind != Kind::strikethrough);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (row.kind == Kind::strikethrough) {
            QFont f = value->font();
            f.setStrikeOut(true);
            value->setFont(f);
        }
        lineLayout->addWidget(value);
        _summaryLayout->addWidget(line);
    }
    // summaryRows() is empty while no option, or one without a price, is selected. Hiding the
    // frame avoids an empty coloured box.
    _summary->setVisible(!rows.isEmpty());
    _buy->setEnabled(c.isBuyEnabled());
    ui::setButtonBusy(_buy, c.isPurchasing(), l10n::texts().buyNow());
    ui::setButtonBusy(_refreshButton, c.isRefreshing(), QString(), _refreshIcon);
}

void PlanDetailPage::fitCouponRow()
{
    const QFontMetrics metrics(ui::Theme::of(this).font(ui::TextRole::bodyLarge));
    // The hint, the field's 16 of side each way and a little air, then the button.
    const int needed = metrics.horizontalAdvance(l10n::texts().couponCodeInput()) + 2 * 16 + 8 + _couponRow->spacing()
                       + _check->sizeHint().width();
    // The row has the content's width less the column's side margins. If the hint takes 200, the
    // spacing 6 and the button 90, then 200 + 32 + 8 + 6 + 90 = 336 is needed; a content width of
    // 360 leaves 328, so the button goes below the field.
    const int available = _couponField->parentWidget()->width() - _contentColumn->contentsMargins().left()
                          - _contentColumn->contentsMargins().right();
    const QBoxLayout::Direction direction = available >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only when it differs, so an ordinary resize does not disturb the layout
    // again.
    if (_couponRow->direction() != direction) {
        _couponRow->setDirection(direction);
    }
}

bool PlanDetailPage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter is installed in build() before the field is created, so the pointer is tested
    // before its parent is compared.
    if (_couponField && watched == _couponField->parentWidget() && type == QEvent::Resize) {
        fitCouponRow();
    }
    if (watched == _snack && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize)) {
        // A message that stays (an unpaid order's, with Orders) must not hide the summary's last rows: the form
        // gains its height at the end and scrolls there.
        const bool staying = _snack->isVisible() && _snack->actionButton() && !_snack->actionButton()->isHidden();
        // The room is worked out afresh on each of these events, so the bottom margin returns to
        // 16 once the message is hidden or is one without an action.
        const int room = staying ? _snack->height() + PageSnackBar::kMargin : 0;
        _contentColumn->setContentsMargins(16, 16, 16, 16 + room);
        // Only the appearance of a staying message scrolls the form; a later change of its size
        // adjusts the margin but leaves the user's position alone.
        if (staying && type == QEvent::Show) {
            // The scroll range grows only after the layout has taken in the new margin. The jump
            // therefore waits for the next turn of the event loop; made now, it would stop at the
            // old maximum.
            QTimer::singleShot(
                0, this, [this] { _scroll->verticalScrollBar()->setValue(_scroll->verticalScrollBar()->maximum()); });
        }
    }
    // The filter only watches: the events go on to their widgets as usual.
    return QWidget::eventFilter(watched, event);
}

void PlanDetailPage::showSnackBar(const QString& text, qint64 durationMs, SnackTone tone, bool withOrdersAction)
{
    _snack->keepAbove(_buy);
    // A callback set on the page receives the text and tone only; the duration and the orders
    // action are not passed to it.
    if (snackBar) {
        snackBar(text, tone);
        return;
    }
    if (!withOrdersAction) {
        _snack->showMessage(text, tone, durationMs);
        return;
    }
    // A pending order: the message stays until the user opens the orders or closes it.
    QPointer<QWidget> self(this);
    const screen::ScreenContext context = _context;
    _snack->showMessage(text, tone, 0, l10n::texts().orders(), [self, context] {
        if (self && context.application) {
            detached(showOrders(context, self), self.data());
        }
    });
}

QAbstractButton* PlanDetailPage::backButton() const { return appBarBack(_scaffold); }

void PlanDetailPage::openPaymentPage(const PaymentPageArgs& args)
{
    // A callback set on the page replaces the navigation. Without one, the arguments travel to the
    // payment route inside a QVariant, and nothing opens if the page has no navigator.
    if (onOpenPayment) {
        onOpenPayment(args);
        return;
    }
    if (navigation::Navigator* navigator = navigation::Navigator::of(this)) {
        detached(navigator->pushNamed(routes::payment, QVariant::fromValue(args)), this);
    }
}

} // namespace korvel::commerce
