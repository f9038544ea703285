#pragma once

// The Chatwoot chat: the server's widget page for the website token in a profile of its own under the home
// folder. The page is told the user, the language and the account values through messages posted into it, and
// the visitor's conversation token is kept (encrypted) so that the same conversation opens next time. Failed
// loads are retried silently after 2, 4 and 6 s before the error shows.

#include "models/panel_account.h"
#include "pages/support/chat_env.h"
#include "pages/support/chat_values.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QVBoxLayout;
class QWebEngineProfile;
class QWebEngineView;

namespace korvel::webview {

class ChatWebPage;

class ChatwootWebView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxLoadRetries = 3;
    static constexpr qint64 kRetryStepMs = 2'000;
    static constexpr qint64 kSecondHarvestMs = 1'200;

    ChatwootWebView(support::ChatEnv env, QString baseUrl, QString websiteToken, std::optional<UserInfo> userInfo,
                    std::optional<SubscribeInfo> subscribeInfo, std::function<void()> onLoaded,
                    std::function<void(const QString&)> onError, QWidget* parent = nullptr);
    ~ChatwootWebView() override;

    QWebEngineView* view() const { return _view; }
    const std::optional<QString>& conversationToken() const { return _token; }
    int loadRetryCount() const { return _retryCount; }
    QString cacheKey() const;
    // The chat page address with the token known now.
    QUrl widgetUrl() const;
    // The script that receives the chat page's events and posts the user's messages (exposed for the tests).
    QString bridgeScript() const;
    // Reads the conversation the page keeps now; one the address was loaded with is not news.
    static QString harvestScript(const QString& loadedWith);
    // The user script: one window.postMessage line per message.
    QString userScript() const;

private:
    void takeProfile();
    QCoro::Task<> restoreConversationToken();
    void startWhenReady();
    void loadStopped();
    void harvest();
    void handleLoadError(const QString& description);
    void persistConversationToken(const QString& token);

    support::ChatEnv _env;
    QString _baseUrl;
    QString _websiteToken;
    std::optional<UserInfo> _userInfo;
    std::optional<SubscribeInfo> _subscribeInfo;
    std::function<void()> _onLoaded;
    std::function<void(const QString&)> _onError;
    bool _closed = false;
    std::optional<QString> _token;
    // The conversation in the address the page was loaded with.
    QString _loadedWith;
    bool _tokenRead = false;
    bool _environmentReady = false;
    // Shared, or owned when _ownProfile; the shared one goes at a sign-out while no page uses it.
    QPointer<QWebEngineProfile> _profile;
    std::unique_ptr<QWebEngineProfile> _ownProfile;
    ChatWebPage* _page = nullptr;    // owned; deleted before its profile
    QWebEngineView* _view = nullptr; // child
    QWidget* _spinner = nullptr;
    QVBoxLayout* _layout;
    int _retryCount = 0;
    std::unique_ptr<TimerHandle> _retryTimer;
    std::unique_ptr<TimerHandle> _harvestTimer;
};

class ChatwootCustomerServicePage : public QWidget {
    Q_OBJECT

public:
    ChatwootCustomerServicePage(support::ChatEnv env, QString baseUrl, QString websiteToken,
                                std::optional<UserInfo> userInfo, std::optional<SubscribeInfo> subscribeInfo, bool bare,
                                QWidget* parent = nullptr);
    ~ChatwootCustomerServicePage() override;

    bool loading() const { return _loading; }
    const QString& errorText() const { return _errorText; }
    ChatwootWebView* chat() const { return _chat; }
    // The Retry button: a new chat view from the beginning.
    void retry();

private:
    QCoro::Task<> checkRuntime();
    void render();

    support::ChatEnv _env;
    QString _baseUrl;
    QString _websiteToken;
    std::optional<UserInfo> _userInfo;
    std::optional<SubscribeInfo> _subscribeInfo;
    bool _loading = true;
    QString _errorText;
    bool _available = true;
    bool _closed = false;
    QWidget* _body;
    QGridLayout* _layers;
    QWidget* _shown = nullptr;
    QWidget* _cover = nullptr;
    ChatwootWebView* _chat = nullptr;
};

} // namespace korvel::webview
