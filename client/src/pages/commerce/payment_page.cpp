/*
 * Shows one order for payment and serves as the host that its controller calls for messages,
 * questions, dialogs, payment pages and leaving. Both constructors create the icon cache and the
 * controller, build the lasting frame and only then start loading. From there the controller's
 * changed signal drives render, which picks the loading, error or content view and builds the
 * content anew. User actions go to the controller, whose coroutines await the host methods here,
 * so the page may be destroyed while one of them waits.
 */
#include "pages/commerce/payment_page.h"
#include "pages/commerce/commerce_labels.h"
#include "pages/commerce/payment_method_icon.h"
#include "pages/commerce/payment_method_tile.h"

#include "app/application.h"
#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "panel/api_service.h"
#include "pages/commerce/checkout_dialog.h"
#include "pages/commerce/commerce_dialogs.h"
#include "pages/commerce/commerce_routes.h"
#include "providers/panel_notifiers.h"
#include "ui/button.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/status_view.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

using l10n::texts;

// Takes from the context what it has and leaves the rest of the services at their defaults. The
// controller checks the two functions before it calls them: without isTessiv the panel counts as
// no Tessiv one, and without currencySymbol formatPrice uses its own symbol.
PaymentPageController::Services paymentServicesOf(const screen::ScreenContext& context)
{
    PaymentPageController::Services services;
    if (context.application) {
        services.api = &context.application->api();
        services.clock = &context.application->clock();
        // The lambda copies this pointer; a reference to the local services would dangle once they
        // are returned.
        panel::ApiService* api = services.api;
        services.isTessiv = [api] { return api->isTessiv(); };
    }
    if (context.container) {
        state::Container* container = context.container;
        services.currencySymbol = [container] { return container->read(providers::currencySymbolProvider); };
    }
    return services;
}

// The selector names the frame, so its border does not spread to the labels inside. Both colours
// keep their alpha, which the half-transparent instructions box needs.
QFrame* box(QWidget* parent, const QColor& fill, const QColor& border, int borderWidth)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("commerceBox"));
    frame->setStyleSheet(QStringLiteral("QFrame#commerceBox { background: %1; border: %2px solid %3; border-radius: "
                                        "12px; }")
                             .arg(fill.name(QColor::HexArgb))
                             .arg(borderWidth)
                             .arg(border.name(QColor::HexArgb)));
    return frame;
}

// Takes its arguments by value, since a coroutine's references could dangle across the wait. The
// QPointer turns a page already gone into a plain false, as does a page without a navigator.
QCoro::Task<bool> pushWebView(QPointer<QWidget> page, QUrl url, QString tradeNo)
{
    navigation::Navigator* navigator = page ? navigation::Navigator::of(page) : nullptr;
    if (!navigator) {
        co_return false;
    }
    PaymentWebViewArgs args{url, tradeNo};
    const navigation::RouteResult result =
        co_await navigator->pushNamed(routes::paymentWebView, QVariant::fromValue(args));
    // A page closed without a result counts as not paid.
    co_return result && result->toBool();
}

} // namespace

PaymentPage::PaymentPage(const screen::ScreenContext& context, PaymentPageArgs args, QWidget* parent)
    : QWidget(parent), _context(context)
{
    PaymentPageController::Services services = paymentServicesOf(context);
    // Must come before the services are moved into the controller, since it still reads
    // services.api.
    _images = paymentIconCache(services.api, this);
    _controller = new PaymentPageController(std::move(args), std::move(services), *this, this);
    // Connects changed and renders once before start runs, so that a result arriving at once finds
    // its widgets and its listener.
    build();
    _controller->start();
}

// Leaves _context default-constructed; snackBar and onPaymentSucceeded can take over the two
// defaults that would use it. Loading starts within the constructor, before a caller can assign
// them.
PaymentPage::PaymentPage(PaymentPageArgs args, PaymentPageController::Services services, QWidget* parent)
    : QWidget(parent)
{
    _images = paymentIconCache(services.api, this);
    _controller = new PaymentPageController(std::move(args), std::move(services), *this, this);
    build();
    _controller->start();
}

PaymentPage::~PaymentPage() = default;

// Creates the widgets that last as long as the page, then connects what redraws them. Only the
// contents of _contentLayout are replaced later.
void PaymentPage::build()
{
    setObjectName(QStringLiteral("paymentPage"));
    _body = new widgets::LoadStateView(this, [this] { _controller->retryInitialLoad(); });

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _contentView = new QWidget;
    _contentLayout = new QVBoxLayout(_contentView);
    _contentLayout->setContentsMargins(16, 16, 16, 16);
    _contentLayout->setSpacing(16);
    scroll->setWidget(readableColumn(_contentView));
    _body->setContent(scroll);

    auto* refresh = widgets::appBarIconButton(QStringLiteral("refresh"), ui::Theme::of(this).onSurface(),
                                              QStringLiteral("refresh"));
    refresh->setToolTip(texts().refresh());
    connect(refresh, &QAbstractButton::clicked, this, [this] { _controller->refresh(); });
    _refreshButton = refresh;

    widgets::CommonScaffoldProps props;
    // Its column is the commerce pages' own, narrower than the scaffold's.
    props.maxContentWidth = kReadableWidth;
    props.body = _body;
    props.title = texts().orderPayment();
    props.actions = {refresh};
    _scaffold = new widgets::CommonScaffold(props, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);

    // Only the content view guards Back: the loading and error views may always be left.
    _popScope = new navigation::PopScope(this, true, [this](bool didPop, const navigation::RouteResult&) {
        // A pop that went through needs no question; only a Back held up by the scope reaches
        // onBack.
        if (!didPop) {
            detached(onBack(), this);
        }
    });
    connect(_controller, &PaymentPageController::changed, this, &PaymentPage::render);
    // The content takes its colours when it is built: a theme switch builds it again.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this, refresh] {
        // The app bar is not part of the rebuilt content, so its icon has to be recoloured here.
        refresh->setIcon(assets::icon(QStringLiteral("refresh"), ui::Theme::of(this).onSurface()));
        render();
    });
    if (_context.container) {
        _context.container->changes(providers::currencySymbolProvider, this, [this](const QString&) { render(); });
        // A payment made elsewhere (the orders list) may have been this page's order.
        _context.container->changes(providers::panelRefreshSignalProvider, this,
                                    [this](const providers::PanelRefreshSignalState& signal) {
                                        if (signal.kind == providers::PanelRefreshKind::payment) {
                                            // reloadOrder drops the call itself while a load,
                                            // refresh or submission is running.
                                            _controller->reloadOrder();
                                        }
                                    });
    }
    // Shows the controller's initial state, since no changed signal has been sent yet.
    render();
}

QAbstractButton* PaymentPage::backButton() const { return appBarBack(_scaffold); }

void PaymentPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown again (back on its tab, a page above it gone): the order may have been paid or cancelled meanwhile.
    if (_shownBefore && !event->spontaneous()) {
        _controller->reloadOrder();
    }
    _shownBefore = true;
}

// Loading wins over an error, and both return before the content is rebuilt.
void PaymentPage::render()
{
    const PaymentPageController& c = *_controller;
    const bool content = !c.isLoading() && !c.errorMessage();
    if (_popScope) {
        // Refusing the pop is what sends Back through onBack and its question about the unpaid
        // order.
        _popScope->setCanPop(!content);
    }
    // A refresh does not set isLoading, so the content can stay on view with only this button
    // disabled.
    _refreshButton->setEnabled(!c.isRefreshing());
    if (c.isLoading()) {
        _body->setState(widgets::LoadState::loading);
        return;
    }
    if (c.errorMessage()) {
        _body->showError(*c.errorMessage());
        return;
    }
    renderContent();
    _body->setState(widgets::LoadState::content);
}

// Discards the whole content and builds it again from the controller's state. Pointers from
// payButton() and boxes() are therefore stale after the next change and must be fetched anew.
void PaymentPage::renderContent()
{
    const PaymentPageController& c = *_controller;
    const ui::Theme& theme = ui::Theme::of(this);
    // takeAt passes ownership of the item, not of its widget, so both are released. The widgets go
    // by deleteLater because this can run inside the clicked signal of a tile or of the pay
    // button, which must outlive its own handler. The closing stretch is an item without a widget.
    while (QLayoutItem* item = _contentLayout->takeAt(0)) {
        if (item->widget()) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    // Cleared together with the old widgets, so that neither accessor hands out one that is about
    // to be deleted.
    _payButton = nullptr;
    _boxes.clear();

    // The order card.
    QFrame* card = box(_contentView, theme.surfaceContainerLow(), theme.outlineVariant(), 1);
    _boxes << card;
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setVerticalSpacing(10);
    int row = 0;
    for (const PaymentPageController::InfoRow& info : c.orderInfoRows()) {
        using Kind = PaymentPageController::RowKind;
        // A title spans both columns and moves to the next row at once; the other kinds move on
        // only after their value is placed beside the name.
        if (info.kind == Kind::title) {
            grid->addWidget(textLabel(info.label, card, ui::TextRole::titleMedium, theme.onSurface(), true), row++, 0,
                            1, 2);
            continue;
        }
        // The names are short and keep their line; the values take what is left and wrap only past it.
        grid->addWidget(textLabel(info.label, card, ui::TextRole::bodyMedium, theme.onSurfaceVariant(), false, false),
                        row, 0);
        QColor color = theme.onSurface();
        bool bold = true;
        // The status field may be read only under Kind::status: orderInfoRows puts 0 into it for
        // the other kinds.
        switch (info.kind) {
        case Kind::strikethrough:
            color = theme.onSurfaceVariant();
            bold = false;
            break;
        case Kind::deduction:
            color = successInk(theme);
            break;
        case Kind::handling:
            color = theme.error();
            break;
        case Kind::finalAmount:
            color = theme.primary();
            break;
        case Kind::status:
            // 0 is the status that can still be paid. Values not named here, such as 1, take the
            // ordinary ink.
            color = info.status == 0   ? theme.primary()
                    : info.status == 2 ? theme.error()
                    : info.status == 3 ? successInk(theme)
                                       : theme.onSurface();
            bold = false;
            break;
        default:
            break;
        }
        QLabel* value = textLabel(info.value, card, ui::TextRole::bodyLarge, color, bold);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Lets the user copy a value such as the order number.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (info.kind == Kind::strikethrough) {
            QFont f = value->font();
            f.setStrikeOut(true);
            value->setFont(f);
        }
        grid->addWidget(value, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    _contentLayout->addWidget(card);

    // The payment methods.
    _contentLayout->addWidget(
        textLabel(texts().selectPaymentMethod(), _contentView, ui::TextRole::titleMedium, theme.onSurface(), true));
    // The hint replaces the tiles, as the loop below then has nothing to add. The pay button is
    // still drawn, disabled and with the matching text.
    if (c.paymentMethods().isEmpty()) {
        QFrame* hint = box(_contentView, theme.errorContainer(), theme.errorContainer(), 0);
        _boxes << hint;
        auto* hintLayout = new QHBoxLayout(hint);
        hintLayout->addWidget(iconLabel(QStringLiteral("info"), theme.onErrorContainer(), 20, hint));
        hintLayout->addWidget(
            textLabel(texts().noPaymentMethod(), hint, ui::TextRole::bodyMedium, theme.onErrorContainer()));
        _contentLayout->addWidget(hint);
    }
    for (const PaymentMethod& method : c.paymentMethods()) {
        // Compared by id, because the controller holds its own copy of the chosen method.
        const bool selected = c.selectedPaymentMethod() && c.selectedPaymentMethod()->id == method.id;
        QPushButton* tile = paymentMethodTile(method, c.handlingFeeLabel(method), selected, _images, _contentView);
        // The method is captured by value: the loop's reference points into the controller's list,
        // which a refresh may replace before the click. The selection's changed signal then draws
        // the tiles again.
        connect(tile, &QPushButton::clicked, this, [this, method] { _controller->selectPaymentMethod(method); });
        _contentLayout->addWidget(tile);
    }

    // The pay button.
    auto* pay = new ui::Button(ui::ButtonKind::filled, c.isSubmitting() ? QString() : c.payButtonText(), _contentView);
    pay->setObjectName(QStringLiteral("pay"));
    pay->setMinimumHeight(50);
    pay->setEnabled(c.isPayEnabled());
    // The button was given an empty text for this case, so that the spinner has the space to
    // itself.
    if (c.isSubmitting()) {
        auto* spinner = new ui::CircularProgress(pay);
        auto* payLayout = new QHBoxLayout(pay);
        payLayout->addWidget(spinner, 0, Qt::AlignCenter);
    }
    connect(pay, &QPushButton::clicked, this, [this] { _controller->submitPayment(); });
    _payButton = pay;
    _contentLayout->addWidget(pay);

    // The instructions.
    QColor tint = theme.secondaryContainer();
    tint.setAlphaF(0.5);
    QFrame* instructions = box(_contentView, tint, tint, 0);
    _boxes << instructions;
    auto* lines = new QVBoxLayout(instructions);
    lines->setContentsMargins(14, 12, 14, 12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(iconLabel(QStringLiteral("info"), theme.primary(), 20, instructions));
    heading->addWidget(
        textLabel(texts().paymentInstructions(), instructions, ui::TextRole::titleSmall, theme.onSurface(), true), 1);
    lines->addLayout(heading);
    for (const QString& line :
         {texts().paymentInstructions1(), texts().paymentInstructions2(), texts().paymentInstructions3()}) {
        lines->addWidget(textLabel(line, instructions, ui::TextRole::bodySmall, theme.onSurfaceVariant()));
    }
    _contentLayout->addWidget(instructions);
    // Takes up spare height, so that the boxes stay at the top.
    _contentLayout->addStretch();
}

// Runs one Back at a time: further presses are dropped while the controller checks the status,
// asks or cancels.
QCoro::Task<> PaymentPage::onBack()
{
    if (_backRunning) {
        co_return;
    }
    _backRunning = true;
    const QPointer self(this);
    const bool leave = co_await _controller->handleBackPressed();
    // The page can be destroyed during the wait; even resetting _backRunning would then write to
    // freed memory.
    if (!self) {
        co_return;
    }
    _backRunning = false;
    if (leave) {
        // Leaves without a result, unlike a cancellation from the checkout dialog, which closes
        // the page with false.
        closePage(std::nullopt);
    }
}

// Tries the hook, then the application's notifier, then the log. The duration is not used, and the
// tone reaches only the hook.
void PaymentPage::showSnackBar(const QString& text, qint64, SnackTone tone)
{
    if (snackBar) {
        snackBar(text, tone);
    } else if (_context.application) {
        _context.application->globalState().showNotifier(text);
    } else {
        CommonPrint::log(QStringLiteral("message: ") + text);
    }
}

// Returns a function that does not touch this page, so it can be called after the page has been
// destroyed.
std::function<void(const QString&, SnackTone)> PaymentPage::windowSnackBar()
{
    // Returned as a copy, which does not depend on the member living on.
    if (snackBar) {
        return snackBar;
    }
    // The message comes after this page has gone, and may come after the whole client: the window goes before the
    // application, so a window still there means the application is too.
    app::Application* application = _context.application;
    return [application, window = QPointer<QWidget>(window())](const QString& text, SnackTone) {
        if (application && window) {
            application->globalState().showNotifier(text);
        }
    };
}

// Without an application there is nowhere to ask. The controller treats the empty answer like a
// refusal, so the payment is not submitted.
QCoro::Task<std::optional<bool>> PaymentPage::confirmChangePlan(bool deductsCurrentPlan)
{
    if (!_context.application) {
        co_return std::nullopt;
    }
    // Named before the call: GCC 12 destroys the conditional's text twice when it is an argument of an awaited
    // call, and a catalogue text shares its storage with the catalogue.
    const QString message = deductsCurrentPlan ? texts().changePlanConfirm() : texts().changePlanConfirmDesc();
    const std::optional<bool> answer =
        co_await askQuestion(_context.application->globalState(), this, texts().changePlanConfirmTitle(), message,
                             texts().cancel(), texts().confirmChangePlan());
    co_return answer;
}

// Only true makes handleBackPressed cancel the order; false and an empty answer both keep the page
// open.
QCoro::Task<std::optional<bool>> PaymentPage::confirmCancelOrder()
{
    if (!_context.application) {
        co_return std::nullopt;
    }
    const std::optional<bool> answer =
        co_await askWarning(_context.application->globalState(), this, texts().cancelOrderConfirm(),
                            texts().cancelOrderDesc(), texts().confirmReturn(), texts().continueCancel());
    co_return answer;
}

// False when the system could not open the address, upon which the controller turns to the in-app
// page.
QCoro::Task<bool> PaymentPage::openExternal(QUrl url)
{
    // The controller hands only web addresses here.
    co_return QDesktopServices::openUrl(url);
}

// True is only what the web page reported; the controller asks the panel before it believes it.
QCoro::Task<bool> PaymentPage::openPaymentWebView(QUrl url, QString tradeNo)
{
    const bool paid = co_await pushWebView(QPointer<QWidget>(this), url, tradeNo);
    co_return paid;
}

QCoro::Task<> PaymentPage::showCheckoutDialog(panel::CheckoutDialogRequest request)
{
    if (!_context.application) {
        co_return;
    }
    // The namespace is needed: inside the class the plain name would find this member instead of
    // the free function.
    co_await commerce::showCheckoutDialog(_context.application->globalState(), _context.application->clock(),
                                          QPointer<QWidget>(this), std::move(request));
}

// Removes the route that holds this page instead of popping the top one, so that another page
// above it is not closed by mistake. An empty argument gives an empty route result, while false is
// passed on as a real value.
void PaymentPage::closePage(std::optional<bool> result)
{
    navigation::Navigator* navigator = navigation::Navigator::of(this);
    if (!navigator) {
        return;
    }
    for (navigation::Route* route : navigator->routes()) {
        // The page is either the route's widget or lies somewhere inside it.
        if (route->widget() && (route->widget() == this || route->widget()->isAncestorOf(this))) {
            navigator->removeRoute(route, result ? navigation::RouteResult(QVariant(*result)) : std::nullopt);
            // Has to leave the loop here: the list being walked has changed and this page may be
            // gone.
            return;
        }
    }
}

// The bottom route is recognised by its address, so what lies above it goes, this page included.
void PaymentPage::popToFirst()
{
    if (navigation::Navigator* navigator = navigation::Navigator::of(this)) {
        const navigation::Route* first = navigator->routes().empty() ? nullptr : navigator->routes().front();
        navigator->popUntil([first](const navigation::Route& route) { return &route == first; });
    }
}

// The hook replaces both default steps.
void PaymentPage::paymentSucceeded()
{
    if (onPaymentSucceeded) {
        onPaymentSucceeded();
        return;
    }
    if (_context.container) {
        _context.container->notifier(providers::panelRefreshSignalProvider).notifyPaymentSuccess();
    }
    // Comes last because switching to the dashboard may destroy this page, after which no member
    // may be used.
    if (_context.toPage) {
        _context.toPage(PageLabel::dashboard);
    }
}

} // namespace korvel::commerce
