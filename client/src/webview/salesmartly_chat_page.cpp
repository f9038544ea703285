/*
 * Shows a Salesmartly chat, creating it only after the saved chat state has been read, so that the
 * state can be handed over at construction. Until then render() shows a spinner, and without the
 * web runtime a view that offers another check. When a load stops, the chat injects one script
 * that restores the saved state, starts saving it and reports "onLoad" over the bridge. The
 * loading state ends through that report, through a flag left by an earlier injection, or when the
 * script gives no answer.
 */
#include "webview/salesmartly_chat_page.h"

#include "l10n/app_localizations.h"
#include "webview/chat_web_page.h"
#include "pages/support/support_views.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/page_scaffold.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>

namespace korvel::webview {
namespace {

using l10n::texts;

ChatSurface::Options salesmartlyOptions()
{
    ChatSurface::Options options;
    options.patchGuard = QStringLiteral("_salesmartlyXhrPatched");
    options.filter = QStringLiteral("sales");
    options.consolePrefix = QStringLiteral("Salesmartly Console: ");
    options.fileDebugPrefix = QStringLiteral("Salesmartly 文件选择错误: ");
    options.userAgent = support::kCustomerServiceUserAgent;
    return options;
}

} // namespace

SalesmartlyChat::SalesmartlyChat(support::ChatEnv env, QUrl address, QString cacheKey,
                                 std::optional<QVariantMap> cachedState, QWidget* parent)
    : ChatSurface(std::move(env), salesmartlyOptions(), parent),
      _address(std::move(address)),
      _cachedState(std::move(cachedState))
{
    setObjectName(QStringLiteral("salesmartlyChat"));
    _cacheKey = std::move(cacheKey);
    // A reload creates a new web view but keeps the state passed in at construction; the store is
    // not read again.
    connect(_state, &support::ChatLoadState::reloadRequested, this, &SalesmartlyChat::createWebView);
    _state->startLoading();
    createWebView();
}

void SalesmartlyChat::registerHandlers(support::ChatBridgeHost& host)
{
    const QPointer<SalesmartlyChat> self(this);
    host.addHandler(QStringLiteral("onLoad"), [self](const QVariantList&) -> QVariant {
        if (self && !self->closed()) {
            self->_state->markLoaded();
        }
        return {};
    });
}

// Each load start puts the chat back to loading, so every load needs its own loaded mark from the
// paths below.
void SalesmartlyChat::loadStarted() { _state->startLoading(); }

QString SalesmartlyChat::injectionScript() const
{
    // Without a saved state this becomes "{}". The escapes keep the JSON harmless to the
    // surrounding script: "</" turns into "<\/", which reads back as the same text.
    QString cache =
        QString::fromUtf8(QJsonDocument(_cachedState ? QJsonObject::fromVariantMap(*_cachedState) : QJsonObject())
                              .toJson(QJsonDocument::Compact));
    cache.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    cache.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    cache.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    // The arg() at the end applies to the last block alone, so percent signs in the shared
    // functions stay untouched. Restoring and saving each have their own try, which lets the rest
    // run if one fails. The installed flag is set before "onLoad" is sent, and the takeover itself
    // waits 1.5 seconds.
    return QStringLiteral("(function () {\n") + support::chatSnapshotFunctions(QStringLiteral("sales"))
           + support::chatFileTakeoverFunction(QStringLiteral("[Salesmartly]"), true)
           + QStringLiteral(R"JS(
  try { restoreSnapshot(%1); } catch (e) {}
  try { startSaving(false); } catch (e) {}
  setTimeout(installFileTakeover, 1500);
  window._salesmartlyFileInterceptorInstalled = true;
  if (hasBridge()) { window.korvelBridge.callHandler('onLoad'); }
  sendSnapshot(false);
  return true;
})();
)JS")
                 .arg(cache);
}

// Checks the page's flag first, so a second load stop in the same document does not start a second
// round of saving and file takeover.
void SalesmartlyChat::loadStopped()
{
    const QPointer<SalesmartlyChat> self(this);
    runScript(QStringLiteral("(window._salesmartlyFileInterceptorInstalled || false)"), [self](const QVariant& done) {
        if (!self || self->closed()) {
            return;
        }
        if (done.toBool()) {
            self->_state->markLoaded();
            return;
        }
        // A truthy answer needs no action here, since the script has by then made its "onLoad"
        // call if the bridge was present.
        self->runScript(self->injectionScript(), [self](const QVariant& result) {
            // A script that failed in the page answers nothing: the chat still counts as loaded.
            if (!result.toBool()) {
                qDebug().noquote() << QStringLiteral("Salesmartly JS 注入失败: no answer");
                if (self && !self->closed()) {
                    self->_state->markLoaded();
                }
            }
        });
    });
}

SalesmartlyCustomerServicePage::SalesmartlyCustomerServicePage(support::ChatEnv env, QUrl address,
                                                               std::optional<UserInfo> userInfo, bool bare,
                                                               QWidget* parent)
    : QWidget(parent), _env(std::move(env)), _address(std::move(address))
{
    setObjectName(QStringLiteral("salesmartlyCustomerServicePage"));
    // The key combines the chat address with the user's email; without a user the email part is
    // absent rather than an empty string.
    _cacheKey = support::buildCustomerServiceCacheKey(_address.toString(),
                                                      userInfo ? std::optional(userInfo->email) : std::nullopt);
    _body = new QWidget;
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (bare) {
        column->addWidget(_body);
    } else {
        widgets::CommonScaffoldProps props;
        props.body = _body;
        props.title = texts().onlineCustomerService();
        column->addWidget(new widgets::CommonScaffold(std::move(props), this));
    }
    // Gives the body a view before the two coroutines finish. They are independent, and either may
    // be the one that leads to the next render.
    render();
    detached(checkRuntime(), this);
    detached(initChatCache(), this);
}

SalesmartlyCustomerServicePage::~SalesmartlyCustomerServicePage() { _closed = true; }

QCoro::Task<> SalesmartlyCustomerServicePage::checkRuntime()
{
    const QPointer<SalesmartlyCustomerServicePage> self(this);
    const bool available = co_await WebView2Checker::isWebView2Available();
    if (!self || _closed) {
        co_return;
    }
    // Renders on a change only, so a repeated check with the same answer leaves the current view
    // in place.
    if (available != _available) {
        _available = available;
        render();
    }
}

QCoro::Task<> SalesmartlyCustomerServicePage::initChatCache()
{
    const QPointer<SalesmartlyCustomerServicePage> self(this);
    std::optional<QString> stored;
    try {
        if (_env.readSecure) {
            // May outlast the page, so the result stays in a local until the check below. A
            // missing reader or a failed read leaves it empty.
            stored = co_await _env.readSecure(_cacheKey);
        }
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("reading the SaleSmartly chat state"));
    }
    if (!self || _closed) {
        co_return;
    }
    if (stored) {
        if (const std::optional<Json> snapshot = support::readChatStateSnapshot(*stored)) {
            _cachedState = QJsonDocument::fromJson(QByteArray::fromStdString(snapshot->dump())).object().toVariantMap();
        }
    }
    // Set whatever the read gave, including nothing or an error; otherwise the spinner would stay
    // and no chat would be created.
    _cacheRead = true;
    render();
}

void SalesmartlyCustomerServicePage::render()
{
    // A running chat is kept, since a rebuild would drop its web view and the conversation in it.
    if (_chat && _available && _cacheRead) {
        return;
    }
    if (_shown) {
        _shown->hide();
        // Deferred because the old view may be the one whose own callback led here; deleting it
        // directly could pull it away from under that call.
        _shown->deleteLater();
        _shown = nullptr;
        _chat = nullptr;
        _unavailable = nullptr;
    }
    // Tested before the runtime: the chat takes its saved state through the constructor alone, so
    // it must not be built earlier.
    if (!_cacheRead) {
        _shown = support::centredSpinner(_body);
    } else if (!_available) {
        // The callback is held by the view, so it guards against a page that has gone.
        const QPointer<SalesmartlyCustomerServicePage> self(this);
        _unavailable = new CustomerServiceWebView2UnavailableView(
            [self] {
                if (self) {
                    detached(self->checkRuntime(), self);
                }
            },
            _env.openUrl, _body);
        _shown = _unavailable;
    } else {
        _chat = new SalesmartlyChat(_env, _address, _cacheKey, _cachedState, _body);
        _shown = _chat;
    }
    _bodyLayout->addWidget(_shown);
}

} // namespace korvel::webview
