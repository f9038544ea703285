#pragma once

// The local demo service: one HTTP server on 127.0.0.1 that plays the service's side for a demo run of the client.
// It serves the classic panel under "/api/v1" with one demo account's data (sign-in, registration, password reset
// and change, account, plans, orders paid at once by a demo method, tickets answered by demo staff, notices,
// knowledge, invitations, check-in), the remote configuration (sealed with its own cipher) from an address and from
// DNS TXT records answered by its own DNS-over-HTTPS paths, the subscription, the update document and the More
// page's links. Everything it names is on itself; state lives in memory for the service's life. The e-mail codes
// are not mailed: state() holds them.

#include "async/clock.h"
#include "panel/commerce_types.h"
#include "panel/config_service.h"
#include "panel/request.h"

#include <QObject>
#include <QString>

#include <memory>

namespace korvel::standin {
class PanelServer;
}

namespace korvel::demo {

struct DemoState;

// The demo account: shown and prefilled by the demo launcher.
inline constexpr const char* kDemoEmail = "demo@korvel.test";
inline constexpr const char* kDemoPassword = "korvel-demo";

// Where a started demo service answers, as a value: all a client needs to be pointed at it, in this process or in
// another one given only the origin.
class DemoAddress {
public:
    DemoAddress() = default;
    DemoAddress(QString origin, int proxyCount) : _origin(std::move(origin)), _proxyCount(proxyCount) {}

    // "http://127.0.0.1:<port>"; empty for a service that has not started.
    QString origin() const { return _origin; }
    // The client's remote-configuration sources: every source and DNS endpoint on the service, and the cipher the
    // payload is sealed with.
    panel::ConfigSourceSettings configSources() const;
    // The demo account's configuration as the subscription serves it.
    QByteArray subscriptionConfig() const;
    // The public-address lookup and the update check, answered by the service as well, so that a demo run asks
    // nobody outside (for ApplicationOptions::ipServices and ::updateSources).
    QList<panel::IpService> ipServices() const;
    panel::UpdateSources updateSources() const;

private:
    QString url(const QString& path) const { return _origin + path; }

    QString _origin;
    int _proxyCount = 0;
    QString _announcedVersion = QStringLiteral("0.0.0");
};

class DemoService : public QObject {
    Q_OBJECT

public:
    explicit DemoService(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~DemoService() override;

    // Listens on 127.0.0.1 at a port the system picks; false when it cannot.
    bool start();
    // The subscription's node count, twelve at the least (the default); takes effect at start().
    void setProxyCount(int count) { _proxyCount = count; }
    // The version the update document announces; by default none a client is older than.
    void setAnnouncedVersion(const QString& version) { _announcedVersion = version; }
    // What the client is pointed at; empty before start().
    DemoAddress address() const { return DemoAddress(origin(), _proxyCount); }
    // The demo account's subscription.
    QString subscriptionUrl() const;

    // "http://127.0.0.1:<port>" and the panel's API root under it; empty before start().
    QString origin() const;
    QString apiBase() const;

    // What the service holds now: for a test to check what a flow changed on the panel's side.
    const DemoState& state() const { return *_state; }

    // The DNS name whose TXT records carry the configuration.
    static inline const QString kConfigDnsName = QStringLiteral("config.demo.korvel.test");

private:
    Clock& _clock;
    int _proxyCount = 0;
    // Every client is newer than this version: by default nothing is offered.
    QString _announcedVersion = QStringLiteral("0.0.0");
    std::unique_ptr<DemoState> _state;
    std::unique_ptr<standin::PanelServer> _server;
};

} // namespace korvel::demo
