/*
 * Loads a chat page in a web view and swaps what lies over it as the load goes on. ChatLoadState
 * drives the display: its changed signal runs render, which shows a loading cover or an error view
 * and, on an error, drops the web view. createWebView gives each load a new profile, page and
 * view, wired up before the address is loaded. close sets the closed flag, takes the page out of
 * the members and lets it live on just long enough to give a last snapshot.
 */
#include "webview/chat_surface.h"

#include "l10n/app_localizations.h"
#include "webview/chat_web_page.h"
#include "ui/theme.h"
#include "ui/web_engine_context.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTimer>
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

// A page that never answers its last snapshot is still let go.
constexpr int kLastSnapshotLimitMs = 5'000;

QString errorKind(const QWebEngineLoadingInfo& info)
{
    const QMetaEnum domains = QMetaEnum::fromType<QWebEngineLoadingInfo::ErrorDomain>();
    const char* name = domains.valueToKey(info.errorDomain());
    return name ? QString::fromLatin1(name) : QStringLiteral("Error");
}

// Wraps everything in a function called at once, so the script's value is the snapshot, or null
// when collecting throws. arg applies to the second literal only, so a percent sign in the filter
// functions is left alone.
QString lastSnapshotScript(const QString& filter, bool withToken)
{
    return QStringLiteral("(function () {\n") + support::chatSnapshotFunctions(filter)
           + QStringLiteral("  try { return collectSnapshot(%1); } catch (e) { return null; }\n})();")
                 .arg(withToken ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

// Needs no surface, so close can use it from a callback that runs after the surface has gone. The
// limit counts bytes of compact UTF-8 JSON, and a snapshot of exactly that size is kept. A result
// that is no map, such as the null of a failed script, is dropped.
void storeChatSnapshot(const support::ChatEnv& env, const QString& key, const QVariant& snapshot)
{
    if (snapshot.typeId() != QMetaType::QVariantMap || !env.writeSecure) {
        return;
    }
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(snapshot.toMap())).toJson(QJsonDocument::Compact);
    if (json.size() > support::kMaxChatSnapshotBytes) {
        CommonPrint::log(QStringLiteral("chat state of %1 bytes not kept: more than %2")
                             .arg(json.size())
                             .arg(support::kMaxChatSnapshotBytes),
                         LogLevel::warning);
        return;
    }
    const QString text = QString::fromUtf8(json);
    // Failures are only logged: the chat then starts without this state next time.
    detached(env.writeSecure(key, text), QCoreApplication::instance());
}

// Builds only the empty frame: address and registerHandlers are pure virtual here, so
// createWebView has to wait for the derived class. _env is declared before _state, so its clock,
// which must not be null, is in place when _state is made.
ChatSurface::ChatSurface(support::ChatEnv env, Options options, QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _options(std::move(options)),
      _state(new support::ChatLoadState(*_env.clock, this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::Theme::of(this).color(ui::ColorRole::surface));
    setPalette(palette);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _area = new QWidget(this);
    _area->setMaximumWidth(_options.maxWidth);
    outer->addWidget(_area);
    // The web view, the cover and the error view share cell 0, 0 and overlap; raise and lower
    // settle which one shows.
    _layers = new QGridLayout(_area);
    _layers->setContentsMargins(0, 0, 0, 0);
    connect(_state, &support::ChatLoadState::changed, this, &ChatSurface::render);
}

// Does nothing after an explicit close. The derived part has gone by now, so close must not call a
// virtual method.
ChatSurface::~ChatSurface() { close(); }

QString ChatSurface::levelName(int level)
{
    switch (level) {
    case QWebEnginePage::WarningMessageLevel:
        return QStringLiteral("warning");
    case QWebEnginePage::ErrorMessageLevel:
        return QStringLiteral("error");
    default:
        return QStringLiteral("info");
    }
}

void ChatSurface::createWebView()
{
    disposeWebView();
    ui::prepareWebEngine();
    // In memory only: what the chat keeps survives in the encrypted snapshot, not in the clear on disk.
    _profile = new QWebEngineProfile();
    if (!_options.userAgent.isEmpty()) {
        _profile->setHttpUserAgent(_options.userAgent);
    }
    // Copied, so that the prefix function holds nothing of the surface, which the page can
    // outlive. With the prefix Chat and levels on, a warning starts with "Chat[warning]: ".
    const QString prefix = _options.consolePrefix;
    const bool withLevel = _options.consoleLevel;
    ChatWebPage::ConsolePrefix consolePrefix = [prefix,
                                                withLevel](QWebEnginePage::JavaScriptConsoleMessageLevel level) {
        return withLevel ? prefix + u'[' + levelName(level) + QStringLiteral("]: ") : prefix;
    };
    _page = new ChatWebPage(_profile, address(), consolePrefix);
    // What shows before the chat paints its own page.
    _page->setBackgroundColor(ui::Theme::of(this).color(ui::ColorRole::surface));
    _page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    _page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, true);
    _page->scripts().insert(documentStartScript(QStringLiteral("korvelBridge"), support::chatBridgeScript()));
    _page->scripts().insert(
        documentStartScript(QStringLiteral("uploadPatch"), support::chatUploadPatchScript(_options.patchGuard)));
    auto* channel = new QWebChannel(_page);
    channel->registerObject(QStringLiteral("korvelHost"), &_page->host());
    _page->setWebChannel(channel);

    support::ChatBridgeHost& host = _page->host();
    registerHandlers(host);
    // The page lives on after close, maybe longer than the surface, so its handlers check a
    // guarded pointer instead of using this.
    const QPointer<ChatSurface> self(this);
    host.addHandler(QStringLiteral("persistChatState"), [self](const QVariantList& arguments) -> QVariant {
        if (self && !self->closed() && !arguments.isEmpty()) {
            self->storeSnapshot(arguments.first());
        }
        return {};
    });
    host.addHandler(QStringLiteral("selectFile"), [self](const QVariantList&) -> QVariant {
        if (!self) {
            return QVariantMap{{QStringLiteral("success"), false}};
        }
        return support::selectChatFile(self->_env.pickFile, self->_options.fileDebugPrefix);
    });

    // A replaced page is deleted only later and may still report; comparing it with the current
    // one keeps its events from reaching the new load.
    connect(_page, &QWebEnginePage::loadingChanged, this, [this, page = _page](const QWebEngineLoadingInfo& info) {
        if (page != _page || closed()) {
            return;
        }
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            loadStarted();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            // Stands for a load that succeeded; LoadStoppedStatus below changes nothing.
            loadStopped();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            _state->fail(support::chatLoadErrorText(errorKind(info), info.errorString()));
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        }
    });
    _view = new QWebEngineView(_area);
    _view->setObjectName(QStringLiteral("chatWebView"));
    _view->setPage(_page);
    _layers->addWidget(_view, 0, 0);
    _view->lower();
    // Comes last, because the scripts have to be in place before the document is created and the
    // handlers before its script calls them.
    _page->load(address());
}

// Drops the page without asking for a snapshot, unlike close. Deletion waits for the event loop,
// so a call from inside one of the page's own signals does not destroy it midway.
void ChatSurface::disposeWebView()
{
    if (_view) {
        _view->hide();
        _view->deleteLater();
        _view = nullptr;
    }
    if (_page) {
        QWebEngineProfile* profile = _profile;
        // The profile goes after its page.
        connect(_page, &QObject::destroyed, profile, &QObject::deleteLater);
        _page->deleteLater();
        _page = nullptr;
        _profile = nullptr;
    }
}

void ChatSurface::close()
{
    if (_state->closed()) {
        return;
    }
    // From here on persistChatState and the loading events are ignored, though the page still
    // runs.
    _state->close();
    if (!_page) {
        return;
    }
    ChatWebPage* page = _page;
    QWebEngineProfile* profile = _profile;
    _page = nullptr;
    _profile = nullptr;
    if (_view) {
        _view->hide();
        // Out of the widget tree, so destroying _area does not delete it at once.
        _view->setParent(nullptr);
        _view->deleteLater();
        _view = nullptr;
    }
    page->host().removeHandler(QStringLiteral("persistChatState"));
    page->host().removeHandler(QStringLiteral("selectFile"));
    page->host().removeHandler(QStringLiteral("onLoad"));
    connect(page, &QObject::destroyed, profile, &QObject::deleteLater);
    // The last snapshot is taken from the page after the view has gone, and kept in the background.
    const support::ChatEnv env = _env;
    const QString key = cacheKey();
    // The callback may run after the surface is destroyed, hence the copies of env and key and no
    // use of this.
    page->runJavaScript(lastSnapshotScript(_options.filter, _options.withToken), QWebEngineScript::MainWorld,
                        [env, key, page](const QVariant& result) {
                            storeChatSnapshot(env, key, result);
                            page->deleteLater();
                        });
    // Whichever comes first, the result or this limit, lets the page go. With the page as its
    // context the timer lapses when the page has already gone.
    QTimer::singleShot(kLastSnapshotLimitMs, page, &QObject::deleteLater);
}

// done is not called when there is no page, when the surface has gone, or when another page has
// taken the place of the one asked.
void ChatSurface::runScript(const QString& script, std::function<void(const QVariant&)> done)
{
    if (!_page) {
        return;
    }
    const QPointer<ChatWebPage> page(_page);
    const QPointer<ChatSurface> self(this);
    _page->runJavaScript(script, QWebEngineScript::MainWorld, [self, page, done](const QVariant& result) {
        if (self && page && page == self->_page && done) {
            done(result);
        }
    });
}

void ChatSurface::storeSnapshot(const QVariant& snapshot) { storeChatSnapshot(_env, cacheKey(), snapshot); }

// Rebuilds what lies over the web view from the state alone, so it can run again at any change.
// The old widgets are deleted later because the retry button's own click may lead here.
void ChatSurface::render()
{
    if (_cover) {
        _cover->deleteLater();
        _cover = nullptr;
    }
    if (_error) {
        _error->deleteLater();
        _error = nullptr;
    }
    switch (_state->phase()) {
    case support::ChatLoadState::Phase::error: {
        // The web view leaves the page; a retry makes a new one.
        disposeWebView();
        // A sentence a person can act on; the engine's own words only on request.
        const QString text = _state->errorText().isEmpty() ? texts().loadingFailed() : texts().chatCouldNotOpen();
        // Names the attempt a click would start: after no retries it is number 1 of kMaxRetries.
        // The label is empty when the state offers no button.
        const QString label = _state->offersRetryButton() ? texts().retryWithCount(_state->retryCount() + 1,
                                                                                   support::ChatLoadState::kMaxRetries)
                                                          : QString();
        const QPointer<support::ChatLoadState> state(_state);
        _error = support::chatErrorView(
            text, label,
            [state] {
                if (state) {
                    state->retry();
                }
            },
            _area, _state->errorText());
        _layers->addWidget(_error, 0, 0);
        _error->raise();
        break;
    }
    case support::ChatLoadState::Phase::loading:
        _cover = support::chatLoadingCover(QString(), _area);
        _layers->addWidget(_cover, 0, 0);
        _cover->raise();
        break;
    case support::ChatLoadState::Phase::initial:
    case support::ChatLoadState::Phase::loaded:
        break;
    }
}

} // namespace korvel::webview
