/*
 * Supplies the parts a chat page is put together from: script text to inject, the host object that
 * answers it, file picking, and the native loading and error views. A call in page script goes
 * through window.korvelBridge to the host object, which runs the handler registered under that
 * name, and the result resolves the script's promise. The snapshot and file takeover scripts use
 * this route with the names persistChatState and selectFile, so the page must register handlers
 * under exactly those names. Both are bare function definitions to embed in a surrounding
 * function, while the bridge and upload scripts run by themselves.
 */
#include "pages/support/customer_service_web_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/support/support_views.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "widgets/status_view.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QVBoxLayout>

namespace korvel::support {
namespace {

using l10n::texts;

} // namespace

// An unregistered name yields an invalid QVariant instead of an error, so the calling script's
// promise still resolves and has to check its result.
QVariant ChatBridgeHost::callHandler(const QString& name, const QVariantList& arguments)
{
    const auto found = _handlers.constFind(name);
    if (found == _handlers.constEnd()) {
        return {};
    }
    // Copied: a handler may remove itself.
    const Handler handler = *found;
    return handler(arguments);
}

// Joins Qt's web channel library from the resources with the bridge code. The library text has to
// come first, because the bridge constructs a QWebChannel as soon as it runs. The host object must
// be registered on the channel as korvelHost, the name the script looks up.
QString chatBridgeScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString script;
    if (file.open(QIODevice::ReadOnly)) {
        script = QString::fromUtf8(file.readAll());
    }
    // Calls made before the channel is connected wait in pending together with their resolve
    // function and are sent in their original order once the host object arrives. The check at the
    // top makes a second injection into the same document do nothing, so a bridge that already
    // holds waiting calls is not replaced.
    script += QStringLiteral(R"JS(
(function () {
  if (window.korvelBridge) { return; }
  var pending = [];
  var host = null;
  function send(call) { host.callHandler(call[0], call[1], function (result) { call[2](result); }); }
  window.korvelBridge = {
    callHandler: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      return new Promise(function (resolve) {
        var call = [name, args, resolve];
        if (host) { send(call); } else { pending.push(call); }
      });
    }
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.korvelHost;
    pending.forEach(send);
    pending = [];
  });
})();
)JS");
    return script;
}

// The guard names a property of window that is set on the first run; a later run with the same
// guard returns early, so XMLHttpRequest and fetch are not wrapped twice. The name is inserted as
// a quoted literal inside window[...], so it need not be a valid identifier.
QString chatUploadPatchScript(const QString& guard)
{
    // The proxy binds methods to the real request because native ones reject a proxy as their
    // this. Sharing the prototype and copying the state constants keeps instanceof checks and uses
    // such as XMLHttpRequest.DONE working. A header that cannot be set is ignored so the send
    // still goes ahead. For fetch, only a form-data body passed in init without a credentials
    // option is changed, on a copy of init, so an explicit choice by the page stands.
    return QStringLiteral(R"JS(
(function () {
  if (window[%1]) { return; }
  window[%1] = true;
  var RealXHR = window.XMLHttpRequest;
  function PatchedXHR() {
    var xhr = new RealXHR();
    var realSend = xhr.send;
    xhr.send = function (body) {
      if (typeof FormData !== 'undefined' && body instanceof FormData) {
        try { xhr.setRequestHeader('X-Requested-With', 'XMLHttpRequest'); } catch (e) {}
      }
      return realSend.call(xhr, body);
    };
    return new Proxy(xhr, {
      get: function (target, name) {
        var value = target[name];
        return typeof value === 'function' ? value.bind(target) : value;
      },
      set: function (target, name, value) { target[name] = value; return true; }
    });
  }
  PatchedXHR.prototype = RealXHR.prototype;
  ['UNSENT', 'OPENED', 'HEADERS_RECEIVED', 'LOADING', 'DONE'].forEach(function (k) { PatchedXHR[k] = RealXHR[k]; });
  window.XMLHttpRequest = PatchedXHR;
  var realFetch = window.fetch;
  if (realFetch) {
    window.fetch = function (input, init) {
      if (init && typeof FormData !== 'undefined' && init.body instanceof FormData && init.credentials === undefined) {
        init = Object.assign({}, init, { credentials: 'include' });
      }
      return realFetch.call(this, input, init);
    };
  }
})();
)JS")
        .arg(jsString(guard));
}

// The filter must be lower case, because each key is lowered before the search but the filter is
// not: "crisp" finds a key "Crisp-Session", while "Crisp" would find nothing. The definitions do
// nothing until called, and sendSnapshot skips its work while the bridge is absent.
QString chatSnapshotFunctions(const QString& filter)
{
    // Restoring applies the same filter and accepts only string values, so a snapshot cannot write
    // unrelated keys; a matching key that already exists is overwritten. With withToken the
    // snapshot also carries crispTokenId, null when the page has none. Call startSaving once per
    // document, since each call adds another timer and another set of listeners.
    return QStringLiteral(R"JS(
  var snapshotFilter = %1;
  function hasBridge() { return !!(window.korvelBridge && window.korvelBridge.callHandler); }
  function collectStorage(storage) {
    var out = {};
    try {
      for (var i = 0; i < storage.length; i++) {
        var key = storage.key(i);
        if (key && key.toLowerCase().indexOf(snapshotFilter) >= 0) {
          var value = storage.getItem(key);
          if (typeof value === 'string') { out[key] = value; }
        }
      }
    } catch (e) {}
    return out;
  }
  function collectSnapshot(withToken) {
    var snapshot = { localStorage: collectStorage(window.localStorage),
                     sessionStorage: collectStorage(window.sessionStorage) };
    if (withToken) { snapshot.crispTokenId = window.CRISP_TOKEN_ID || null; }
    snapshot.updatedAt = Date.now();
    return snapshot;
  }
  function restoreSnapshot(cache) {
    ['localStorage', 'sessionStorage'].forEach(function (name) {
      var saved = cache && cache[name];
      if (!saved || typeof saved !== 'object') { return; }
      Object.keys(saved).forEach(function (key) {
        var value = saved[key];
        if (typeof value === 'string' && key.toLowerCase().indexOf(snapshotFilter) >= 0) {
          window[name].setItem(key, value);
        }
      });
    });
  }
  function sendSnapshot(withToken) {
    try {
      if (hasBridge()) { window.korvelBridge.callHandler('persistChatState', collectSnapshot(withToken)); }
    } catch (e) {}
  }
  function startSaving(withToken) {
    setInterval(function () { sendSnapshot(withToken); }, 10000);
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') { sendSnapshot(withToken); }
    });
    window.addEventListener('beforeunload', function () { sendSnapshot(withToken); });
  }
)JS")
        .arg(jsString(filter));
}

// Defines the takeover without starting it; the surrounding script has to call
// installFileTakeover, and window.korvelBridge must exist by the time an input is chosen. Both
// values are substituted in one pass, so a "%2" inside logPrefix stays as it is.
QString chatFileTakeoverFunction(const QString& logPrefix, bool walkAncestors)
{
    // A file input can be reached by a script's click(), a click on the input or a click on its
    // label, and all three lead to select. The selecting flag holds until 500 ms after the answer,
    // so one action arriving by two routes asks the host once. The listeners use the capture phase
    // to act before handlers deeper in the page. The base64 data is unpacked byte by byte: "AQI="
    // becomes 1, 2. Assigning files from script fires no events, hence the explicit change and
    // input; an unsuccessful answer leaves the input untouched.
    return QStringLiteral(R"JS(
  function installFileTakeover() {
    var logPrefix = %1;
    var walk = %2;
    var selecting = false;
    function isFileInput(el) { return !!el && el.tagName === 'INPUT' && (el.type || '').toLowerCase() === 'file'; }
    function fileInputOf(el) {
      if (!walk) { return isFileInput(el) ? el : null; }
      for (var node = el; node && node !== document; node = node.parentNode) {
        if (isFileInput(node)) { return node; }
      }
      return null;
    }
    function select(input) {
      if (selecting) { return; }
      selecting = true;
      window.korvelBridge.callHandler('selectFile').then(function (result) {
        if (!result || !result.success || !result.fileData) { return; }
        var raw = atob(result.fileData);
        var bytes = new Uint8Array(raw.length);
        for (var i = 0; i < raw.length; i++) { bytes[i] = raw.charCodeAt(i); }
        var file = new File([bytes], result.fileName, { type: result.mimeType, lastModified: Date.now() });
        var transfer = new DataTransfer();
        transfer.items.add(file);
        try {
          input.files = transfer.files;
        } catch (e) {
          Object.defineProperty(input, 'files', { value: transfer.files, writable: false, configurable: true });
        }
        input.dispatchEvent(new Event('change', { bubbles: true }));
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }).catch(function (e) {
        console.error(logPrefix + ' file selection failed', e);
      }).finally(function () {
        setTimeout(function () { selecting = false; }, 500);
      });
    }
    var realClick = HTMLInputElement.prototype.click;
    HTMLInputElement.prototype.click = function () {
      if (isFileInput(this)) { select(this); return; }
      return realClick.apply(this, arguments);
    };
    document.addEventListener('click', function (event) {
      var input = fileInputOf(event.target);
      if (!input) { return; }
      event.preventDefault();
      event.stopPropagation();
      event.stopImmediatePropagation();
      select(input);
    }, true);
    document.addEventListener('click', function (event) {
      var label = event.target && event.target.closest ? event.target.closest('label[for]') : null;
      var input = label ? document.getElementById(label.getAttribute('for')) : null;
      if (!isFileInput(input)) { return; }
      event.preventDefault();
      event.stopPropagation();
      event.stopImmediatePropagation();
      select(input);
    }, true);
    var style = document.createElement('style');
    style.textContent = 'input[type="file"] { pointer-events: none !important; }';
    (document.head || document.documentElement).appendChild(style);
    console.log(logPrefix + ' file takeover installed');
  }
)JS")
        .arg(jsString(logPrefix), walkAncestors ? QStringLiteral("true") : QStringLiteral("false"));
}

// The result includes its own quotes, so the script templates insert it without adding any.
QString jsString(const QString& text)
{
    // JSON escapes quotes, backslashes and controls; the line and paragraph separators and "</" are escaped too so
    // the literal is safe in any script context.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // The text was wrapped in an array to form a JSON document; this drops the brackets. For ab,
    // the six characters ["ab"] become the four characters "ab".
    literal = literal.mid(1, literal.size() - 2);
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    literal.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return literal;
}

// An empty pick function counts as a cancelled dialog, since both give an empty path. A standard
// exception becomes an answer with success false and its text, so the page script receives a
// result it can test.
QVariant selectChatFile(const PickFile& pick, const QString& debugPrefix)
{
    try {
        const QString path = pick ? pick(customerServiceFileFilter()) : QString();
        const Json answer = customerServiceFileSelection(path, debugPrefix);
        // The answer crosses from the base JSON type to Qt's through its text form, because the
        // web channel delivers a QVariantMap to page script as a plain object.
        return QJsonDocument::fromJson(QByteArray::fromStdString(answer.dump())).object().toVariantMap();
    } catch (const std::exception& error) {
        qDebug().noquote() << debugPrefix + QString::fromUtf8(error.what());
        return QVariantMap{{QStringLiteral("success"), false},
                           {QStringLiteral("error"), QString::fromUtf8(error.what())}};
    }
}

// Runs a modal dialog and returns only when it closes. Cancelling gives an empty string, which
// selectChatFile passes on as nothing chosen.
QString pickFileWithDialog(QWidget* parent, const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    // Qt reads the patterns from the parentheses: png and jpg give "(*.png *.jpg)".
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("(%1)").arg(patterns.join(u' ')));
    return path;
}

QString chatLoadErrorText(const QString& kind, const QString& description)
{
    return texts().chatLoadErrorWithType(kind, description);
}

QWidget* chatLoadingCover(const QString& text, QWidget* parent)
{
    auto* cover = new QWidget(parent);
    cover->setObjectName(QStringLiteral("chatLoadingCover"));
    // A plain child widget does not paint its own background by default; without this the surface
    // colour set below would not hide what lies behind the cover.
    cover->setAutoFillBackground(true);
    QPalette palette = cover->palette();
    // The theme comes from the parent when there is one, and from the cover itself otherwise.
    palette.setColor(QPalette::Window, ui::Theme::of(parent ? parent : cover).color(ui::ColorRole::surface));
    cover->setPalette(palette);
    auto* column = new QVBoxLayout(cover);
    column->addStretch();
    column->addWidget(smallSpinner(40, cover), 0, Qt::AlignCenter);
    // Without a text, the spinner stands alone between the two stretches.
    if (!text.isEmpty()) {
        const ui::Theme& theme = ui::Theme::of(parent ? parent : cover);
        QLabel* label =
            styledLabel(text, ui::TextRole::bodyMedium, theme.color(ui::ColorRole::onSurfaceVariant), cover);
        label->setAlignment(Qt::AlignCenter);
        column->addSpacing(12);
        column->addWidget(label);
    }
    column->addStretch();
    return cover;
}

// The optional parts decide which accessors return null: no detail leaves both the detail label
// and its toggle unset, and no retry label leaves the button unset and the retry callback unused.
ChatErrorView::ChatErrorView(const QString& text, const QString& retryLabel, std::function<void()> retry,
                             QWidget* parent, const QString& detail)
    : QWidget(parent)
{
    QWidget* view = this;
    view->setObjectName(QStringLiteral("chatErrorView"));
    const ui::Theme& theme = ui::Theme::of(parent ? parent : view);
    const QColor error = theme.color(ui::ColorRole::error);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(iconLabel(QStringLiteral("error"), error, 48, view), 0, Qt::AlignCenter);
    QLabel* label = styledLabel(text, ui::TextRole::bodyLarge, error, view);
    label->setObjectName(QStringLiteral("errorText"));
    _text = label;
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    if (!detail.isEmpty()) {
        QLabel* shown =
            styledLabel(detail, ui::TextRole::bodySmall, theme.color(ui::ColorRole::onSurfaceVariant), view);
        shown->setObjectName(QStringLiteral("errorDetail"));
        shown->setWordWrap(true);
        shown->setAlignment(Qt::AlignCenter);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Starts hidden to match the toggle's first caption, which offers to show the details.
        shown->hide();
        auto* toggle = new ui::Button(ui::ButtonKind::text, texts().showErrorDetails(), view);
        toggle->setObjectName(QStringLiteral("errorDetailToggle"));
        _detail = shown;
        _detailToggle = toggle;
        QObject::connect(toggle, &QPushButton::clicked, view, [shown, toggle] {
            // isHidden tells whether the label itself was hidden, whatever its ancestors' state,
            // so the toggle also works while the view is not on screen. The caption is chosen
            // after the switch and therefore names the next action.
            shown->setVisible(shown->isHidden());
            toggle->setText(shown->isHidden() ? texts().showErrorDetails() : texts().hideErrorDetails());
        });
        column->addWidget(toggle, 0, Qt::AlignCenter);
        column->addWidget(shown);
    }
    if (!retryLabel.isEmpty()) {
        QPushButton* button = widgets::retryButton(QStringLiteral("retry"), view, retryLabel);
        // A non-empty label needs a callable retry, because calling an empty std::function throws.
        // The view is the connection's context, so the connection ends with it.
        QObject::connect(button, &QPushButton::clicked, view, [retry = std::move(retry)] { retry(); });
        column->addWidget(button, 0, Qt::AlignCenter);
        _retry = button;
    }
    column->addStretch();
}

ChatErrorView* chatErrorView(const QString& text, const QString& retryLabel, std::function<void()> retry,
                             QWidget* parent, const QString& detail)
{
    return new ChatErrorView(text, retryLabel, std::move(retry), parent, detail);
}

} // namespace korvel::support
