#pragma once

// The web side the three chat pages share: the runtime check, the Chatwoot profile kept apart under the home
// folder, the page bridge through which page script calls host handlers by name, the chat page with its console
// output and its one origin, the scripts put into the chat pages, and the views shown instead of a chat.

#include "async/clock.h"
#include "pages/support/customer_service_support.h"

#include <QCoroTask>
#include <QHash>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>
#include <optional>

class QWebEngineProfile;

namespace korvel::support {

// Whether the embedded browser is there, asked once per process; "I Have Installed, Retry" asks again.
class WebView2Checker {
public:
    // The installed browser's version; none when it is missing. May throw.
    using Probe = std::function<std::optional<QString>()>;

    static QCoro::Task<bool> isWebView2Available();
    // Back to undetermined: the next test asks the platform again.
    static void reset();
    // Replaces the platform question (tests); an empty probe restores it. Also resets.
    static void setProbe(Probe probe);
};

// The Chatwoot chat's own browser profile, its data under the home folder in "chatwoot_webview2", one fresh folder
// in it per profile. The folder holds the visitor's cookies in the clear, so it is made owner-only and is cleared
// when the user signs out.
class ChatwootWebViewEnv {
public:
    static constexpr char kFolderName[] = "chatwoot_webview2";

    // The shared profile of homeDir, made at the first call (and again after a sign-out) and kept until the next
    // sign-out; null when the folder cannot be made (the page then uses a profile of its own in memory). Every call
    // removes from the folder what no living profile uses.
    static QWebEngineProfile* getEnvironment(const QString& homeDir);
    // Sign-out: the profile is dropped, so the next chat starts a fresh one in a fresh folder; the dropped profile is
    // deleted with its folder once no page uses it, and the rest of the folder is removed.
    static void clear(const QString& homeDir);
    // Removes from the folder what no living profile uses (what the engine wrote for a dropped profile after it went):
    // for the client's start, before any chat.
    static void sweep(const QString& homeDir);
    // Counts a page of a Chatwoot profile, so that a dropped profile outlives no page and no page its profile.
    static void trackPage(QWebEnginePage* page);
};

// The object behind the page bridge: handlers by name, each taking the call's arguments and giving its result.
class ChatBridgeHost : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<QVariant(const QVariantList& arguments)>;

    explicit ChatBridgeHost(QObject* parent = nullptr) : QObject(parent) {}

    void addHandler(const QString& name, Handler handler) { _handlers.insert(name, std::move(handler)); }
    void removeHandler(const QString& name) { _handlers.remove(name); }
    bool hasHandler(const QString& name) const { return _handlers.contains(name); }

    // Called by page script; an unknown name answers null.
    Q_INVOKABLE QVariant callHandler(const QString& name, const QVariantList& arguments);

private:
    QHash<QString, Handler> _handlers;
};

// A chat page: console lines go to the debug output with the page's prefix, and the main frame stays on the
// chat's origin (a link elsewhere opens in the system's browser when it is a web link).
class ChatWebPage : public QWebEnginePage {
    Q_OBJECT

public:
    using ConsolePrefix = std::function<QString(JavaScriptConsoleMessageLevel level)>;

    ChatWebPage(QWebEngineProfile* profile, QUrl origin, ConsolePrefix prefix, QObject* parent = nullptr);

    ChatBridgeHost& host() const { return *_host; }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceId) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QUrl _origin;
    ConsolePrefix _prefix;
    ChatBridgeHost* _host; // child
};

// Page script: the bridge "window.korvelBridge.callHandler(name, ...args)" answering a promise.
QString chatBridgeScript();
// Page script: the upload patch guarded by the page global guard (form-data requests and fetches).
QString chatUploadPatchScript(const QString& guard);
// Page script that defines, inside the surrounding function, collectSnapshot(withToken) and restoreSnapshot(cache)
// for the storage keys that contain filter, and startSaving(withToken) that sends snapshots every 10 s, when the
// document is hidden and before it unloads.
QString chatSnapshotFunctions(const QString& filter);
// Page script that defines installFileTakeover(): file inputs ask the host's selectFile instead of opening the
// page's own dialog. walkAncestors: a click counts when an ancestor is a file input too.
QString chatFileTakeoverFunction(const QString& logPrefix, bool walkAncestors);
// A value written into page script: a JSON string literal.
QString jsString(const QString& text);

// The file the host hands page script: asks pick for a path (the dialog), then reads it.
using PickFile = std::function<QString(const QStringList& extensions)>;
QVariant selectChatFile(const PickFile& pick, const QString& debugPrefix);
// The system's file-open dialog for one file with these extensions.
QString pickFileWithDialog(QWidget* parent, const QStringList& extensions);

// The text a failed main-frame load shows: "Loading error (kind): description".
QString chatLoadErrorText(const QString& kind, const QString& description);

// Shown instead of a chat when the embedded browser is missing.
class CustomerServiceWebView2UnavailableView : public QWidget {
    Q_OBJECT

public:
    CustomerServiceWebView2UnavailableView(std::function<void()> onRetry, std::function<bool(const QUrl&)> openUrl,
                                           QWidget* parent = nullptr);

    static QUrl downloadUrl();
};

// The loading cover: white, with a centred spinner; an optional text under it.
QWidget* chatLoadingCover(const QString& text, QWidget* parent = nullptr);
// The chat's error view: an error icon, the text and, when retryLabel is not empty, a retry button.
QWidget* chatErrorView(const QString& text, const QString& retryLabel, std::function<void()> retry,
                       QWidget* parent = nullptr);

} // namespace korvel::support
