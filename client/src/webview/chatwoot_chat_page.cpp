/*
 * Shows the support chat: an outer page chooses between chat, error text and a view for an absent
 * browser, while an inner widget runs the chat. The inner widget reads the stored conversation
 * token before it builds its browser page, because the token goes into the address it loads. After
 * a successful load it injects a script that passes on the user's data, and searches the page for
 * its current conversation. Tokens from the script, address changes and the search meet in
 * persistConversationToken(). Load results reach the outer page through two callbacks, on which it
 * redraws itself.
 */
#include "webview/chatwoot_chat_page.h"

#include "l10n/app_localizations.h"
#include "webview/chat_web_page.h"
#include "pages/support/support_views.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "ui/web_engine_context.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/page_scaffold.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace korvel::webview {
namespace {

using l10n::texts;

} // namespace

ChatwootWebView::ChatwootWebView(support::ChatEnv env, QString baseUrl, QString websiteToken,
                                 std::optional<UserInfo> userInfo, std::optional<SubscribeInfo> subscribeInfo,
                                 std::function<void()> onLoaded, std::function<void(const QString&)> onError,
                                 QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _baseUrl(std::move(baseUrl)),
      _websiteToken(std::move(websiteToken)),
      _userInfo(std::move(userInfo)),
      _subscribeInfo(std::move(subscribeInfo)),
      _onLoaded(std::move(onLoaded)),
      _onError(std::move(onError))
{
    setObjectName(QStringLiteral("chatwootWebView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _spinner = support::centredSpinner(this);
    _layout->addWidget(_spinner);
    // The profile is made at once; the stored token is read meanwhile.
    takeProfile();
    // Must be set before the read starts. A QCoro task runs at once up to its first suspension, so
    // without a readSecure function startWhenReady() is reached inside this constructor and would
    // find the flag still false.
    _environmentReady = true;
    detached(restoreConversationToken(), this);
}

// Prefers the shared profile and falls back to one of this view's own, made at most once. A
// QWebEngineProfile built without a name keeps its data in memory, so cookies of the fallback end
// with the view.
void ChatwootWebView::takeProfile()
{
    ui::prepareWebEngine();
    _profile = ChatwootWebViewEnv::getEnvironment(_env.homeDir);
    if (!_profile && !_ownProfile) {
        _ownProfile = std::make_unique<QWebEngineProfile>();
        _ownProfile->setHttpUserAgent(support::kCustomerServiceUserAgent);
    }
    if (!_profile) {
        _profile = _ownProfile.get();
    }
}

ChatwootWebView::~ChatwootWebView()
{
    // A QPointer to this view is still set while this body runs, so signals and callbacks that
    // fire during the teardown are stopped by the flag instead.
    _closed = true;
    _retryTimer.reset();
    _harvestTimer.reset();
    if (_view) {
        delete _view;
        _view = nullptr;
    }
    // The page has no parent and QWebEngineView does not own a page handed to setPage(), so it is
    // deleted by hand. It has to go before _ownProfile, which is destroyed after this body, since
    // Qt requires a profile to outlive its pages.
    delete _page;
}

// Server, website token and email together name the stored conversation, so two users on one
// machine keep separate ones. Without a user the email part is nullopt, the key
// restoreConversationToken() also uses as its fallback.
QString ChatwootWebView::cacheKey() const
{
    return support::chatwootConversationKey(_baseUrl, _websiteToken,
                                            _userInfo ? std::optional(_userInfo->email) : std::nullopt);
}

QUrl ChatwootWebView::widgetUrl() const
{
    const QString locale = support::chatwootLocale(_env.localeName ? _env.localeName() : QString());
    return support::chatwootWidgetUrl(_baseUrl, _websiteToken, locale, _token);
}

// Looks under the user's key first and then under the key without an email. An empty stored value
// counts as none. However the read ends, the chat starts as long as the view is still open.
QCoro::Task<> ChatwootWebView::restoreConversationToken()
{
    const QPointer<ChatwootWebView> self(this);
    std::optional<QString> token;
    try {
        if (_env.readSecure) {
            token = co_await _env.readSecure(cacheKey());
            // The view may have been destroyed during the wait, and the next condition reads its
            // members.
            if (!self) {
                co_return;
            }
            // A conversation begun before signing in is taken over.
            if ((!token || token->isEmpty()) && _userInfo && !_userInfo->email.isEmpty()) {
                token =
                    co_await _env.readSecure(support::chatwootConversationKey(_baseUrl, _websiteToken, std::nullopt));
            }
        }
    } catch (...) {
        // A failed read costs only the stored conversation: _token stays unset, and the page loads
        // without one.
        CommonPrint::logCaught(QStringLiteral("reading the Chatwoot conversation"));
        token.reset();
    }
    if (!self || _closed) {
        co_return;
    }
    if (token && !token->isEmpty()) {
        _token = token;
    }
    _tokenRead = true;
    startWhenReady();
}

// Builds the page once both flags are set; the _page test makes a later call do nothing. Scripts,
// channel and handlers are attached before load(), so that the first document already has them.
void ChatwootWebView::startWhenReady()
{
    if (!_tokenRead || !_environmentReady || _page || _closed) {
        return;
    }
    if (_spinner) {
        _spinner->deleteLater();
        _spinner = nullptr;
    }
    if (!_profile) {
        // A sign-out dropped the shared profile while the stored token was read.
        takeProfile();
    }
    _page = new ChatWebPage(_profile, QUrl(_baseUrl),
                            [](QWebEnginePage::JavaScriptConsoleMessageLevel) { return QStringLiteral("Chatwoot: "); });
    _page->setBackgroundColor(Qt::white);
    _page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // Both scripts run before the widget's own code. The stub lets an early
    // ReactNativeWebView.postMessage call succeed without effect, until bridgeScript() puts the
    // working version in its place after the load.
    _page->scripts().insert(documentStartScript(QStringLiteral("korvelBridge"), support::chatBridgeScript()));
    _page->scripts().insert(documentStartScript(
        QStringLiteral("reactNativeStub"),
        QStringLiteral(
            "if (!window.ReactNativeWebView) { window.ReactNativeWebView = { postMessage: function () {} }; }")));
    // setWebChannel() takes no ownership, so the page is made the parent and the channel goes with
    // it.
    auto* channel = new QWebChannel(_page);
    channel->registerObject(QStringLiteral("korvelHost"), &_page->host());
    _page->setWebChannel(channel);
    const QPointer<ChatwootWebView> self(this);
    _page->host().addHandler(QStringLiteral("persistConversationToken"), [self](const QVariantList& arguments) {
        if (self && !arguments.isEmpty()) {
            // A null from the script becomes an empty string, which persistConversationToken()
            // ignores.
            self->persistConversationToken(arguments.first().isNull() ? QString() : arguments.first().toString());
        }
        return QVariant();
    });
    // The address carries the conversation it was loaded with until the widget moves on; Qt may announce that
    // address again after the widget has named a newer conversation, which must not be taken back.
    _loadedWith = _token.value_or(QString());
    // Loaded with A, the widget may report B through the bridge; when Qt then announces the
    // address with A again, it equals _loadedWith and B stays. With no stored token _loadedWith is
    // empty, so a conversation appearing in the address counts as new.
    connect(_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        const QString token = support::chatwootConversationFromUrl(url);
        if (!token.isEmpty() && token != _loadedWith) {
            persistConversationToken(token);
        }
    });
    // Only success and failure matter here; started and stopped loads pass unnoticed. The reload
    // set off by handleLoadError() reports its result here too, which drives the series of
    // retries.
    connect(_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (_closed) {
            return;
        }
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            loadStopped();
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            handleLoadError(info.errorString());
        }
    });
    _view = new QWebEngineView(this);
    _view->setObjectName(QStringLiteral("chatWebView"));
    _view->setPage(_page);
    _layout->addWidget(_view);
    _page->load(widgetUrl());
}

// Values such as the time and the currency are read at the moment of the call, so the script
// reflects the state when the load finished, not when the view was made.
QString ChatwootWebView::userScript() const
{
    const QString locale = support::chatwootLocale(_env.localeName ? _env.localeName() : QString());
    const support::ChatValues attributes = support::chatwootCustomAttributes(
        _userInfo, _subscribeInfo, _env.currencySymbol ? _env.currencySymbol() : QString(), _env.clock->now());
    QStringList lines;
    for (const QString& message : support::chatwootMessages(_userInfo, locale, attributes)) {
        lines << QStringLiteral("window.postMessage(%1, '*');").arg(support::jsString(message));
    }
    return lines.join(u'\n');
}

QString ChatwootWebView::bridgeScript() const
{
    // Events arrive through ReactNativeWebView or as window messages, and the prefix is cut first:
    // 'chatwoot-widget:{"event":"loaded"}' becomes plain JSON. Only the first 'loaded' in a
    // document acts, so the messages the user script posts, which reach the same listener, cannot
    // start it again. The script runs 200 ms later through new Function, which keeps its errors
    // inside the catch. A single arg() call fills the text, so a %1 inside user data is not
    // replaced.
    return QStringLiteral(R"JS(
(function () {
  if (window._chatwootBridgeInstalled) { return; }
  window._chatwootBridgeInstalled = true;
  var userScript = %1;
  var prefix = 'chatwoot-widget:';
  var loadedSeen = false;
  function strip(text) { return text.indexOf(prefix) === 0 ? text.slice(prefix.length) : text; }
  function handle(payload) {
    try {
      var data = typeof payload === 'string' ? JSON.parse(payload) : payload;
      if (!data || data.event !== 'loaded' || loadedSeen) { return; }
      loadedSeen = true;
      var token = data.config && data.config.authToken;
      if (token && window.korvelBridge) { window.korvelBridge.callHandler('persistConversationToken', token); }
      setTimeout(function () {
        try { (new Function(userScript))(); } catch (e) { console.error('[Chatwoot] user script error:', e); }
      }, 200);
    } catch (e) {}
  }
  window.ReactNativeWebView = {
    postMessage: function (data) {
      try { handle(strip(typeof data === 'string' ? data : JSON.stringify(data))); } catch (e) {}
    }
  };
  window.addEventListener('message', function (event) {
    try {
      var text = strip(typeof event.data === 'string' ? event.data : JSON.stringify(event.data));
      if (text.indexOf('"event"') >= 0) { handle(text); }
    } catch (e) {}
  });
})();
)JS")
        .arg(support::jsString(userScript()));
}

// Tries the address, the cookie, two fixed storage keys and finally storage keys containing
// 'conversation', stopping at the first usable value. Usable means 8 to 512 characters after
// trimming, so one of 7 is passed over. Each source has its own try block, so blocked storage or a
// badly encoded cookie does not end the search. A find is both sent through the bridge and
// returned; the second report of it changes nothing.
QString ChatwootWebView::harvestScript(const QString& loadedWith)
{
    return QStringLiteral(R"JS(
(function () {
  function usable(value) {
    if (typeof value !== 'string') { return null; }
    value = value.trim();
    return value.length >= 8 && value.length <= 512 ? value : null;
  }
  // The address keeps the conversation it was loaded with after the widget has named a newer one.
  var loadedWith = %1;
  var token = null;
  try { token = usable(new URL(window.location.href).searchParams.get('cw_conversation')); } catch (e) {}
  if (token === loadedWith) { token = null; }
  if (!token) {
    try {
      document.cookie.split(';').some(function (part) {
        var at = part.indexOf('=');
        if (at < 0 || part.slice(0, at).trim() !== 'cw_conversation') { return false; }
        token = usable(decodeURIComponent(part.slice(at + 1)));
        return !!token;
      });
    } catch (e) {}
  }
  if (!token) {
    try { token = usable(localStorage.getItem('cw_conversation')) || usable(localStorage.getItem('chatwoot_conversation')); } catch (e) {}
  }
  if (!token) {
    try {
      for (var i = 0; i < localStorage.length && !token; i++) {
        var key = localStorage.key(i);
        if (key && key.indexOf('conversation') >= 0) { token = usable(localStorage.getItem(key)); }
      }
    } catch (e) {}
  }
  if (token && window.korvelBridge) {
    try { window.korvelBridge.callHandler('persistConversationToken', token); } catch (e) {}
  }
  return token;
})();
)JS")
        .arg(support::jsString(loadedWith));
}

// Runs after every successful load, reloads included, because a new document has lost the injected
// script.
void ChatwootWebView::loadStopped()
{
    if (!_page) {
        return;
    }
    _page->runJavaScript(bridgeScript(), QWebEngineScript::MainWorld);
    harvest();
    const QPointer<ChatwootWebView> self(this);
    // The first search runs as the load ends; this one, 1.2 s later, picks up a token the widget
    // has stored in between.
    _harvestTimer = _env.clock->schedule(kSecondHarvestMs, [self] {
        if (self && !self->_closed) {
            self->harvest();
        }
    });
    if (_onLoaded) {
        _onLoaded();
    }
}

void ChatwootWebView::harvest()
{
    if (!_page) {
        return;
    }
    const QPointer<ChatwootWebView> self(this);
    // The answer comes asynchronously, possibly after the view has gone, hence the guarded
    // pointer. A search that found nothing returns null and leaves the known token alone.
    _page->runJavaScript(harvestScript(_loadedWith), QWebEngineScript::MainWorld, [self](const QVariant& answer) {
        if (!self || self->_closed || !answer.isValid() || answer.isNull()) {
            return;
        }
        const QString token = answer.toString();
        if (!token.isEmpty() && token != QLatin1String("null")) {
            self->persistConversationToken(token);
        }
    });
}

void ChatwootWebView::handleLoadError(const QString& description)
{
    if (_retryCount < kMaxLoadRetries) {
        // Raised before the delay is worked out: the waits are 2000 × 1, × 2 and × 3 ms, and the
        // fourth failure goes to _onError. A successful load does not set the count back.
        ++_retryCount;
        const QPointer<ChatwootWebView> self(this);
        _retryTimer = _env.clock->schedule(kRetryStepMs * _retryCount, [self] {
            if (self && !self->_closed && self->_page) {
                self->_page->triggerAction(QWebEnginePage::Reload);
            }
        });
        return;
    }
    if (_onError) {
        // The outer page reacts by scheduling this view for deletion, so nothing should follow
        // this call.
        _onError(texts().loadingFailed() + QStringLiteral(": ") + description);
    }
}

// The one place where a reported token is accepted. A rejected token leaves the previous one in
// use, both in _token and in the store.
void ChatwootWebView::persistConversationToken(const QString& token)
{
    if (token.isEmpty() || _closed) {
        return;
    }
    if (token.size() > support::kMaxConversationTokenLength) {
        // Only the length is logged, since the token itself opens the visitor's conversation.
        CommonPrint::log(QStringLiteral("chat conversation token of %1 characters not kept").arg(token.size()),
                         LogLevel::warning);
        return;
    }
    if (_token == token) {
        return;
    }
    // Set before the write begins, so that the same token arriving from a second source meanwhile
    // is seen as known and not written twice.
    _token = token;
    if (_env.writeSecure) {
        detached(_env.writeSecure(cacheKey(), token), this);
    }
}

ChatwootCustomerServicePage::ChatwootCustomerServicePage(support::ChatEnv env, QString baseUrl, QString websiteToken,
                                                         std::optional<UserInfo> userInfo,
                                                         std::optional<SubscribeInfo> subscribeInfo, bool bare,
                                                         QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _baseUrl(std::move(baseUrl)),
      _websiteToken(std::move(websiteToken)),
      _userInfo(std::move(userInfo)),
      _subscribeInfo(std::move(subscribeInfo))
{
    setObjectName(QStringLiteral("chatwootCustomerServicePage"));
    _body = new QWidget;
    _layers = new QGridLayout(_body);
    _layers->setContentsMargins(0, 0, 0, 0);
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
    // The browser is assumed to be there, so the chat starts loading before the check answers.
    // checkRuntime() replaces it only if the answer is no.
    render();
    detached(checkRuntime(), this);
}

ChatwootCustomerServicePage::~ChatwootCustomerServicePage() { _closed = true; }

QCoro::Task<> ChatwootCustomerServicePage::checkRuntime()
{
    const QPointer<ChatwootCustomerServicePage> self(this);
    const bool available = co_await WebView2Checker::isWebView2Available();
    if (!self || _closed) {
        co_return;
    }
    // Redraws on a change only. A yes at the start matches the initial value, and the chat already
    // loading is left undisturbed.
    if (available != _available) {
        _available = available;
        render();
    }
}

// From the error view the old chat is already dropped, so render() makes a new one, which reads
// the token again and has its full three retries.
void ChatwootCustomerServicePage::retry()
{
    if (_closed) {
        return;
    }
    _errorText.clear();
    _loading = true;
    render();
}

// Brings the widgets into line with _available, _errorText and _loading, in that order of
// precedence. Whoever changes one of these calls it afterwards.
void ChatwootCustomerServicePage::render()
{
    if (_cover) {
        _cover->deleteLater();
        _cover = nullptr;
    }
    // A running chat survives a redraw. When its load ends, only the cover disappears; building
    // the chat anew would load the page again and lose what the visitor had typed.
    const bool chatStays = _available && _errorText.isEmpty() && _chat;
    if (!chatStays && _shown) {
        _shown->hide();
        // Deletion is deferred because render() can be called from within the widget being
        // dropped, by a failed load in the chat or a click on Retry. Hiding it keeps it out of
        // sight until then.
        _shown->deleteLater();
        _shown = nullptr;
        _chat = nullptr;
    }
    if (!_available) {
        const QPointer<ChatwootCustomerServicePage> self(this);
        _shown = new CustomerServiceWebView2UnavailableView(
            [self] {
                if (self) {
                    detached(self->checkRuntime(), self);
                }
            },
            _env.openUrl, _body);
    } else if (!_errorText.isEmpty()) {
        _shown = support::chatErrorView(
            _errorText, texts().retry(), [this] { retry(); }, _body);
    } else if (!_chat) {
        const QPointer<ChatwootCustomerServicePage> self(this);
        _chat = new ChatwootWebView(
            _env, _baseUrl, _websiteToken, _userInfo, _subscribeInfo,
            [self] {
                // Later successful loads find _loading false and cause no redraw.
                if (self && !self->_closed && self->_loading) {
                    self->_loading = false;
                    self->render();
                }
            },
            [self](const QString& text) {
                if (self && !self->_closed) {
                    self->_loading = false;
                    self->_errorText = text;
                    self->render();
                }
            },
            _body);
        _shown = _chat;
    }
    // A chat that stayed is already in the layout, so only a newly made view is added.
    if (_shown && _layers->indexOf(_shown) < 0) {
        _layers->addWidget(_shown, 0, 0);
    }
    if (_available && _errorText.isEmpty() && _loading) {
        _cover = support::chatLoadingCover(texts().loading(), _body);
        // Shares the grid cell with the chat, which goes on loading underneath, and so has to be
        // raised above it.
        _layers->addWidget(_cover, 0, 0);
        _cover->raise();
    }
}

} // namespace korvel::webview
