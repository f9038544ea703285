#include "pages/support/customer_service_web_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/support/support_views.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "ui/web_engine_context.h"
#include "util/common_print.h"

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
#include <QRandomGenerator>
#include <QSet>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace korvel::support {
namespace {

const l10n::AppLocalizations& loc() { return l10n::currentAppLocalizations(); }

enum class Availability { undetermined, available, unavailable };

Availability& cachedAvailability()
{
    static Availability value = Availability::undetermined;
    return value;
}

WebView2Checker::Probe& probe()
{
    static WebView2Checker::Probe value;
    return value;
}

// The embedded browser of this build: Qt WebEngine is linked in, so its Chromium version answers.
std::optional<QString> platformProbe()
{
    const QString version = QString::fromLatin1(qWebEngineChromiumVersion());
    if (version.isEmpty()) {
        return std::nullopt;
    }
    return version;
}

// A Chatwoot profile and the folder of its own inside the Chatwoot folder. Each profile gets a fresh folder: the
// web engine goes on writing a profile's folder for a while after it is dropped and even after it is deleted, so a
// later profile never shares a folder with an earlier one.
struct ChatwootProfile {
    QPointer<QWebEngineProfile> profile;
    QString folder;
    int pages = 0;
    bool dropped = false;
};

QList<ChatwootProfile>& chatwootProfiles()
{
    static QList<ChatwootProfile> profiles;
    return profiles;
}

QString chatwootFolder(const QString& homeDir) { return QDir(homeDir).filePath(ChatwootWebViewEnv::kFolderName); }

ChatwootProfile* chatwootEntry(const QWebEngineProfile* profile)
{
    for (ChatwootProfile& entry : chatwootProfiles()) {
        if (entry.profile == profile) {
            return &entry;
        }
    }
    return nullptr;
}

// Removes from the Chatwoot folder of homeDir everything no living profile uses: the folders of dropped profiles
// (and what the engine wrote there after they went) and the flat layout of earlier versions.
void sweepChatwootFolder(const QString& homeDir)
{
    const QDir root(chatwootFolder(homeDir));
    if (!root.exists()) {
        return;
    }
    QSet<QString> inUse;
    for (const ChatwootProfile& entry : chatwootProfiles()) {
        if (entry.profile) {
            inUse.insert(QFileInfo(entry.folder).absoluteFilePath());
        }
    }
    const QFileInfoList entries =
        root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        if (inUse.contains(info.absoluteFilePath())) {
            continue;
        }
        if (info.isDir() && !info.isSymLink()) {
            QDir(info.absoluteFilePath()).removeRecursively();
        } else {
            QFile::remove(info.absoluteFilePath());
        }
    }
}

// A dropped profile goes once no page uses it; its folder goes with it.
void tearDownIfUnused(QWebEngineProfile* profile)
{
    ChatwootProfile* entry = chatwootEntry(profile);
    if (!entry || !entry->dropped || entry->pages > 0) {
        return;
    }
    delete profile;
}

} // namespace

QCoro::Task<bool> WebView2Checker::isWebView2Available()
{
    if (cachedAvailability() == Availability::undetermined) {
        bool available = false;
        try {
            const std::optional<QString> version = probe() ? probe()() : platformProbe();
            available = version.has_value() && !version->isEmpty();
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("asking for the embedded browser"));
            available = false;
        }
        cachedAvailability() = available ? Availability::available : Availability::unavailable;
    }
    co_return cachedAvailability() == Availability::available;
}

void WebView2Checker::reset() { cachedAvailability() = Availability::undetermined; }

void WebView2Checker::setProbe(Probe newProbe)
{
    probe() = std::move(newProbe);
    reset();
}

QWebEngineProfile* ChatwootWebViewEnv::getEnvironment(const QString& homeDir)
{
    const QString root = chatwootFolder(homeDir);
    for (const ChatwootProfile& entry : chatwootProfiles()) {
        if (entry.profile && !entry.dropped && entry.folder.startsWith(root + u'/')) {
            sweepChatwootFolder(homeDir);
            return entry.profile;
        }
    }
    if (homeDir.isEmpty() || !QDir().mkpath(root)
        || !QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        CommonPrint::log(QStringLiteral("Chatwoot profile folder could not be made owner-only"), LogLevel::warning);
        return nullptr;
    }
    sweepChatwootFolder(homeDir);
    const QString folder =
        QDir(root).filePath(QStringLiteral("profile-") + QString::number(QRandomGenerator::system()->generate64(), 16));
    if (!QDir().mkpath(folder)) {
        CommonPrint::log(QStringLiteral("Chatwoot profile folder could not be made"), LogLevel::warning);
        return nullptr;
    }
    ui::prepareWebEngine();
    // A named profile keeps cookies and storage on disk, under its folder only.
    auto* profile = new QWebEngineProfile(QStringLiteral("chatwoot"), QCoreApplication::instance());
    profile->setPersistentStoragePath(QDir(folder).filePath(QStringLiteral("storage")));
    profile->setCachePath(QDir(folder).filePath(QStringLiteral("cache")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->setHttpUserAgent(kCustomerServiceUserAgent);
    QObject::connect(profile, &QObject::destroyed, [folder] {
        chatwootProfiles().removeIf([&](const ChatwootProfile& entry) { return entry.folder == folder; });
        // What the engine writes there later is removed by the next sweep (the next chat or the next start).
        QDir(folder).removeRecursively();
    });
    chatwootProfiles().append(ChatwootProfile{profile, folder, 0, false});
    return profile;
}

void ChatwootWebViewEnv::clear(const QString& homeDir)
{
    const QString root = chatwootFolder(homeDir);
    QList<QWebEngineProfile*> unused;
    for (ChatwootProfile& entry : chatwootProfiles()) {
        if (entry.profile && !entry.dropped && entry.folder.startsWith(root + u'/')) {
            // Nothing of it reaches the next account: the next chat makes a fresh profile in a fresh folder.
            entry.dropped = true;
            unused.append(entry.profile);
        }
    }
    for (QWebEngineProfile* profile : unused) {
        tearDownIfUnused(profile);
    }
    sweepChatwootFolder(homeDir);
}

void ChatwootWebViewEnv::sweep(const QString& homeDir)
{
    if (!homeDir.isEmpty()) {
        sweepChatwootFolder(homeDir);
    }
}

void ChatwootWebViewEnv::trackPage(QWebEnginePage* page)
{
    QWebEngineProfile* profile = page->profile();
    ChatwootProfile* entry = chatwootEntry(profile);
    if (!entry) {
        return;
    }
    ++entry->pages;
    QObject::connect(page, &QObject::destroyed, profile, [profile] {
        ChatwootProfile* owner = chatwootEntry(profile);
        if (owner) {
            --owner->pages;
            // Not from inside the page's teardown: the engine still releases the page's hold on the profile.
            QMetaObject::invokeMethod(
                profile, [profile] { tearDownIfUnused(profile); }, Qt::QueuedConnection);
        }
    });
}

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

ChatWebPage::ChatWebPage(QWebEngineProfile* profile, QUrl origin, ConsolePrefix prefix, QObject* parent)
    : QWebEnginePage(profile, parent),
      _origin(std::move(origin)),
      _prefix(std::move(prefix)),
      _host(new ChatBridgeHost(this))
{
    ChatwootWebViewEnv::trackPage(this);
}

void ChatWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                           const QString&)
{
    qDebug().noquote() << (_prefix ? _prefix(level) : QString()) + message;
}

bool ChatWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame || url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data")) {
        return true;
    }
    if (url.scheme() == _origin.scheme() && url.host() == _origin.host() && url.port() == _origin.port()) {
        return true;
    }
    const QString scheme = url.scheme().toLower();
    if (type == NavigationTypeLinkClicked && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        QDesktopServices::openUrl(url);
    } else {
        CommonPrint::log(QStringLiteral("chat page left its origin: refused"), LogLevel::warning);
    }
    return false;
}

QString chatBridgeScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString script;
    if (file.open(QIODevice::ReadOnly)) {
        script = QString::fromUtf8(file.readAll());
    }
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

QString chatUploadPatchScript(const QString& guard)
{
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

QString chatSnapshotFunctions(const QString& filter)
{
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

QString chatFileTakeoverFunction(const QString& logPrefix, bool walkAncestors)
{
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

QString jsString(const QString& text)
{
    // JSON escapes quotes, backslashes and controls; the line and paragraph separators and "</" are escaped too so
    // the literal is safe in any script context.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    literal.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return literal;
}

QVariant selectChatFile(const PickFile& pick, const QString& debugPrefix)
{
    try {
        const QString path = pick ? pick(customerServiceFileFilter()) : QString();
        const Json answer = customerServiceFileSelection(path, debugPrefix);
        return QJsonDocument::fromJson(QByteArray::fromStdString(answer.dump())).object().toVariantMap();
    } catch (const std::exception& error) {
        qDebug().noquote() << debugPrefix + QString::fromUtf8(error.what());
        return QVariantMap{{QStringLiteral("success"), false},
                           {QStringLiteral("error"), QString::fromUtf8(error.what())}};
    }
}

QString pickFileWithDialog(QWidget* parent, const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("(%1)").arg(patterns.join(u' ')));
    return path;
}

QString chatLoadErrorText(const QString& kind, const QString& description)
{
    return loc().chatLoadErrorWithType(kind, description);
}

CustomerServiceWebView2UnavailableView::CustomerServiceWebView2UnavailableView(std::function<void()> onRetry,
                                                                               std::function<bool(const QUrl&)> openUrl,
                                                                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("webView2Unavailable"));
    const ui::Theme& theme = ui::Theme::of(parent ? parent : this);
    const QColor error = theme.color(ui::ColorRole::error);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(iconLabel(QStringLiteral("error"), error, 64, this), 0, Qt::AlignCenter);
    QLabel* title = styledLabel(loc().webView2NotInstalled(), ui::TextRole::titleMedium, error, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* text = styledLabel(loc().webView2NotInstalledDesc(), ui::TextRole::bodyMedium,
                               theme.color(ui::ColorRole::onSurface), this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* download = new ui::Button(ui::ButtonKind::tonal,
                                    assets::icon(QStringLiteral("download"), theme.color(ui::ColorRole::primary)),
                                    loc().downloadWebView2(), this);
    download->setObjectName(QStringLiteral("downloadWebView2"));
    connect(download, &QPushButton::clicked, this, [openUrl] {
        if (openUrl) {
            openUrl(downloadUrl());
        }
    });
    column->addWidget(download, 0, Qt::AlignCenter);
    auto* retry = new ui::Button(ui::ButtonKind::text, loc().iHaveInstalledRetry(), this);
    retry->setObjectName(QStringLiteral("installedRetry"));
    connect(retry, &QPushButton::clicked, this, [onRetry] {
        WebView2Checker::reset();
        if (onRetry) {
            onRetry();
        }
    });
    column->addWidget(retry, 0, Qt::AlignCenter);
    column->addStretch();
}

QUrl CustomerServiceWebView2UnavailableView::downloadUrl()
{
    return QUrl(QStringLiteral("https://developer.microsoft.com/zh-cn/microsoft-edge/webview2/"));
}

QWidget* chatLoadingCover(const QString& text, QWidget* parent)
{
    auto* cover = new QWidget(parent);
    cover->setObjectName(QStringLiteral("chatLoadingCover"));
    cover->setAutoFillBackground(true);
    QPalette palette = cover->palette();
    palette.setColor(QPalette::Window, Qt::white);
    cover->setPalette(palette);
    auto* column = new QVBoxLayout(cover);
    column->addStretch();
    column->addWidget(smallSpinner(40, cover), 0, Qt::AlignCenter);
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

QWidget* chatErrorView(const QString& text, const QString& retryLabel, std::function<void()> retry, QWidget* parent)
{
    auto* view = new QWidget(parent);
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
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    if (!retryLabel.isEmpty()) {
        auto* button = new ui::Button(ui::ButtonKind::tonal,
                                      assets::icon(QStringLiteral("refresh"), theme.color(ui::ColorRole::primary)),
                                      retryLabel, view);
        button->setObjectName(QStringLiteral("retry"));
        QObject::connect(button, &QPushButton::clicked, view, [retry = std::move(retry)] { retry(); });
        column->addWidget(button, 0, Qt::AlignCenter);
    }
    column->addStretch();
    return view;
}

} // namespace korvel::support
