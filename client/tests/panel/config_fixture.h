#pragma once

// A configuration service wired to stand-ins on 127.0.0.1: one server for the HTTP sources, the three resolvers,
// panels that answer, a real preference file with its encrypted entries, a scripted fallback proxy, and one manual
// clock for every limit and delay.

#include "models/constants.h"
#include "panel/config_service.h"
#include "panel/http_traffic.h"
#include "support/event_wait.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "oss_sources/doh_resolver.h"
#include "oss_sources/oss_payloads.h"
#include "panel_server/panel_server.h"
#include "panel_server/panel_stand_ins.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvel::panel::test {

using korvel::testing::awaitTask;
using korvel::testing::start;
using korvel::testing::waitUntil;
using standin::DohResolver;
using standin::HttpReply;
using standin::HttpRequest;
using standin::HttpServer;
using standin::ossDocument;
using standin::OssForm;
using standin::ossPayload;
using standin::PanelServer;

// A task without a value as one that gives true, for start() and awaitTask().
inline QCoro::Task<bool> ended(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

inline const OssCipherKey kTestCipher{QByteArray("a1b2c3d4e5f60718"), QByteArray("0f1e2d3c4b5a6978")};
inline const QString kClassicProbe = QStringLiteral("/guest/comm/config");

class ConfigFixture : public ::testing::Test {
protected:
    ConfigFixture()
        : preferences(dir.filePath(QStringLiteral("shared_preferences.json"))),
          cipher(QByteArray(32, 'k')),
          securePreferences(preferences, cipher),
          sources(clock),
          aliDns(QStringLiteral("/resolve"), clock),
          dnsPod(QStringLiteral("/dns-query"), clock),
          cloudflare(QStringLiteral("/dns-query"), clock),
          panel(PanelKind::v2board, clock)
    {
        setCurrentApiBaseUrl(std::nullopt);
        fallbackProxy.clock = &clock;
    }
    ~ConfigFixture() override
    {
        drain();
        setCurrentApiBaseUrl(std::nullopt);
    }

    // Lets every request, probe and wait still running reach its end (each has a limit on the clock), and the
    // preference writes nobody waited for, so nothing resumes after the service, the store and the servers are gone.
    void drain()
    {
        const auto idle = [this] { return clock.pendingTimers() == 0 && (!traffic || traffic->running() == 0); };
        for (int round = 0; round < 50; ++round) {
            // A running exchange always has a limit on the clock; one whose limit ran out ends on its own.
            waitUntil([&] { return clock.pendingTimers() > 0 || !traffic || traffic->running() == 0; });
            if (idle()) {
                // The store writes in order: once this write is done, so are the ones before it.
                awaitTask(preferences.setBool(QStringLiteral("drained"), true));
                if (idle()) {
                    return;
                }
            }
            clock.advance(20'000);
        }
        ADD_FAILURE() << "work still running after the drain";
    }

    // The service over the given source entries.
    ConfigService& makeService(const QStringList& entries)
    {
        ConfigSourceSettings settings;
        settings.sources = entries;
        settings.aliDnsEndpoint = aliDns.endpoint();
        settings.dnsPodEndpoint = dnsPod.endpoint();
        settings.cloudflareEndpoint = cloudflare.endpoint();
        settings.cipher = kTestCipher;
        service = std::make_unique<ConfigService>(securePreferences, preferences, fallbackProxy, environment, settings,
                                                  clock);
        traffic = std::make_unique<HttpTraffic>(service->http());
        QObject::connect(service.get(), &ConfigService::remoteConfigChanged, service.get(), [this] {
            const std::optional<RemoteConfig> config = service->currentConfig();
            applied << (config ? config->websiteUrl : QStringLiteral("<none>"));
        });
        return *service;
    }

    // An HTTP source at path serving the document in the form given.
    QString source(const QString& path, const Json& document, OssForm form = OssForm::json, qint64 delayMs = 0)
    {
        sources.handle(
            path, [payload = ossPayload(document, form, kTestCipher.key, kTestCipher.iv), delayMs](const HttpRequest&) {
                HttpReply reply = HttpReply::text(payload);
                reply.delayMs = delayMs;
                return reply;
            });
        return sources.url(path);
    }
    // A source that answers 404.
    QString failingSource(const QString& path) { return sources.url(path); }

    // A document whose hosts are the panels given.
    static Json document(const QString& label, const QList<const PanelServer*>& panels)
    {
        QStringList hosts;
        for (const PanelServer* p : panels) {
            hosts << p->origin();
        }
        return ossDocument(label, hosts,
                           panels.isEmpty() || panels.front()->kind() == PanelKind::v2board ? QStringLiteral("v2board")
                                                                                            : QStringLiteral("tessiv"));
    }
    // A host entry where nothing listens, a new one on every call.
    QString deadHost() { return refusingPorts.emplace_back(std::make_unique<standin::RefusingPort>())->origin(); }

    // Stores a configuration as the cache a previous run left.
    void cacheConfig(const Json& document)
    {
        ASSERT_TRUE(awaitTask(securePreferences.setString(ConfigService::kCachedRemoteConfigKey, dumpJson(document))));
    }
    std::optional<QString> cachedLabel()
    {
        const std::optional<QString> text =
            awaitTask(securePreferences.getString(ConfigService::kCachedRemoteConfigKey));
        if (!text) {
            return std::nullopt;
        }
        return qstr(parseJson(*text)["host_source"]);
    }
    QString currentLabel() const
    {
        const std::optional<RemoteConfig> config = service->currentConfig();
        return config ? config->websiteUrl : QString();
    }
    // Panels answer their probe after delayMs.
    static void slowProbe(PanelServer& p, qint64 delayMs)
    {
        p.handleApi(kClassicProbe, [delayMs](const HttpRequest&) {
            return PanelServer::classicOk(Json{{"slow", true}}).delayed(delayMs);
        });
    }

    ManualClock clock;
    QTemporaryDir dir;
    storage::Preferences preferences;
    storage::PrefsCipher cipher;
    storage::SecurePreferences securePreferences;
    standin::StandInEnvironment environment;
    standin::StandInFallbackProxy fallbackProxy;
    HttpServer sources;
    DohResolver aliDns;
    DohResolver dnsPod;
    DohResolver cloudflare;
    PanelServer panel;
    std::vector<std::unique_ptr<standin::RefusingPort>> refusingPorts;
    std::unique_ptr<HttpTraffic> traffic; // on the service's client, so it outlives the service
    std::unique_ptr<ConfigService> service;
    // The label of every configuration applied, in order ("<none>" when cleared).
    QStringList applied;
};

} // namespace korvel::panel::test
