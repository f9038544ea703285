#pragma once

// What the three customer-service chat pages share: the account values they hand to the chat services in text
// form, the key of the SaleSmartly chat cache, the file a page's upload asks for, the browser storage snapshot
// they keep, and the load state with its automatic retries (at most 3, after 2, 4 and 6 s).

#include "async/clock.h"
#include "base/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace korvel::support {

// The mobile Safari agent the chat pages present themselves with.
inline const QString kCustomerServiceUserAgent =
    QStringLiteral("Mozilla/5.0 (iPhone; CPU iPhone OS 14_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                   "Version/14.0 Mobile/15E148 Safari/604.1");

// Bytes as gibibytes with two decimals: "1.50 GB".
QString formatCustomerServiceTraffic(qint64 bytes);
// "yyyy-MM-dd" of a Unix time (seconds or milliseconds), "Infinite" without one.
QString formatCustomerServiceExpiredAt(std::optional<qint64> expiredAt);
// "customer_service_cache_" + base64url("salesmartly|" + site + "|" + (e-mail or "anonymous")).
QString buildCustomerServiceCacheKey(const QString& site, const std::optional<QString>& userEmail);
// The MIME type by the file name's extension; "application/octet-stream" for anything else.
QString customerServiceMimeType(const QString& fileName);
// Extensions a chat upload may pick.
QStringList customerServiceFileFilter();
// The answer to the page's file request: success with name, base64 data, type and size; or success false
// (with the error when reading failed). An empty path means nothing was chosen.
Json customerServiceFileSelection(const QString& path, const QString& debugPrefix);
// A saved snapshot read back: an object, or none for anything else.
std::optional<Json> readChatStateSnapshot(const QString& stored);

// A chat page's load state with its automatic retries; the page binds the web view to it.
class ChatLoadState : public QObject {
    Q_OBJECT

public:
    enum class Phase { initial, loading, loaded, error };
    static constexpr int kMaxRetries = 3;
    static constexpr qint64 kRetryStepMs = 2'000;

    explicit ChatLoadState(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~ChatLoadState() override;

    Phase phase() const { return _phase; }
    const QString& errorText() const { return _errorText; }
    int retryCount() const { return _retryCount; }
    bool closed() const { return _closed; }
    // The retry button is offered while fewer than 3 automatic retries were scheduled.
    bool offersRetryButton() const { return _phase == Phase::error && _retryCount < kMaxRetries; }

    void startLoading();
    void markLoaded();
    // A failed load: the error view at once and, while retries are left, the next one after 2 x n seconds.
    void fail(const QString& text);
    // The retry button: the count starts again.
    void retry();
    void close();

signals:
    void changed();
    // Create the web view again and load the chat page.
    void reloadRequested();

private:
    Clock& _clock;
    Phase _phase = Phase::initial;
    QString _errorText;
    int _retryCount = 0;
    bool _closed = false;
    std::unique_ptr<TimerHandle> _retryTimer;
};

} // namespace korvel::support
