#include "panel/config_fixture.h"
#include "panel/panel_texts.h"

namespace korvel::panel::test {
namespace {

// Any kind other than tessiv yields a v2board configuration; no other field is set.
RemoteConfig configOfKind(PanelKind kind)
{
    RemoteConfig config;
    config.ossApiType = kind == PanelKind::tessiv ? QStringLiteral("tessiv") : QStringLiteral("v2board");
    return config;
}

TEST(HostAddressTest, ApiRootsAndCanonicalForms)
{
    // There is no column for the classic canonical form, because it must equal the classic root.
    struct Case {
        const char* entry;
        const char* classicRoot;
        const char* tessivRoot;
        const char* tessivCanonical;
    };
    const Case cases[] = {
        {"panel.example", "https://panel.example/api/v1", "https://panel.example/v1", "https://panel.example/v1/"},
        {" http://panel.example ", "http://panel.example/api/v1", "http://panel.example/v1",
         "http://panel.example/v1/"},
        {"https://panel.example//", "https://panel.example/api/v1", "https://panel.example/v1",
         "https://panel.example/v1/"},
        {"https://panel.example/own/root/", "https://panel.example/own/root", "https://panel.example/own/root",
         "https://panel.example/own/root/"},
        {"panel.example/own", "panel.example/own", "panel.example/own", "panel.example/own/"},
        {"https://panel.example:8443", "https://panel.example:8443/api/v1", "https://panel.example:8443/v1",
         "https://panel.example:8443/v1/"},
    };
    const RemoteConfig classic = configOfKind(PanelKind::v2board);
    const RemoteConfig tessiv = configOfKind(PanelKind::tessiv);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const QString entry = QString::fromUtf8(c.entry);
        const QString classicRoot = ConfigService::apiRootForHostEntry(entry, classic);
        EXPECT_EQ(classicRoot, QString::fromUtf8(c.classicRoot));
        EXPECT_EQ(ConfigService::canonicalApiBaseUrl(classicRoot, classic), QString::fromUtf8(c.classicRoot));
        const QString tessivRoot = ConfigService::apiRootForHostEntry(entry, tessiv);
        EXPECT_EQ(tessivRoot, QString::fromUtf8(c.tessivRoot));
        EXPECT_EQ(ConfigService::canonicalApiBaseUrl(tessivRoot, tessiv), QString::fromUtf8(c.tessivCanonical));
    }
    // No configuration counts as the classic panel.
    EXPECT_EQ(ConfigService::apiRootForHostEntry(QStringLiteral("panel.example"), std::nullopt),
              QStringLiteral("https://panel.example/api/v1"));
    // Both roots are given with a trailing slash, which must not turn into a double slash before
    // the probe path.
    EXPECT_EQ(ConfigService::preferredTestUrlForApiRoot(QStringLiteral("https://p.example/api/v1/"), classic),
              QStringLiteral("https://p.example/api/v1/guest/comm/config"));
    EXPECT_EQ(ConfigService::preferredTestUrlForApiRoot(QStringLiteral("https://p.example/v1/"), tessiv),
              QStringLiteral("https://p.example/v1/common/site/config"));
    EXPECT_TRUE(ConfigService::hostEntryHasPath(QStringLiteral("https://p.example/x")));
    EXPECT_FALSE(ConfigService::hostEntryHasPath(QStringLiteral("https://p.example")));
    EXPECT_FALSE(ConfigService::hostEntryHasPath(QStringLiteral("http://p")));
}

TEST(HostAddressTest, ProbeErrorTexts)
{
    const RequestOptions r;
    HttpResponse response;
    response.statusCode = 502;
    struct Case {
        HttpFailure failure;
        QString text;
    };
    // The three timeout kinds share one text. A badResponse takes the first it has of the response
    // status, the cause, the message and the name of the kind: with status 502 the message is
    // passed over, and with "own" and "cause" the cause wins. The unknown row shows that a cause
    // is not used for that kind.
    const Case cases[] = {
        {HttpFailure(HttpFailureKind::connectionTimeout, r, QStringLiteral("late")), texts().hostProbeTimedOut()},
        {HttpFailure(HttpFailureKind::sendTimeout, r), texts().hostProbeTimedOut()},
        {HttpFailure(HttpFailureKind::receiveTimeout, r), texts().hostProbeTimedOut()},
        {HttpFailure(HttpFailureKind::cancel, r, QStringLiteral("x")), texts().hostProbeCancelled()},
        {HttpFailure(HttpFailureKind::connectionError, r, QStringLiteral("refused")), texts().hostProbeUnreachable()},
        {HttpFailure(HttpFailureKind::badResponse, r, QStringLiteral("site/config invalid"), {}, response), "HTTP 502"},
        {HttpFailure(HttpFailureKind::badResponse, r, QStringLiteral("own"), QStringLiteral("cause")), "cause"},
        {HttpFailure(HttpFailureKind::badResponse, r, QStringLiteral("own")), "own"},
        {HttpFailure(HttpFailureKind::badResponse, r), "badResponse"},
        {HttpFailure(HttpFailureKind::badCertificate, r, QStringLiteral("not trusted")), "not trusted"},
        {HttpFailure(HttpFailureKind::badCertificate, r), "badCertificate"},
        {HttpFailure(HttpFailureKind::unknown, r, {}, QStringLiteral("too large")), "unknown"},
    };
    for (const Case& c : cases) {
        // Rows have no name, so the expected text labels them; the three timeout rows therefore
        // share a label.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ConfigService::dioErrorMessage(c.failure), c.text);
    }
}

// Adds a configuration restored from the cache, so a search can start without fetching from a
// source, and a record of the base addresses the service announces.
class HostSelectionTest : public ConfigFixture {
protected:
    // A service whose configuration, restored from the cache, names the hosts given.
    void withHosts(const QStringList& hosts, const QString& type = QStringLiteral("v2board"),
                   const QStringList& entries = {})
    {
        // The document has to be in the cache before the service is made and told to load it. Each
        // call makes a new service, so settings put on an earlier one do not carry over.
        cacheConfig(ossDocument(QStringLiteral("cached"), hosts, type));
        makeService(entries);
        // Besides recording the address, the updater stores it where currentApiBaseUrl() reads it,
        // so tests can check the address in force as well as the order of changes.
        service->setBaseUrlUpdater([this](const std::optional<QString>& url) {
            bases << url.value_or(QStringLiteral("<none>"));
            setCurrentApiBaseUrl(url);
        });
        ASSERT_TRUE(awaitTask(service->loadCachedRemoteConfig()));
    }

    QStringList bases;
};

TEST_F(HostSelectionTest, TheFirstHostToAnswerWins)
{
    PanelServer first(PanelKind::v2board, clock);
    PanelServer second(PanelKind::v2board, clock);
    PanelServer third(PanelKind::v2board, clock);
    slowProbe(first, 3'000);
    slowProbe(second, 1'000);
    slowProbe(third, 5'000);
    withHosts({first.origin(), second.origin(), third.origin()});
    auto search = start(service->findAvailableHost(true));
    // The third host has its request before the clock has moved at all, so the hosts are probed
    // side by side and not one after another.
    ASSERT_TRUE(waitUntil([&] { return third.apiRequests(kClassicProbe).size() == 1; }));
    // At 1,000 ms only the second host's answer is due; the others would follow at 3,000 and 5,000
    // ms.
    clock.advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return search->done; }));
    EXPECT_EQ(search->value->value_or(QString()), second.apiBase());
    EXPECT_EQ(bases, QStringList{second.apiBase()});
    EXPECT_TRUE(service->isHostReady());
    // The winner's probe reply is kept as well, so a search yields both an address and this data.
    EXPECT_EQ(service->commConfig(), (Json{{"slow", true}}));
    EXPECT_FALSE(service->commConfigFromTessiv());
}

TEST_F(HostSelectionTest, EveryHostUnreachableAndNoFallbackProxy)
{
    // A start that takes a second stays open long enough for all three failed probes to meet it.
    fallbackProxy.enableDelayMs = 1'000;
    withHosts({deadHost(), deadHost(), deadHost()});
    auto search = start(service->findAvailableHost(true));
    // Every probe has failed and so gone on to the fallback proxy's start.
    ASSERT_TRUE(waitUntil([&] { return traffic->failed == 3; }));
    ASSERT_EQ(fallbackProxy.probes.size(), 1);
    clock.advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return search->done; }));
    EXPECT_EQ(*search->value, std::nullopt);
    // With several hosts the text carries their number and a reason. With a single host the reason
    // stands alone, as in ASingleHostThatTimesOut.
    EXPECT_EQ(service->lastHostProbeError(), texts().hostProbeAllFailed(3, texts().hostProbeUnreachable()));
    // Three probes failed at once; the fallback proxy was started once and the others waited for that start.
    EXPECT_EQ(fallbackProxy.probes.size(), 1);
    EXPECT_EQ(fallbackProxy.maxEnablesRunning, 1);
    // A search that finds nothing does not call the updater, so the address in force stays as it
    // was.
    EXPECT_TRUE(bases.isEmpty());
}

TEST_F(HostSelectionTest, OneFallbackStartForTheProbesOfEverySource)
{
    fallbackProxy.enableDelayMs = 1'000;
    // Two sources naming two dead hosts each make four probes, which belong to separate groups but
    // must share one start.
    makeService({source(QStringLiteral("/s0"), ossDocument(QStringLiteral("s0"), {deadHost(), deadHost()})),
                 source(QStringLiteral("/s1"), ossDocument(QStringLiteral("s1"), {deadHost(), deadHost()}))});
    auto fetch = start(service->fetchConfig());
    // Both sources answered and all four probes failed.
    ASSERT_TRUE(waitUntil([&] { return traffic->answered == 2 && traffic->failed == 4; }));
    ASSERT_EQ(fallbackProxy.probes.size(), 1);
    clock.advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
    // No host of either source answers, yet the fetch still yields a configuration, that of the
    // source listed first.
    EXPECT_EQ(fetch->value->websiteUrl, u"s0");
    EXPECT_EQ(fallbackProxy.maxEnablesRunning, 1);
}

TEST_F(HostSelectionTest, ASingleHostThatTimesOut)
{
    // The answer comes long after the limit, so only the limit can end this probe.
    slowProbe(panel, 30'000);
    withHosts({panel.origin()});
    auto search = start(service->findAvailableHost(true));
    // The probe's receive limit runs once the client has seen its request go out (the connect limit is longer).
    ASSERT_TRUE(waitUntil([&] { return clock.hasTimerDueAt(ConfigService::kProbeTimeoutMs); }));
    // One millisecond short of the 8,000 ms limit the search must still be running; the next step
    // reaches it exactly.
    clock.advance(7'999);
    EXPECT_TRUE(clock.hasTimerDueAt(ConfigService::kProbeTimeoutMs));
    EXPECT_FALSE(search->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return search->done; }));
    EXPECT_EQ(*search->value, std::nullopt);
    EXPECT_EQ(service->lastHostProbeError(), texts().hostProbeTimedOut());
}

TEST_F(HostSelectionTest, TessivProbes)
{
    PanelServer tessiv(PanelKind::tessiv, clock);
    withHosts({tessiv.origin()}, QStringLiteral("tessiv"));
    // The address returned is in canonical form, hence the slash at its end.
    EXPECT_EQ(awaitTask(service->findAvailableHost(true)), tessiv.origin() + QStringLiteral("/v1/"));
    EXPECT_EQ(service->tessivSiteData(), (Json{{"site_name", "Stand-in"}, {"currency_symbol", "$"}}));
    EXPECT_TRUE(service->commConfigFromTessiv());
    // The site data above has no is_email_verify, so this false was filled in when commConfig was
    // built from it.
    EXPECT_EQ((*service->commConfig())["is_email_verify"], false);

    // An envelope whose code is not ok does not qualify the host, whatever its status.
    tessiv.handleApi(QStringLiteral("common/site/config"), [](const HttpRequest&) {
        return PanelServer::tessivEnvelope(500, Json{{"site_name", "x"}}, QStringLiteral("error"));
    });
    EXPECT_EQ(awaitTask(service->findAvailableHost(true)), std::nullopt);
    // The 500 is the code inside the envelope. The error text uses the status of the HTTP reply,
    // which was 200.
    EXPECT_EQ(service->lastHostProbeError(), QStringLiteral("HTTP 200"));
}

TEST_F(HostSelectionTest, AClassicHostAnsweringWithoutJsonIsValid)
{
    panel.handleApi(kClassicProbe, [](const HttpRequest&) { return HttpReply::text("<html>panel</html>"); });
    withHosts({panel.origin()});
    // Set after withHosts, which makes a new service, and before the search, to show that a reply
    // without JSON leaves the stored data in place.
    service->cacheCommConfig(Json{{"kept", true}}, false);
    EXPECT_EQ(awaitTask(service->findAvailableHost(true)), panel.apiBase());
    EXPECT_EQ(service->commConfig(), (Json{{"kept", true}}));
}

TEST_F(HostSelectionTest, AValidatedHostIsReusedForThreeHundredSeconds)
{
    PanelServer second(PanelKind::v2board, clock);
    withHosts({panel.origin(), second.origin()});
    slowProbe(second, 500); // the first host wins the first search
    auto first = start(service->findAvailableHost(true));
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(*first->value, panel.apiBase());
    // Brings the second host's delayed answer due, so it is not left over for the later searches.
    clock.advance(500);

    // Together with the 500 ms already passed this makes 299,000 ms, one second inside the reuse
    // period.
    clock.advance(299'000 - 500);
    EXPECT_EQ(awaitTask(service->findAvailableHost()), panel.apiBase());
    // Still the one request of the first search, so the reuse sent no probe.
    EXPECT_EQ(panel.apiRequests(kClassicProbe).size(), 1);

    // At 300 s the host is probed quickly (4 s); it fails and the search goes on without it.
    clock.advance(1'000);
    // The roles are swapped: the first host now outlasts any limit used here, and the second
    // answers without delay.
    slowProbe(panel, 30'000);
    slowProbe(second, 0);
    auto stale = start(service->findAvailableHost());
    // The clock has not moved since the search began, so adding the limit to the present time
    // gives the moment the quick probe's timer is due.
    const qint64 quickLimit = clock.nowMs() + ConfigService::kQuickProbeTimeoutMs;
    ASSERT_TRUE(waitUntil([&] { return clock.hasTimerDueAt(quickLimit); }));
    // Again one millisecond short, this time of 4,000 ms.
    clock.advance(3'999);
    EXPECT_TRUE(clock.hasTimerDueAt(quickLimit));
    EXPECT_FALSE(stale->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return stale->done; }));
    EXPECT_EQ(*stale->value, second.apiBase());
    // One request from the first search and one from the quick probe; the wider search that
    // followed left this host out.
    EXPECT_EQ(panel.apiRequests(kClassicProbe).size(), 2);
    // Reusing the host announces its address again, which is why it appears twice before the
    // second host's.
    EXPECT_EQ(bases, QStringList({panel.apiBase(), panel.apiBase(), second.apiBase()}));
}

TEST_F(HostSelectionTest, NextHostExcludesTheFailingOne)
{
    withHosts({panel.origin()});
    // The failing host is the only one, so nothing is left to probe and no request goes out.
    EXPECT_EQ(awaitTask(service->findNextAvailableHost(panel.apiBase())), std::nullopt);
    EXPECT_TRUE(panel.requests().isEmpty());

    PanelServer second(PanelKind::v2board, clock);
    // The host entry and the failing address both end in a slash here, which must not stop them
    // from being matched.
    withHosts({panel.origin() + QStringLiteral("/"), second.origin()});
    EXPECT_EQ(awaitTask(service->findNextAvailableHost(panel.apiBase() + QStringLiteral("/"))), second.apiBase());
    EXPECT_TRUE(panel.requests().isEmpty());
}

TEST_F(HostSelectionTest, AResetAbandonsARunningSearch)
{
    slowProbe(panel, 2'000);
    sources.handle("/hang", [](const HttpRequest&) { return HttpReply::text("{}").delayed(60'000); });
    // The hanging source keeps the fetch open, so the reset meets a running search and a running
    // fetch together.
    withHosts({panel.origin()}, QStringLiteral("v2board"), {sources.url("/hang")});
    // Gives the reset an address to clear; set directly, it leaves no entry in bases.
    setCurrentApiBaseUrl(panel.apiBase());
    auto search = start(service->findAvailableHost(true));
    auto fetch = start(service->fetchConfig(true));
    ASSERT_TRUE(waitUntil([&] { return panel.requests().size() == 1 && sources.countTo("/hang") == 1; }));

    awaitTask(ended(service->resetApiUrl()));
    // Source requests are cancelled at once; the host probe runs on and its answer is ignored.
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
    EXPECT_FALSE(search->done);
    // Now the probe's answer arrives. The host did answer, but the search belongs to the state
    // before the reset and must end with nothing.
    clock.advance(2'000);
    ASSERT_TRUE(waitUntil([&] { return search->done; }));
    EXPECT_EQ(*search->value, std::nullopt);
    EXPECT_FALSE(service->isHostReady());
    EXPECT_EQ(currentApiBaseUrl(), std::nullopt);
    // One entry only: the reset cleared the address, and the late answer did not announce another.
    EXPECT_EQ(bases, QStringList{"<none>"});
    EXPECT_EQ(service->currentConfig(), std::nullopt);
    // The configuration loaded from the cache was applied first, then the reset applied its
    // absence.
    EXPECT_EQ(applied, QStringList({"cached", "<none>"}));
    EXPECT_EQ(fallbackProxy.disables, 1);
    EXPECT_EQ(awaitTask(securePreferences.getString(ConfigService::kCachedRemoteConfigKey)), std::nullopt);
    EXPECT_EQ(awaitTask(preferences.getBool(ConfigService::kApiUsesTessivRoutesKey)), false);
}

TEST_F(HostSelectionTest, AForcedCheckJoinsARunningUnforcedOne)
{
    // The delayed probe keeps the first check running while the second one is started.
    slowProbe(panel, 2'000);
    withHosts({panel.origin()}, QStringLiteral("v2board"), {failingSource("/s0")});
    auto unforced = start(service->checkAvailability());
    auto forced = start(service->checkAvailability(true));
    ASSERT_TRUE(waitUntil([&] { return panel.apiRequests(kClassicProbe).size() == 1; }));
    clock.advance(2'000);
    ASSERT_TRUE(waitUntil([&] { return unforced->done && forced->done; }));
    EXPECT_TRUE(*unforced->value);
    EXPECT_TRUE(*forced->value);
    // One source request and one probe for two checks: the forced call shares the running work and
    // its result, and does not start a round of its own.
    EXPECT_EQ(sources.countTo("/s0"), 1);
    EXPECT_EQ(panel.apiRequests(kClassicProbe).size(), 1);
    EXPECT_TRUE(service->isHostReady());
    EXPECT_EQ(service->availabilityError(), std::nullopt);
}

TEST_F(HostSelectionTest, AvailabilityOutcomes)
{
    // The sources fail, but the cached configuration still names hosts to search.
    withHosts({panel.origin()}, QStringLiteral("v2board"), {failingSource("/s0")});
    EXPECT_TRUE(awaitTask(service->checkAvailability(true)));
    EXPECT_EQ(service->availabilityError(), std::nullopt);
    EXPECT_EQ(currentApiBaseUrl(), panel.apiBase());

    withHosts({deadHost()}, QStringLiteral("v2board"), {failingSource("/s0")});
    EXPECT_FALSE(awaitTask(service->checkAvailability(true)));
    // A configuration was at hand but none of its hosts answered, which is reported differently
    // from having no configuration, as in the last case below.
    EXPECT_EQ(service->availabilityError(), ConfigService::kApiHostError);
    EXPECT_EQ(service->lastHostProbeError(), texts().hostProbeUnreachable());
    EXPECT_FALSE(service->isHostReady());

    // The withHosts calls above left a configuration in the cache; with it still there, this would
    // not be the case without any configuration.
    ASSERT_TRUE(awaitTask(securePreferences.remove(ConfigService::kCachedRemoteConfigKey)));
    makeService({failingSource("/s0")});
    EXPECT_FALSE(awaitTask(service->checkAvailability()));
    EXPECT_EQ(service->availabilityError(), ConfigService::kConfigError);
}

TEST_F(HostSelectionTest, AHostReachedThroughTheFallbackProxy)
{
    // Directly nothing listens there; through the proxy the stand-in panel answers.
    PanelServer proxy(PanelKind::v2board, clock);
    const QString host = deadHost();
    fallbackProxy.proxyAddress = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    withHosts({host}, QStringLiteral("v2board"), {sources.url("/s0")});
    // The fallback proxy is asked to start but does not succeed yet, so the direct failure stands.
    EXPECT_EQ(awaitTask(service->findAvailableHost(true)), std::nullopt);
    EXPECT_EQ(service->lastHostProbeError(), texts().hostProbeUnreachable());
    // The proxy is handed the full probe address, not just the host.
    EXPECT_EQ(fallbackProxy.probes, QList<std::optional<QString>>{host + QStringLiteral("/api/v1/guest/comm/config")});

    fallbackProxy.enableSucceeds = true;
    EXPECT_EQ(awaitTask(service->findAvailableHost(true)), host + QStringLiteral("/api/v1"));
    // Checked fatally because front() needs an element. The count of one also shows that the first
    // search never reached the proxy.
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_TRUE(proxy.requests().front().viaProxy);

    // The service's other requests follow the proxy until it is turned off.
    auto fetch = start(service->fetchConfig(true));
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
    // The second request is the one meant for the source, which itself saw none.
    EXPECT_EQ(proxy.requests().size(), 2);
    EXPECT_EQ(sources.countTo("/s0"), 0);
    // Resetting the address also turns the fallback proxy off.
    awaitTask(ended(service->resetApiUrl()));
    EXPECT_FALSE(fallbackProxy.enabled);
}

} // namespace
} // namespace korvel::panel::test
