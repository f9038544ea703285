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
        if (name != QLatin1String("cfToken")) {
            return;
        }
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
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    page->scripts().insert(bridge);
    auto* channel = new QWebChannel(page);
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
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("turnstileDialog"));
    dialog->setWindowTitle(texts.securityVerification());
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(texts.securityVerification(), dialog);
    title->setFont(ui::Theme::of(dialog).font(ui::TextRole::titleMedium));
    layout->addWidget(title);
    ui::prepareWebEngine();
    auto* view = new QWebEngineView(dialog);
    view->setFixedSize(320, 120);
    auto token = std::make_shared<std::optional<QString>>();
    installTurnstileBridge(view, [dialog, token](const QString& value) {
        if (dialog && !*token) {
            *token = value;
            dialog->accept();
        }
    });
    view->setHtml(account::tessivTurnstileHtml(key, scriptUrl));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(texts.cancel(), QDialogButtonBox::RejectRole);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) {
        dialog->deleteLater();
    }
    const std::optional<QString> answer = *token;
    co_return answer;
}

TessivTurnstileInline::TessivTurnstileInline(QString siteKey, std::function<void(const QString&)> onToken,
                                             QWidget* parent, const QString& scriptUrl)
    : QWidget(parent), _siteKey(siteKey.trimmed()), _onToken(std::move(onToken))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
