#pragma once

// The web side the three chat pages share: the runtime check, the Chatwoot profile kept apart under the home
// folder, the chat page with its console output and its one origin, and the view shown when the browser is missing.

#include "pages/support/customer_service_web_view.h"

#include <QCoroTask>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <optional>

class QPushButton;
class QWebEngineProfile;
class QWebEngineScript;

namespace korvel::webview {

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
    static constexpr const char* kFolderName = support::kChatwootFolderName;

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

// A chat page: console lines go to the debug output with the page's prefix, masked like log lines, and the main
// frame stays on the chat's origin (a link elsewhere opens in the system's browser when it is a web link).
class ChatWebPage : public QWebEnginePage {
    Q_OBJECT

public:
    using ConsolePrefix = std::function<QString(JavaScriptConsoleMessageLevel level)>;

    ChatWebPage(QWebEngineProfile* profile, QUrl origin, ConsolePrefix prefix, QObject* parent = nullptr);

    support::ChatBridgeHost& host() const { return *_host; }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceId) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QUrl _origin;
    ConsolePrefix _prefix;
    support::ChatBridgeHost* _host; // child
};

// Shown instead of a chat when the embedded browser is missing.
class CustomerServiceWebView2UnavailableView : public QWidget {
    Q_OBJECT

public:
    CustomerServiceWebView2UnavailableView(std::function<void()> onRetry, std::function<bool(const QUrl&)> openUrl,
                                           QWidget* parent = nullptr);

    static QUrl downloadUrl();

    QPushButton* downloadButton() const { return _download; }
    // "I have installed, retry": checks for the runtime again.
    QPushButton* retryButton() const { return _retry; }

private:
    QPushButton* _download; // child
    QPushButton* _retry;    // child
};

// A script of the page's own world that runs as each main-frame document is created.
QWebEngineScript documentStartScript(const QString& name, const QString& source);

} // namespace korvel::webview
