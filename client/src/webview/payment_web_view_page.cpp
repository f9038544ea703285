/*
 * Runs a checkout link in an embedded browser and leaves the decisions to a separate state object.
 * Address changes and back requests go into that state as coroutines; it acts through the hooks
 * set up in the constructor, which query the order, step back in the browser, ask the user or
 * close the page. Closing removes the page's route from the navigator and hands the paid flag to
 * whoever opened it.
 */
#include "webview/payment_web_view_page.h"

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "panel/checkout_runner.h"
#include "ui/button.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "ui/web_engine_context.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/dialog.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/status_view.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace korvel::webview {
namespace {

using l10n::texts;

// Every navigation of the page, redirects and frames included, goes through the rule of the first address: a
// provider's page may not lead to a local file, another scheme or an application's link. A frame may also be blank.
class PaymentWebPage : public QWebEnginePage {
public:
    PaymentWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
    {
        // Unknown schemes could otherwise be passed to the system, which may start another
        // application.
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // The rule is given the percent-encoded form of the address. An "about:blank" frame passes
        // through the second test, while the same address in the main frame has to satisfy the
        // payment rule.
        if (panel::paymentUrl(url.toString(QUrl::FullyEncoded)) || (!isMainFrame && url.scheme() == u"about")) {
            return true;
        }
        // Logs the scheme alone, which keeps the rest of the address, such as order parameters,
        // out of the log.
        CommonPrint::log(QStringLiteral("payment page: a navigation to a %1 address was refused")
                             .arg(url.scheme().isEmpty() ? QStringLiteral("schemeless") : url.scheme()),
                         LogLevel::warning);
        return false;
    }
};

} // namespace

namespace {

// Shows a modal question and maps the button to an action. A page that is already gone gives no
// answer at all, which differs from choosing to stay.
QCoro::Task<std::optional<commerce::LeaveAction>> askLeave(QPointer<QWidget> page)
{
    if (!page) {
        co_return std::nullopt;
    }
    QMessageBox box(QMessageBox::Question, texts().paymentConfirmTitle(), texts().paymentConfirmContent(),
                    QMessageBox::NoButton, page);
    QPushButton* paid = box.addButton(texts().paymentCompleted(), QMessageBox::AcceptRole);
    QPushButton* leave = box.addButton(texts().cancelPayment(), QMessageBox::DestructiveRole);
    // As the single button with the reject role, it is also what Escape triggers, so dismissing
    // the box falls through to cancel below.
    box.addButton(texts().continuePayment(), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == paid) {
        co_return commerce::LeaveAction::paid;
    }
    if (box.clickedButton() == leave) {
        co_return commerce::LeaveAction::leave;
    }
    co_return commerce::LeaveAction::cancel;
}

} // namespace

PaymentWebViewPage::PaymentWebViewPage(commerce::PaymentWebViewArgs args,
                                       std::function<QCoro::Task<std::optional<qint64>>(QString tradeNo)> orderStatus,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentWebViewPage"));
    ui::prepareWebEngine();
    // A profile of its own, in memory: nothing the payment provider stores outlives the page.
    _profile = new QWebEngineProfile(this);
    _view = new QWebEngineView(this);
    auto* page = new PaymentWebPage(_profile, _view);
    _view->setPage(page);

    // The hooks capture this directly because the state that holds them is a child of the page.
    // The question gets a QPointer instead, which it tests before building its box.
    commerce::PaymentWebViewState::Hooks hooks;
    hooks.orderStatus = std::move(orderStatus);
    hooks.close = [this](bool paid) { close(paid); };
    hooks.canGoBack = [this] { return _view->history()->canGoBack(); };
    hooks.goBack = [this] { _view->back(); };
    QPointer<QWidget> self(this);
    hooks.askLeave = [self] { return askLeave(self); };
    _state = new commerce::PaymentWebViewState(args.tradeNo, std::move(hooks), this);

    auto* body = new QWidget;
    _stack = new QStackedLayout(body);
    // The order fixes the indexes used elsewhere: 0 is the browser, 1 the failure message.
    _stack->addWidget(_view);
    _error = widgets::failureMessage(QString(), this, [this] { reload(); });
    _stack->addWidget(_error);

    widgets::CommonScaffoldProps props;
    props.body = body;
    props.title = texts().orderPayment();
    _scaffold = new widgets::CommonScaffold(props, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);

    connect(_view, &QWebEngineView::urlChanged, this,
            [this](const QUrl& url) { detached(_state->onUrlChanged(url.toString()), this); });
    connect(_view, &QWebEngineView::loadStarted, this, [this] { scaffoldLoading(true); });
    connect(_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        scaffoldLoading(false);
        // Once the payment is completed, a failed load no longer matters and must not cover the
        // page with an error.
        if (!ok && !_state->isCompleted()) {
            _error->setText(texts().openPaymentPageFailed());
            _stack->setCurrentIndex(1);
        }
    });
    // Back never leaves by itself: the state decides.
    new navigation::PopScope(this, false, [this](bool didPop, const navigation::RouteResult&) {
        // The scope blocks the pop, so didPop is false for an ordinary back request and the state
        // takes over. If the route was popped anyway, nothing is left to decide.
        if (!didPop) {
            detached(_state->onWillPop(), this);
        }
    });
    // Comes last so that the signals of the first load find their handlers connected.
    _view->setUrl(args.url);
}

void PaymentWebViewPage::scaffoldLoading(bool loading)
{
    if (_scaffold) {
        _scaffold->setLoading(loading);
    }
}

void PaymentWebViewPage::reload()
{
    // Brings the browser back before loading; if the load fails again, loadFinished returns to the
    // message.
    _stack->setCurrentIndex(0);
    _view->reload();
}

// Looks for the route whose widget is this page or contains it, since the page may sit inside a
// wrapper. That route is removed by identity, so it need not be the topmost one. Outside a
// navigator this does nothing.
void PaymentWebViewPage::close(bool paid)
{
    navigation::Navigator* navigator = navigation::Navigator::of(this);
    if (!navigator) {
        return;
    }
    for (navigation::Route* route : navigator->routes()) {
        if (route->widget() && (route->widget() == this || route->widget()->isAncestorOf(this))) {
            navigator->removeRoute(route, navigation::RouteResult(QVariant(paid)));
            // Stops at once, because the removal changes the routes and may end this page.
            return;
        }
    }
}

} // namespace korvel::webview
