#pragma once

// What the client's HTTP traffic reads of the application state at the moment of each request. The global state
// implements it.

#include <QString>

#include <optional>

namespace korvel::panel {

class HttpEnvironment {
public:
    virtual ~HttpEnvironment() = default;

    // The User-Agent of the client's own in-app requests, extra tag included.
    virtual QString browserUserAgent() const = 0;
    // The subscription User-Agent for requests through the core.
    virtual QString coreUserAgent() const = 0;
    virtual QString appVersion() const = 0;
    virtual std::optional<QString> extraUserAgentTag() const = 0;
    // The proxy run is started, and whether it is suspended (the current Wi-Fi is excluded).
    virtual bool isProxyRunStarted() const = 0;
    virtual bool isProxyRunSuspended() const = 0;
    // The mixed port of the user's core configuration.
    virtual int mixedPort() const = 0;
    // The user's "allow insecure certificate" setting.
    virtual bool allowInsecureCertificate() const = 0;
};

} // namespace korvel::panel
