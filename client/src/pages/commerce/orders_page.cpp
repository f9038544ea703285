/*
 * Draws the controller's state and passes the user's clicks back to it. The controller's changed()
 * leads to render(), which picks the loading, error, empty or content view and, for content,
 * builds all cards anew. Buttons start controller coroutines through detached(), and these come
 * back to the page through the OrdersHost overrides for the cancel question, the payment page and
 * messages. Card widgets therefore live only until the next redraw with orders, and handlers keep
 * copies of order data instead of references.
 */
#include "pages/commerce/orders_page.h"
#include "pages/commerce/commerce_labels.h"

#include "app/application.h"
#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "pages/commerce/commerce_dialogs.h"
#include "pages/commerce/commerce_routes.h"
#include "panel/api_service.h"
#include "providers/panel_notifiers.h"
#include "ui/button.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/status_view.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

using l10n::texts;

// One line, not wrapped.
QLabel* lineLabel(const QString& text, QWidget* parent, ui::TextRole role, const QColor& color, bool bold = false)
{
    return textLabel(text, parent, role, color, bold, false);
}

// Everything here is borrowed: the pointers and both callbacks reach into the application and the
// container, which must outlive the controller.
OrdersController::Services ordersServicesOf(const screen::ScreenContext& context)
{
    OrdersController::Services s;
    if (context.application) {
        s.api = &context.application->api();
        s.clock = &context.application->clock();
        panel::ApiService* api = s.api;
        s.isTessiv = [api] { return api->isTessiv(); };
    }
    if (context.container) {
        state::Container* container = context.container;
        // Read at each call, not stored, so a redraw picks up the current symbol.
        s.currencySymbol = [container] { return container->read(providers::currencySymbolProvider); };
    }
    return s;
}

// False when the page is gone, when it has no navigator, and when the payment route closes without
// a result or with a false one. The page is needed only to find the navigator, before the wait.
QCoro::Task<bool> pushPayment(QPointer<QWidget> page, PaymentPageArgs args)
{
    navigation::Navigator* navigator = page ? navigation::Navigator::rootOf(page) : nullptr;
    if (!navigator) {
        co_return false;
    }
    const navigation::RouteResult result = co_await navigator->pushNamed(routes::payment, QVariant::fromValue(args));
    co_return result && result->toBool();
}

} // namespace

OrdersPage::OrdersPage(const screen::ScreenContext& context, QWidget* parent, RefreshButton refresh)
    : QWidget(parent), _context(context)
{
    _controller = new OrdersController(ordersServicesOf(context), *this, this);
    // Connected before build(), which starts the first fetch, so that the first count is not
    // missed.
    if (context.setPendingOrderCount) {
        connect(_controller, &OrdersController::pendingCountChanged, this, context.setPendingOrderCount);
    }
    build(refresh);
    if (context.container) {
        // Prices are formatted while the cards are drawn, so a new symbol shows only after a
        // redraw.
        context.container->changes(providers::currencySymbolProvider, this, [this](const QString&) { render(); });
    }
}

// Takes the services as they are; here neither the pending count nor a currency change is
// connected to anything.
OrdersPage::OrdersPage(OrdersController::Services services, QWidget* parent, RefreshButton refresh) : QWidget(parent)
{
    _controller = new OrdersController(std::move(services), *this, this);
    build(refresh);
}

// Builds a stack with the button at index 0 and the ring at index 1. render() switches by these
// numbers, so the order of the two addWidget calls matters.
QWidget* OrdersPage::refreshAction()
{
    auto* box = new QWidget;
    _refreshStack = new QStackedLayout(box);
    _refreshButton = widgets::appBarIconButton(QStringLiteral("refresh"), ui::Theme::of(this).onSurface(),
                                               QStringLiteral("refresh"));
    _refreshButton->setToolTip(texts().refresh());
    connect(_refreshButton, &QAbstractButton::clicked, this, [this] { detached(_controller->handleRefresh(), this); });
    _refreshStack->addWidget(_refreshButton);
    // A ring of 20 in the button's place while the reload runs.
    auto* busy = new QWidget;
    auto* spinner = new ui::CircularProgress(busy);
    spinner->setObjectName(QStringLiteral("refreshing"));
    _refreshRing = spinner;
    spinner->setFixedSize(32, 32);
    (new QVBoxLayout(busy))->addWidget(spinner, 0, Qt::AlignCenter);
    busy->layout()->setContentsMargins(0, 0, 0, 0);
    _refreshStack->addWidget(busy);
    return box;
}

// Runs once, from a constructor, after _controller is set. The views must exist before render() is
// called for the first time.
void OrdersPage::build(RefreshButton refresh)
{
    setObjectName(QStringLiteral("ordersPage"));
    _body = new widgets::LoadStateView(this, [this] { detached(_controller->fetchOrders(), this); });

    _body->setEmpty(QStringLiteral("receipt_long"), texts().noOrderRecord());

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _list = new QWidget;
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(16, 16, 16, 32);
    _listLayout->setSpacing(12);
    scroll->setWidget(readableColumn(_list));
    _body->setContent(scroll);

    widgets::CommonScaffoldProps props;
    // Its column is the commerce pages' own, narrower than the scaffold's.
    props.maxContentWidth = kReadableWidth;
    props.body = _body;
    props.title = texts().orders();
    // Without the button, _refreshButton, _refreshStack and _refreshRing stay null, and render()
    // skips that part.
    if (refresh == RefreshButton::shown) {
        props.actions = {refreshAction()};
    }
    auto* scaffold = new widgets::CommonScaffold(props, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // Connected before the fetch starts, because a visible fetchOrders() emits changed() before
    // its first wait.
    connect(_controller, &OrdersController::changed, this, &OrdersPage::render);
    // The controller starts with isLoading() true, so this first draw shows the loading view.
    render();
    detached(_controller->fetchOrders(), this);
}

// Builds one card and also records its parts in _orderCards, so it may run only once per order in
// a redraw, after render() has cleared that list.
QWidget* OrdersPage::orderCard(const Order& order, QWidget* parent)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("orderCard"));
    // A reference into the list: adding another entry before this function ends could move the
    // entries and leave it dangling.
    OrderCard& parts = _orderCards.emplace_back();
    parts.card = card;
    parts.tradeNo = order.tradeNo;
    card->setStyleSheet(
        QStringLiteral("QFrame#orderCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(theme.surfaceContainerLow().name(), theme.outlineVariant().name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);

    // These values hold wherever a case sets nothing else: statuses 1 and 4 and unknown ones keep
    // the sync icon, 2 and 4 the muted text colour, and 2 the neutral strip.
    QColor statusColor = theme.onSurfaceVariant();
    QColor strip = theme.surfaceContainerHighest();
    QString statusIcon = QStringLiteral("sync");
    switch (order.status) {
    case 0:
        statusColor = theme.tertiary();
        strip = theme.tertiaryContainer();
        statusIcon = QStringLiteral("pending");
        break;
    case 1:
        statusColor = theme.primary();
        strip = theme.secondaryContainer();
        break;
    case 2:
        statusIcon = QStringLiteral("cancel");
        break;
    case 3:
        statusColor = theme.primary();
        strip = theme.primaryContainer();
        statusIcon = QStringLiteral("check_circle");
        break;
    case 4:
        strip = theme.secondaryContainer();
        break;
    default:
        statusColor = theme.error();
        strip = theme.errorContainer();
        break;
    }
    // A cancelled order keeps its neutral strip opaque; the other strips are drawn at half
    // strength.
    if (order.status != 2) {
        strip.setAlphaF(0.5);
    }
    auto* header = new QFrame(card);
    header->setObjectName(QStringLiteral("orderStrip"));
    // HexArgb carries the alpha set above, which a plain name() would drop. The strip touches the
    // card's top edge, so it repeats the card's radius of 12 to stay inside the rounded corners.
    header->setStyleSheet(QStringLiteral("QFrame#orderStrip { background: %1; border-top-left-radius: 12px; "
                                         "border-top-right-radius: 12px; }")
                              .arg(strip.name(QColor::HexArgb)));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(iconLabel(statusIcon, statusColor, 20, header));
    // The stretch of 1 gives the title the width left over, which pushes the status to the right
    // edge.
    headerLayout->addWidget(
        elidedLabel(_controller->orderTitle(order), header, ui::TextRole::titleSmall, theme.onSurface(), true), 1);
    QLabel* status =
        lineLabel(OrdersController::statusText(order.status), header, ui::TextRole::labelMedium, statusColor, true);
    status->setObjectName(QStringLiteral("orderStatus"));
    parts.status = status;
    // On the surface, not a tint of its own colour over the tinted strip: the tints left the text under 4.5:1.
    status->setStyleSheet(
        QStringLiteral("QLabel#orderStatus { background: %1; border-radius: 10px; padding: 2px 8px; }")
            .arg(theme.surface().name()));
    headerLayout->addWidget(status);
    column->addWidget(header);

    // Each call appends its row to the column at once, so the calls below stand in the order of
    // the rows on the card. right may be null.
    const auto iconRow = [&](const QString& icon, QWidget* text, QWidget* right) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(8);
        row->addWidget(iconLabel(icon, theme.onSurfaceVariant(), 16, card));
        row->addWidget(text, 1);
        if (right) {
            row->addWidget(right);
        }
        column->addLayout(row);
    };
    // The total is the amount to pay, after any discount.
    iconRow(
        QStringLiteral("calendar_today"),
        lineLabel(OrdersController::periodText(order.period), card, ui::TextRole::bodyMedium, theme.onSurface()),
        lineLabel(_controller->formatPrice(order.totalAmount), card, ui::TextRole::titleLarge, theme.primary(), true));

    // The whole trade-number row copies.
    auto* trade = new QPushButton(card);
    trade->setObjectName(QStringLiteral("tradeNo"));
    trade->setFlat(true);
    trade->setCursor(Qt::PointingHandCursor);
    trade->setToolTip(texts().copyTradeNo());
    trade->setStyleSheet(QStringLiteral("QPushButton#tradeNo { border: none; border-radius: 8px; text-align: left; }"
                                        "QPushButton#tradeNo:hover, QPushButton#tradeNo:focus { background: %1; }")
                             .arg(theme.surfaceContainerHighest().name()));
    auto* tradeRow = new QHBoxLayout(trade);
    tradeRow->setContentsMargins(12, 4, 12, 4);
    tradeRow->setSpacing(8);
    tradeRow->addWidget(iconLabel(QStringLiteral("receipt"), theme.onSurfaceVariant(), 16, trade));
    QLabel* tradeText = elidedLabel(texts().tradeNo() + QStringLiteral(": ") + order.tradeNo, trade,
                                    ui::TextRole::bodyMedium, theme.onSurface());
    // Lets clicks on the text through to the button underneath; without it they would land on the
    // label.
    tradeText->setAttribute(Qt::WA_TransparentForMouseEvents);
    tradeRow->addWidget(tradeText, 1);
    tradeRow->addWidget(iconLabel(QStringLiteral("content_copy"), theme.primary(), 16, trade));
    // A push button takes its size hint from its own text and icon, not from a layout inside it.
    // With no text of its own it would be too low for the row.
    trade->setMinimumHeight(tradeRow->sizeHint().height());
    // Copied, since order refers into the controller's list, which the next fetch replaces.
    const QString tradeNo = order.tradeNo;
    connect(trade, &QPushButton::clicked, this, [this, tradeNo] {
        QApplication::clipboard()->setText(tradeNo);
        showSnackBar(texts().copyTradeNo(), 1000, SnackTone::normal);
    });
    column->addWidget(trade);

    iconRow(QStringLiteral("schedule"),
            lineLabel(texts().createTime() + OrdersController::formatDate(order.createdAt), card,
                      ui::TextRole::bodySmall, theme.onSurfaceVariant()),
            nullptr);
    if (order.paidAt) {
        iconRow(QStringLiteral("payment"),
                lineLabel(texts().paidTime() + OrdersController::formatDate(*order.paidAt), card,
                          ui::TextRole::bodySmall, theme.onSurfaceVariant()),
                nullptr);
    }
    if (order.status == 0) {
        auto* actions = new QHBoxLayout;
        actions->setContentsMargins(12, 0, 12, 0);
        actions->addStretch();
        // Read once while drawing is enough: cancelOrder() emits changed() both when it adds the
        // number and when it removes it, and each time the card is built anew.
        const bool cancelling = _controller->isCancelling(order.tradeNo);
        const QIcon cancelIcon = assets::icon(QStringLiteral("cancel"), theme.primary());
        auto* cancel = new ui::Button(ui::ButtonKind::outlined, cancelIcon, texts().cancel(), card);
        cancel->setObjectName(QStringLiteral("cancel"));
        cancel->setEnabled(!cancelling);
        ui::setButtonBusy(cancel, cancelling, texts().cancel(), cancelIcon);
        auto* pay = new ui::Button(ui::ButtonKind::filled, assets::icon(QStringLiteral("payment"), theme.onPrimary()),
                                   texts().pay(), card);
        pay->setObjectName(QStringLiteral("pay"));
        parts.cancel = cancel;
        parts.pay = pay;
        // Paying an order that is being cancelled could only fail.
        pay->setEnabled(!cancelling);
        // Both handlers hold their own copy of the order, and the controller's coroutine takes
        // another, so it can go on after a redraw has removed this button.
        connect(cancel, &QPushButton::clicked, this,
                [this, order] { detached(_controller->cancelOrder(order), this); });
        connect(pay, &QPushButton::clicked, this, [this, order] { detached(_controller->payOrder(order), this); });
        actions->addWidget(cancel);
        actions->addWidget(pay);
        column->addLayout(actions);
    }
    return card;
}

// Returns a copy whose widget pointers are good only until the next redraw, so look the card up
// again after changed().
OrdersPage::OrderCard OrdersPage::orderCardOf(const QString& tradeNo) const
{
    for (const OrderCard& card : _orderCards) {
        if (card.tradeNo == tradeNo) {
            return card;
        }
    }
    return {};
}

// The first state that applies wins: loading, then error, then empty, then the cards. A failed
// visible fetch thus hides the orders although the controller still has them, and the early
// returns leave the last drawn cards in _orderCards.
void OrdersPage::render()
{
    const OrdersController& c = *_controller;
    // Done before the early returns, so the button and ring are right in every load state.
    if (_refreshButton) {
        _refreshButton->setEnabled(!c.isRefreshing());
        _refreshStack->setCurrentIndex(c.isRefreshing() ? 1 : 0);
    }
    if (c.isLoading()) {
        _body->setState(widgets::LoadState::loading);
        return;
    }
    if (c.errorMessage()) {
        _body->showError(*c.errorMessage());
        return;
    }
    if (c.orders().isEmpty()) {
        _body->setState(widgets::LoadState::empty);
        return;
    }
    // takeAt() hands over the layout item, which must be deleted here, and gives null once the
    // layout is empty. The card itself goes by deleteLater(), because a redraw can happen inside
    // the click of one of its own buttons: Cancel, an immediate yes, changed(), render(). The
    // closing stretch is an item without a widget.
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        if (item->widget()) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    _orderCards.clear();
    for (const Order& order : c.orders()) {
        _listLayout->addWidget(orderCard(order, _list));
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    _listLayout->addStretch();
    _body->setState(widgets::LoadState::content);
}

// The snackBar hook goes first. The application's notifier gets the text alone, without tone or
// duration, and with neither of the two the message is dropped.
void OrdersPage::showSnackBar(const QString& text, qint64, SnackTone tone)
{
    if (snackBar) {
        snackBar(text, tone);
    } else if (_context.application) {
        _context.application->globalState().showNotifier(text);
    }
}

// The askCancel hook goes first. With no hook and no application there is nobody to ask, and the
// empty answer makes the controller leave the order alone.
QCoro::Task<std::optional<bool>> OrdersPage::confirmCancelOrder()
{
    if (askCancel) {
        const std::optional<bool> answer = co_await askCancel();
        co_return answer;
    }
    if (!_context.application) {
        co_return std::nullopt;
    }
    const std::optional<bool> answer = co_await askGiveUp(_context.application->globalState(), QPointer<QWidget>(this));
    co_return answer;
}

// A false result, also from a page left without paying, makes payOrder() stop without a reload or
// a message.
QCoro::Task<bool> OrdersPage::openPaymentPage(PaymentPageArgs args)
{
    const bool paid = co_await pushPayment(QPointer<QWidget>(this), std::move(args));
    co_return paid;
}

} // namespace korvel::commerce
