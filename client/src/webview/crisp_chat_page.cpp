/*
 * Puts a Crisp chat on screen in two layers. The outer page settles two independent facts, whether
 * the web runtime is there and which website id to use, and after each one render() turns the
 * state fields into a single visible widget. The inner chat widget loads the embed address, reads
 * its saved state alongside, and injects the setup script when a load stops. The page script
 * reports back through the "onLoad" bridge handler, which marks the chat loaded. Work that resumes
 * after a wait checks that its widget is still alive before touching members.
 */
#include "webview/crisp_chat_page.h"

#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "webview/chat_web_page.h"
#include "pages/support/support_views.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/list_item.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/status_view.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

namespace korvel::webview {
namespace {

using l10n::texts;

ChatSurface::Options crispOptions()
{
    ChatSurface::Options options;
    options.patchGuard = QStringLiteral("_crispXhrPatched");
    options.filter = QStringLiteral("crisp");
    options.withToken = true;
    options.consolePrefix = QStringLiteral("🌐 WebView Console ");
    options.consoleLevel = true;
    options.fileDebugPrefix = QStringLiteral("文件选择错误: ");
    options.maxWidth = ChatWidget::kMaxWidth;
    return options;
}

// A chat the service has not set up: nothing failed, so no failure glyph; the sentence keeps the colour of the
// page's errors and the Retry asks again, placed as the other status messages.
QWidget* notSetUpMessage(const QString& text, QObject* context, std::function<void()> retry, QWidget* parent,
                         QPushButton*& button)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // The stretches share the spare height 3 to 4, so the text sits a little above the middle:
    // with 700 pixels left over, 300 go above and 400 below.
    column->addStretch(3);
    QLabel* sentence = widgets::styledLabel(text, ui::TextRole::bodyLarge, ui::ColorRole::error, view);
    sentence->setObjectName(QStringLiteral("notSetUp"));
    // Plain text keeps QLabel from detecting markup in the sentence and rendering it.
    sentence->setTextFormat(Qt::PlainText);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setWordWrap(true);
    column->addWidget(sentence);
    // Handed back through the reference so the caller can keep a pointer; the button belongs to
    // the view and dies with it.
    button = widgets::retryButton(QStringLiteral("retry"), view);
    // With context as receiver, the connection ends when that object is destroyed, so a late click
    // cannot run the callback on it.
    QObject::connect(button, &QPushButton::clicked, context, std::move(retry));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(4);
    return view;
}

QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// JSON text placed into page script: "</" cannot end the script and the line separators cannot end a string.
QString scriptJson(const QJsonObject& object)
{
    // The replacements work on the finished JSON text and keep its meaning: "</script>" becomes
    // "<\/script>", which JavaScript reads back as the same string.
    QString text = jsonText(object);
    text.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

} // namespace

ChatWidget::ChatWidget(support::ChatEnv env, QString name, QString email, QString webid,
                       support::ChatValues sessionData, std::function<void()> onLoaded, QWidget* parent)
    : ChatSurface(std::move(env), crispOptions(), parent),
      _name(std::move(name)),
      _email(std::move(email)),
      _webid(std::move(webid)),
      _sessionData(std::move(sessionData)),
      _onLoaded(std::move(onLoaded))
{
    setObjectName(QStringLiteral("crispChat"));
    // Must be set before initWebView(), which starts reading the store under this key.
    _cacheKey = support::crispChatCacheKey(_webid, _email);
    connect(_state, &support::ChatLoadState::reloadRequested, this, &ChatWidget::initWebView);
    initWebView();
}

QUrl ChatWidget::address() const { return _env.crispEmbedUrl; }

// Starts a load from scratch, at construction and again on each reload request. The state read and
// the page load run side by side: setupScript() takes whatever has arrived when the load stops,
// and a read that finishes later is not in that script.
void ChatWidget::initWebView()
{
    if (closed()) {
        return;
    }
    _state->startLoading();
    // Cleared before the read starts, because the coroutine runs at once up to its first wait and
    // could already have stored a result that a later reset would wipe.
    _cachedState.reset();
    detached(restoreCachedChatState(), this);
    createWebView();
}

QCoro::Task<> ChatWidget::restoreCachedChatState()
{
    if (!_env.readSecure) {
        co_return;
    }
    const QPointer<ChatWidget> self(this);
    std::optional<QString> stored;
    try {
        // The widget can be destroyed while this waits, hence the QPointer above. A read that
        // throws is logged and leaves stored empty, so it ends like a missing entry.
        stored = co_await _env.readSecure(_cacheKey);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("reading the Crisp chat state"));
    }
    if (!self || !stored) {
        co_return;
    }
    // Text that is not accepted as a snapshot leaves the cached state empty, and the chat starts
    // without one.
    if (const std::optional<Json> snapshot = support::readChatStateSnapshot(*stored)) {
        // The two JSON types share no conversion here, so the value goes through text: dumped by
        // one library, parsed by the other.
        _cachedState = QJsonDocument::fromJson(QByteArray::fromStdString(snapshot->dump())).object().toVariantMap();
    }
}

void ChatWidget::registerHandlers(support::ChatBridgeHost& host)
{
    const QPointer<ChatWidget> self(this);
    // Computed once at registration and captured by value, so the handler answers without touching
    // the widget.
    const QString info = support::crispUploadInfo(_webid, _name, _email, _sessionData);
    host.addHandler(QStringLiteral("UploadInfo"), [info](const QVariantList&) -> QVariant { return info; });
    // Called by the setup script once Crisp's loader has run and the user data has been pushed;
    // this is what ends the loading state after an injection.
    host.addHandler(QStringLiteral("onLoad"), [self](const QVariantList&) -> QVariant {
        if (self && !self->closed()) {
            self->_state->markLoaded();
            // Calling an empty std::function would throw, so an absent callback is skipped.
            if (self->_onLoaded) {
                self->_onLoaded();
            }
        }
        return {};
    });
    // Agent messages need nothing of the host.
    host.addHandler(QStringLiteral("onAgentMessage"), [](const QVariantList&) -> QVariant { return {}; });
}

// Builds the script from the data literal, the shared snapshot functions, the Crisp setup and the
// file takeover. The snapshot is restored before the loader element is added, so Crisp starts with
// the saved token and storage in place. The script returns true at once while setup goes on in a
// promise; its return value therefore says nothing about Crisp being ready. If the loader fails,
// the promise ends in a console error and "onLoad" is not called.
QString ChatWidget::setupScript() const
{
    // Written by hand: the session values keep their order, which a JSON object of Qt's would sort.
    QStringList session;
    for (const auto& [key, value] : _sessionData) {
        session << support::jsString(key) + u':' + support::jsString(value);
    }
    const QString cache = scriptJson(_cachedState ? QJsonObject::fromVariantMap(*_cachedState) : QJsonObject());
    // All five values go into one arg() call, which fills the markers in a single pass. A user
    // named "%1" therefore keeps that name; chained calls would replace it with a later value.
    const QString data =
        QStringLiteral("{\"webid\":%1,\"name\":%2,\"email\":%3,\"session_data\":{%4},\"state_cache\":%5}")
            .arg(support::jsString(_webid), support::jsString(_name), support::jsString(_email), session.join(u','),
                 cache);
    // Each arg() binds to the literal right before it, not to the whole sum: the loader address
    // fills %1 in the first raw block and the data fills %1 in the last. The shared functions
    // between them are not scanned for markers.
    return QStringLiteral("(function () {\n"
                          "  window.CRISP_RUNTIME_CONFIG = { lock_maximized: true, cross_origin_cookies: true };\n")
           + support::chatSnapshotFunctions(QStringLiteral("crisp"))
           + QStringLiteral(R"JS(
  function setupCrisp(data) {
    return new Promise(function (resolve) {
      try {
        if (window.crispInitialized) { resolve(true); return; }
        try {
          var cache = data.state_cache || {};
          if (typeof cache.crispTokenId === 'string' && cache.crispTokenId) { window.CRISP_TOKEN_ID = cache.crispTokenId; }
          restoreSnapshot(cache);
        } catch (e) { console.warn('Restore crisp cache failed:', e); }
        window.$crisp = [];
        window.CRISP_WEBSITE_ID = data.webid;
        var loader = document.createElement('script');
        loader.src = %1;
        loader.async = true;
        loader.onerror = function (e) { console.error('Crisp initialization error:', e); resolve(false); };
        loader.onload = function () {
          try {
            if (data.email) { window.$crisp.push(['set', 'user:email', [data.email]]); }
            if (data.name) { window.$crisp.push(['set', 'user:nickname', [data.name]]); }
            var session = data.session_data || {};
            var pairs = Object.keys(session).map(function (k) { return [k, session[k]]; });
            if (pairs.length) { window.$crisp.push(['set', 'session:data', [pairs]]); }
            window.$crisp.push(['on', 'message:received', function (message) {
              try {
                if (message && message.content && hasBridge()) {
                  window.korvelBridge.callHandler('onAgentMessage', message.content);
                }
              } catch (e) {}
              sendSnapshot(true);
            }]);
            startSaving(true);
            window.crispInitialized = true;
            if (hasBridge()) { window.korvelBridge.callHandler('onLoad'); }
            sendSnapshot(true);
            resolve(true);
          } catch (e) { console.error('Crisp initialization error:', e); resolve(false); }
        };
        (document.head || document.documentElement).appendChild(loader);
      } catch (e) { console.error('Crisp initialization error:', e); resolve(false); }
    });
  }
)JS")
                 .arg(support::jsString(_env.crispLoaderUrl.toString()))
           + support::chatFileTakeoverFunction(QStringLiteral("[Crisp]"), false)
           + QStringLiteral(R"JS(
  var data = %1;
  setupCrisp(data).then(function (ok) {
    if (!ok) { throw new Error('Crisp initialization failed'); }
    setTimeout(installFileTakeover, 1000);
  }).catch(function (e) { console.error('Crisp setup error:', e); throw e; });
  return true;
})();
)JS")
                 .arg(data);
}

// Asks the page whether Crisp is already set up and injects the script if not. The answer arrives
// later in a callback, so the widget is checked again there.
void ChatWidget::loadStopped()
{
    const QPointer<ChatWidget> self(this);
    runScript(QStringLiteral("(window.crispInitialized || false)"), [self](const QVariant& initialised) {
        if (!self || self->closed()) {
            return;
        }
        // The flag lives in the page's window, so it is set when an earlier injection finished in
        // the same document. Injecting again would load Crisp twice; marking the chat loaded is
        // enough.
        if (initialised.toBool()) {
            self->_state->markLoaded();
            if (self->_onLoaded) {
                self->_onLoaded();
            }
            return;
        }
        // Built at this moment, not earlier, so that a cached state which arrived during the page
        // load is included. The result is ignored because readiness comes through "onLoad".
        self->runScript(self->setupScript(), [](const QVariant&) {});
        qDebug().noquote() << QStringLiteral("Crisp: script injected");
        // Diagnostic only; the callback captures nothing and changes no state.
        self->runScript(QStringLiteral("!!window.korvelBridge"), [](const QVariant& present) {
            qDebug().noquote() << QStringLiteral("Crisp: page bridge present: %1").arg(present.toBool());
        });
    });
}

CustomerServicePage::CustomerServicePage(support::ChatEnv env, std::optional<UserInfo> userInfo,
                                         std::optional<SubscribeInfo> subscribeInfo, bool bare, QWidget* parent)
    : QWidget(parent), _env(std::move(env)), _userInfo(std::move(userInfo)), _subscribeInfo(std::move(subscribeInfo))
{
    setObjectName(QStringLiteral("crispCustomerServicePage"));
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
    // Gives the page content before either check ends: the runtime is assumed present and no id is
    // known yet, so this shows the spinner. The two checks may finish in either order, and each
    // renders again.
    render();
    detached(checkRuntime(), this);
    initCrisp();
}

// Set before the base destructor runs, so code that resumes or is called during destruction stops
// at its _closed check.
CustomerServicePage::~CustomerServicePage() { _closed = true; }

// Does not render by itself, so after a Retry the old message stays up until the new result is in.
void CustomerServicePage::initCrisp()
{
    if (_closed) {
        return;
    }
    detached(resolveWebsiteId(), this);
}

QCoro::Task<> CustomerServicePage::checkRuntime()
{
    const QPointer<CustomerServicePage> self(this);
    const bool available = co_await WebView2Checker::isWebView2Available();
    if (!self || _closed) {
        co_return;
    }
    _available = available;
    // Runs even when the answer matches the assumption; render() leaves a chat that is already
    // showing alone.
    render();
}

QCoro::Task<> CustomerServicePage::resolveWebsiteId()
{
    const QPointer<CustomerServicePage> self(this);
    // The value in force wins over a fetch. Trimming makes a value of spaces count as empty, so it
    // leads to the fetch as well.
    const QString current = _env.currentCrispValue ? _env.currentCrispValue().trimmed() : QString();
    if (!current.isEmpty()) {
        _websiteId = current;
        // _notSetUp can keep its old value here, since render() looks at it only together with a
        // non-empty error text.
        _errorText.clear();
        render();
        co_return;
    }
    QString failure;
    QString fetched;
    try {
        if (_env.fetchCrispValue) {
            fetched = (co_await _env.fetchCrispValue()).trimmed();
        }
    } catch (const std::exception& error) {
        // Kept in a local, because the page may be gone by now and members must wait for the check
        // below.
        failure = QString::fromUtf8(error.what());
    }
    if (!self || _closed) {
        co_return;
    }
    // Cleared for each fetched result, so a real failure after an earlier "not set up" is drawn as
    // a failure.
    _notSetUp = false;
    if (!failure.isEmpty()) {
        _errorText = texts().loadingFailed() + QStringLiteral(": ") + failure;
    } else if (fetched.isEmpty()) {
        // Nothing failed: the service names no chat. The page's title already says which service.
        _notSetUp = true;
        _errorText = texts().noAvailable();
    } else {
        _websiteId = fetched;
        _errorText.clear();
    }
    render();
}

// Chooses the view by priority: missing runtime, chat not set up, failure, spinner while no id is
// known, then the chat. The order matters, because an id from an earlier attempt may still be
// present when an error is to be shown.
void CustomerServicePage::render()
{
    // Rebuilding would throw away the web view with the running conversation, so a chat that is
    // still valid stays as it is.
    const bool keepChat = _available && _errorText.isEmpty() && _websiteId && _chat;
    if (keepChat) {
        return;
    }
    if (_shown) {
        _shown->hide();
        // Deletion waits for the event loop because this may run inside a click of the view's own
        // Retry button: with a value in force, initCrisp() gets here without waiting. Hiding takes
        // the old view off the screen meanwhile.
        _shown->deleteLater();
        _shown = nullptr;
        // Both point into the view being deleted, so they are cleared with it.
        _chat = nullptr;
        _retry = nullptr;
    }
    if (!_available) {
        const QPointer<CustomerServicePage> self(this);
        _shown = new CustomerServiceWebView2UnavailableView(
            [self] {
                if (self) {
                    detached(self->checkRuntime(), self);
                }
            },
            _env.openUrl, _body);
    } else if (!_errorText.isEmpty() && _notSetUp) {
        _shown = notSetUpMessage(
            _errorText, this, [this] { initCrisp(); }, _body, _retry);
    } else if (!_errorText.isEmpty()) {
        widgets::StatusMessage* failure = widgets::failureMessage(
            _errorText, this, [this] { initCrisp(); }, QStringLiteral("retry"), _body);
        // Yields null instead of reading past the end should the message have no buttons.
        _retry = failure->buttons().value(0);
        _shown = failure;
    } else if (!_websiteId) {
        _shown = support::centredSpinner(_body);
    } else {
        // The branch above guarantees an id. User and session values are taken now and stay fixed
        // for this chat widget, reloads included.
        _chat = new ChatWidget(
            _env, support::crispUserName(_userInfo), support::crispUserEmail(_userInfo), *_websiteId,
            support::crispSessionData(_env.appVersion, _subscribeInfo), [] {}, _body);
        _shown = _chat;
    }
    _bodyLayout->addWidget(_shown);
}

} // namespace korvel::webview
