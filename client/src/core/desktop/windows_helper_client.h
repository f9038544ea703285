#pragma once

// The client side of the helper protocol: HTTP on 127.0.0.1:47890, never through a proxy, 300 ms to connect
// and 2 s to receive every reply. readiness() pings the helper with the core digest of the manifest and
// accepts it only when it speaks protocol "6", names the expected helper executable and is the installed
// helper service listening on the port; start() and stop() ask it to start or stop the core of one session.

#include "base/enumeration.h"
#include "base/errors.h"
#include "base/json.h"
#include "async/clock.h"
#include "core/desktop/helper_host.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace korvel::panel {
class HttpClient;
}

namespace korvel::core {

inline constexpr qint64 kHelperConnectTimeoutMs = 300;
inline constexpr qint64 kHelperReceiveTimeoutMs = 2'000;

KORVEL_ENUM(WindowsHelperReadiness, ready, notReady, manifestMissing)

// A failure of a helper request: the helper's own error code, or one of the client's (invalidSessionId,
// invalidResponse, unexpectedStatus, transportError); on /stop the helper's refusal reason. what() is
// "WindowsHelperException(code, message, details)".
class WindowsHelperException : public Error {
public:
    WindowsHelperException(QString code, QString message, Json details = nullptr);

    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const Json& details() const { return _details; }

private:
    QString _code;
    QString _message;
    Json _details;
};

struct HelperStartResponse {
    QString sessionId;
    qint64 pid = 0;
};

struct HelperStopResponse {
    bool stopped = false;
};

// 32 characters 0-9 and a-f.
bool isCoreSessionId(const QString& text);
// Letter case and the separators / and \ do not matter.
bool sameWindowsPath(const QString& a, const QString& b);

class WindowsHelperClient {
public:
    struct Options {
        QString baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(kHelperPort);
        // The helper executable the ping must name.
        std::function<QString()> helperPath;
        // The core digest of the manifest; none when it is missing or invalid.
        std::function<std::optional<QString>()> readCoreSha256;
        // The process listening on the port is the installed helper service.
        std::function<bool()> listenerIsInstalledHelper;
        qint64 receiveTimeoutMs = kHelperReceiveTimeoutMs;
    };

    explicit WindowsHelperClient(Options options, Clock& clock = Clock::system());
    ~WindowsHelperClient();

    // Never fails. A deadline cancels the ping when it passes; zero or less gives notReady without a request.
    QCoro::Task<WindowsHelperReadiness> readiness(std::optional<qint64> timeoutMs = std::nullopt,
                                                  bool logFailure = true);
    // Fail with WindowsHelperException; before each request the port's owner is checked again
    // ("transportError" when it is not the installed helper service).
    QCoro::Task<HelperStartResponse> start(QString address, QString sessionId);
    QCoro::Task<HelperStopResponse> stop(QString sessionId);

private:
    // The manifest's digest, read until it was found once.
    QString expectedCoreSha256();

    Options _options;
    Clock& _clock;
    std::unique_ptr<panel::HttpClient> _http;
    QString _coreSha256;
};

} // namespace korvel::core
