#include "webview/chat_web_page.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/support/chat_pages.h"
#include "pages/support/support_views.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "ui/web_engine_context.h"
#include "util/common_print.h"
#include "util/masking.h"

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
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QWebEngineScript>

namespace korvel::webview {
namespace {

using l10n::texts;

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

QString chatwootFolder(const QString& homeDir)
{
    return QDir(homeDir).filePath(QString::fromLatin1(ChatwootWebViewEnv::kFolderName));
}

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
    QSet<QString> inUse;
    for (const ChatwootProfile& entry : chatwootProfiles()) {
        if (entry.profile) {
            inUse.insert(QFileInfo(entry.folder).absoluteFilePath());
        }
    }
    support::removeChatwootFolderContent(homeDir, inUse);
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
    profile->setHttpUserAgent(support::kCustomerServiceUserAgent);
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

ChatWebPage::ChatWebPage(QWebEngineProfile* profile, QUrl origin, ConsolePrefix prefix, QObject* parent)
    : QWebEnginePage(profile, parent),
      _origin(std::move(origin)),
      _prefix(std::move(prefix)),
      _host(new support::ChatBridgeHost(this))
{
    ChatwootWebViewEnv::trackPage(this);
}

void ChatWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                           const QString&)
{
    // The chat's script logs addresses and tokens like any page: masked as the client's own lines are.
    qDebug().noquote() << (_prefix ? _prefix(level) : QString()) + utils::maskLogText(message);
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
    column->addWidget(support::iconLabel(QStringLiteral("error"), error, 64, this), 0, Qt::AlignCenter);
    QLabel* title = support::styledLabel(texts().webView2NotInstalled(), ui::TextRole::titleMedium, error, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* text = support::styledLabel(texts().webView2NotInstalledDesc(), ui::TextRole::bodyMedium,
                                        theme.color(ui::ColorRole::onSurface), this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // A readable measure, centred, on a wide page, where one long line left its last word alone on the next.
    text->setMaximumWidth(440);
    auto* measure = new QHBoxLayout;
    measure->addStretch(1);
    measure->addWidget(text, 100);
    measure->addStretch(1);
    column->addLayout(measure);
    // The one way forward, filled: the pale tonal button read as disabled.
    _download = new ui::Button(ui::ButtonKind::filled,
                               assets::icon(QStringLiteral("download"), theme.color(ui::ColorRole::onPrimary)),
                               texts().downloadWebView2(), this);
    _download->setObjectName(QStringLiteral("downloadWebView2"));
    connect(_download, &QPushButton::clicked, this, [openUrl] {
        if (openUrl) {
            openUrl(downloadUrl());
        }
    });
    column->addWidget(_download, 0, Qt::AlignCenter);
    _retry = new ui::Button(ui::ButtonKind::text, texts().iHaveInstalledRetry(), this);
    _retry->setObjectName(QStringLiteral("installedRetry"));
    connect(_retry, &QPushButton::clicked, this, [onRetry] {
        WebView2Checker::reset();
        if (onRetry) {
            onRetry();
        }
    });
    column->addWidget(_retry, 0, Qt::AlignCenter);
    column->addStretch();
}

QUrl CustomerServiceWebView2UnavailableView::downloadUrl()
{
    return QUrl(QStringLiteral("https://developer.microsoft.com/zh-cn/microsoft-edge/webview2/"));
}

QWebEngineScript documentStartScript(const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace korvel::webview
