/*
 * Shows the captcha page in a web view and carries its tokens back to C++. The page calls
 * window.korvelBridge, the injected script forwards the call over a web channel to TurnstileHost,
 * and that object hands the token to the callback given to installTurnstileBridge. The dialog
 * stores the first token and closes, which resumes the coroutine waiting on it; the inline view
 * passes on each token it gets. The bridge has to be installed before setHtml, because installing
 * it replaces the view's page.
 */
#include "webview/turnstile_view.h"

#include "l10n/app_localizations.h"
#include "ui/theme.h"
#include "ui/web_engine_context.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace korvel::webview {
namespace {

// What the page's bridge calls; only the one handler is exposed.
class TurnstileHost : public QObject {
    Q_OBJECT

public:
    explicit TurnstileHost(std::function<void(const QString&)> onToken, QObject* parent)
        : QObject(parent), _onToken(std::move(onToken))
    {
    }

    Q_INVOKABLE void callHandler(const QString& name, const QVariantList& arguments)
    {
        // A call under another name is dropped without an answer to the page.
        if (name != QLatin1String("cfToken")) {
            return;
        }
        // Arguments that yield no token end here, so the callback runs only with a token in hand.
        if (const std::optional<QString> token = account::turnstileTokenFromArguments(arguments); token && _onToken) {
            _onToken(*token);
        }
    }

private:
    std::function<void(const QString&)> _onToken;
};

QString bridgeScript()
{
    // Qt's channel client, then window.korvelBridge.callHandler(name, ...args) once the channel is up.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString script;
    if (file.open(QIODevice::ReadOnly)) {
        script = QString::fromUtf8(file.readAll());
    }
    // The bridge object exists before the channel is up, so early calls wait in pending and are
    // replayed in order once host is set. callHandler('cfToken', 'abc') becomes the name cfToken
    // and the list ['abc'], the two parameters of TurnstileHost::callHandler.
    script += QStringLiteral(R"JS(
(function () {
  var pending = [];
  var host = null;
  window.korvelBridge = {
    callHandler: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      if (host) { host.callHandler(name, args); } else { pending.push([name, args]); }
    }
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.korvelHost;
    pending.forEach(function (call) { host.callHandler(call[0], call[1]); });
    pending = [];
  });
})();
)JS");
    return script;
}

} // namespace

void installTurnstileBridge(QWebEngineView* view, std::function<void(const QString&)> onToken)
{
    ui::prepareWebEngine();
    // A profile of its own, off the record: nothing of the captcha is kept.
    auto* profile = new QWebEngineProfile(view);
    auto* page = new QWebEnginePage(profile, view);
    page->setBackgroundColor(Qt::transparent);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("korvelBridge"));
    bridge.setSourceCode(bridgeScript());
    // Runs ahead of the page's own scripts, so korvelBridge is there for their first call. It must
    // also be the main world: in an isolated one the page would not see the object.
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    page->scripts().insert(bridge);
    auto* channel = new QWebChannel(page);
    // The name must equal the one the script reads from channel.objects. The host belongs to the
    // channel and the channel to the page, so they go when the page goes.
    channel->registerObject(QStringLiteral("korvelHost"), new TurnstileHost(std::move(onToken), channel));
    page->setWebChannel(channel);
    view->setPage(page);
}

QCoro::Task<std::optional<QString>> runTessivTurnstileDialog(QWidget* parent, QString siteKey, QString scriptUrl)
{
    const QString key = siteKey.trimmed();
    if (key.isEmpty()) {
        co_return std::nullopt;
    }
    // The dialog is a child of parent and can be destroyed with it during the wait, hence the
    // guarded pointer and the second test before the token is read.
    QPointer<TessivTurnstileDialog> dialog = new TessivTurnstileDialog(key, scriptUrl, parent);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> answer;
    if (dialog) {
        answer = dialog->token();
        // The coroutine can resume from inside the dialog's own finished signal, so the dialog is
        // deleted later and not on the spot.
        dialog->deleteLater();
    }
    co_return answer;
}

TessivTurnstileDialog::TessivTurnstileDialog(const QString& siteKey, const QString& scriptUrl, QWidget* parent)
    : QDialog(parent)
{
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    setObjectName(QStringLiteral("turnstileDialog"));
    setWindowTitle(texts.securityVerification());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(texts.securityVerification(), this);
    title->setFont(ui::Theme::of(this).font(ui::TextRole::titleMedium));
    layout->addWidget(title);
    ui::prepareWebEngine();
    auto* view = new QWebEngineView(this);
    view->setFixedSize(320, 120);
    installTurnstileBridge(view, [self = QPointer<TessivTurnstileDialog>(this)](const QString& value) {
        if (self && !self->_token) {
            // Stored before accept(), because accept() emits finished and the waiting coroutine
            // then reads token(). The test above keeps a later token from replacing the first.
            self->_token = value;
            self->accept();
        }
    });
    view->setHtml(account::tessivTurnstileHtml(siteKey, scriptUrl));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(this);
    _cancel = buttons->addButton(texts.cancel(), QDialogButtonBox::RejectRole);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TessivTurnstileInline::TessivTurnstileInline(QString siteKey, std::function<void(const QString&)> onToken,
                                             QWidget* parent, const QString& scriptUrl)
    : QWidget(parent), _siteKey(siteKey.trimmed()), _onToken(std::move(onToken))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With a blank key no web view is created: the widget has no height and view() stays null.
    if (_siteKey.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    setFixedHeight(account::kTurnstileInlineHeight);
    ui::prepareWebEngine();
    _view = new QWebEngineView(this);
    const QPointer<TessivTurnstileInline> self(this);
    installTurnstileBridge(_view, [self](const QString& token) {
        if (self && self->_onToken) {
            self->_onToken(token);
        }
    });
    _view->setHtml(account::tessivTurnstileHtml(_siteKey, scriptUrl));
    layout->addWidget(_view);
}

TessivTurnstileInline::~TessivTurnstileInline() = default;

} // namespace korvel::webview

#include "turnstile_view.moc"
