#pragma once

// The SaleSmartly chat: the configured https page in a web view. The chat's browser storage is put back from the
// encrypted cache once the page has loaded and saved again while it runs and on closing; file uploads go through
// the host's file dialog. No user data is sent: the e-mail only names the cache entry.

#include "models/panel_account.h"
#include "pages/support/chat_env.h"
#include "pages/support/chat_pages.h"
#include "webview/chat_surface.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace korvel::webview {

class CustomerServiceWebView2UnavailableView;

class SalesmartlyChat : public ChatSurface {
    Q_OBJECT

public:
    // cachedState: the saved snapshot read before the chat starts.
    SalesmartlyChat(support::ChatEnv env, QUrl address, QString cacheKey, std::optional<QVariantMap> cachedState,
                    QWidget* parent = nullptr);

    // The script run in the page at a load stop when it is not installed yet (exposed for the tests).
    QString injectionScript() const;

protected:
    void registerHandlers(support::ChatBridgeHost& host) override;
    void loadStarted() override;
    void loadStopped() override;
    QUrl address() const override { return _address; }

private:
    QUrl _address;
    std::optional<QVariantMap> _cachedState;
};

class SalesmartlyCustomerServicePage : public QWidget {
    Q_OBJECT

public:
    // The address is checked by whoever opens the page (support::isAllowedSalesmartlyAddress).
    SalesmartlyCustomerServicePage(support::ChatEnv env, QUrl address, std::optional<UserInfo> userInfo, bool bare,
                                   QWidget* parent = nullptr);
    ~SalesmartlyCustomerServicePage() override;

    SalesmartlyChat* chat() const { return _chat; }
    // The page shown while the web runtime is missing; null otherwise.
    CustomerServiceWebView2UnavailableView* webView2Unavailable() const { return _unavailable; }
    bool cacheRead() const { return _cacheRead; }
    const QString& cacheKey() const { return _cacheKey; }

private:
    QCoro::Task<> initChatCache();
    QCoro::Task<> checkRuntime();
    void render();

    support::ChatEnv _env;
    QUrl _address;
    QString _cacheKey;
    bool _cacheRead = false;
    bool _available = true;
    bool _closed = false;
    std::optional<QVariantMap> _cachedState;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
    QWidget* _shown = nullptr;
    SalesmartlyChat* _chat = nullptr;
    CustomerServiceWebView2UnavailableView* _unavailable = nullptr;
};

} // namespace korvel::webview
