#pragma once

// The part of a chat page that holds the web view, shared by the Crisp and SaleSmartly chats: a new web view for
// every load (it leaves the page on an error), the loading cover and the error view with its retry button over
// it, the page bridge with the page's handlers, the upload patch, load stops and main-frame load errors handed to
// the page, and on closing a last snapshot of the chat's storage kept under the page's cache key.

#include "pages/support/chat_env.h"
#include "pages/support/customer_service_support.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QGridLayout;
class QWebEngineProfile;
class QWebEngineView;

namespace korvel::support {
class ChatErrorView;
}

namespace korvel::webview {

class ChatWebPage;

class ChatSurface : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QString patchGuard;     // the upload patch's page global
        QString filter;         // the storage filter word
        bool withToken = false; // snapshots carry CRISP_TOKEN_ID
        QString consolePrefix;  // before every console line (Crisp adds the level itself)
        bool consoleLevel = false;
        QString fileDebugPrefix;
        QString userAgent; // empty: the browser's own
        int maxWidth = QWIDGETSIZE_MAX;
    };

    ~ChatSurface() override;

    support::ChatLoadState& state() const { return *_state; }
    QWebEngineView* view() const { return _view; }
    ChatWebPage* page() const { return _page; }
    // Where the chat's state is kept.
    const QString& cacheKey() const { return _cacheKey; }
    bool closed() const { return _state->closed(); }
    // The error view while a load has failed; null otherwise.
    support::ChatErrorView* errorView() const { return _error; }
    // Sets the closed flag, keeps a last snapshot and drops the web view; also done by the destructor.
    void close();

    // The console prefix of a level, as the Crisp page writes it.
    static QString levelName(int level);

protected:
    ChatSurface(support::ChatEnv env, Options options, QWidget* parent);

    // The page's handlers after the standard ones (selectFile, persistChatState) are in place.
    virtual void registerHandlers(support::ChatBridgeHost& host) = 0;
    // A main-frame load began.
    virtual void loadStarted() {}
    // A finished main-frame load.
    virtual void loadStopped() = 0;
    // The address to load.
    virtual QUrl address() const = 0;

    // A new web view that loads address(); the previous one goes.
    void createWebView();
    void disposeWebView();
    // Runs script in the page; done hears the result unless the page is gone first.
    void runScript(const QString& script, std::function<void(const QVariant&)> done);
    // Stores a snapshot handed by page script when it is an object.
    void storeSnapshot(const QVariant& snapshot);
    void render();

    support::ChatEnv _env;
    Options _options;
    QString _cacheKey;              // set by the page's constructor
    support::ChatLoadState* _state; // child

private:
    QWebEngineProfile* _profile = nullptr; // owned; deleted after its page
    ChatWebPage* _page = nullptr;          // owned; outlives the view while a last snapshot is taken
    QWebEngineView* _view = nullptr;       // child of _area
    QWidget* _area;
    QGridLayout* _layers;
    QWidget* _cover = nullptr;
    support::ChatErrorView* _error = nullptr;
};

// Stores the snapshot as JSON under key when it is an object of at most support::kMaxChatSnapshotBytes; none otherwise.
void storeChatSnapshot(const support::ChatEnv& env, const QString& key, const QVariant& snapshot);

} // namespace korvel::webview
