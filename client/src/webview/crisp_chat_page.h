#pragma once

// The Crisp chat: the page resolves the website id from the remote configuration (fetching it when the one in
// force has none) and shows ChatWidget, Crisp's embed page into which a script loads Crisp, names the user, puts
// back the saved chat state, keeps saving it and takes over file uploads.

#include "models/panel_account.h"
#include "pages/support/chat_env.h"
#include "webview/chat_surface.h"
#include "pages/support/chat_values.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace korvel::webview {

class ChatWidget : public ChatSurface {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 559;

    ChatWidget(support::ChatEnv env, QString name, QString email, QString webid, support::ChatValues sessionData,
               std::function<void()> onLoaded, QWidget* parent = nullptr);

    // The script run in the page at a load stop when Crisp is not set up yet (exposed for the tests).
    QString setupScript() const;

protected:
    void registerHandlers(support::ChatBridgeHost& host) override;
    void loadStopped() override;
    QUrl address() const override;

private:
    // Loading, the cached state read, a new web view.
    void initWebView();
    QCoro::Task<> restoreCachedChatState();

    QString _name;
    QString _email;
    QString _webid;
    support::ChatValues _sessionData;
    std::function<void()> _onLoaded;
    std::optional<QVariantMap> _cachedState;
};

class CustomerServicePage : public QWidget {
    Q_OBJECT

public:
    // bare: draw the body alone (a host scaffold carries the title).
    CustomerServicePage(support::ChatEnv env, std::optional<UserInfo> userInfo,
                        std::optional<SubscribeInfo> subscribeInfo, bool bare, QWidget* parent = nullptr);
    ~CustomerServicePage() override;

    const QString& errorText() const { return _errorText; }
    const std::optional<QString>& websiteId() const { return _websiteId; }
    ChatWidget* chat() const { return _chat; }
    // The Retry under the error or the not-set-up sentence; null while neither is shown.
    QPushButton* retryButton() const { return _retry; }

    // Resolves the website id again (the Retry button).
    void initCrisp();

private:
    QCoro::Task<> resolveWebsiteId();
    QCoro::Task<> checkRuntime();
    void render();

    support::ChatEnv _env;
    std::optional<UserInfo> _userInfo;
    std::optional<SubscribeInfo> _subscribeInfo;
    QString _errorText;
    bool _notSetUp = false; // the error text says the service names no chat
    std::optional<QString> _websiteId;
    bool _available = true;
    bool _closed = false;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
    QWidget* _shown = nullptr;
    ChatWidget* _chat = nullptr;
    QPushButton* _retry = nullptr;
};

} // namespace korvel::webview
