#include "panel/config_fixture.h"
#include "panel/panel_error.h"
#include "panel/panel_texts.h"
#include "panel/quillon_http_overrides.h"

namespace korvel::panel::test {
namespace {

// The stored exception has to be rethrown to learn its type. A MessageError gives its bare text
// and other exceptions get a prefix, so a failure of the wrong type cannot match an expected
// message by accident. A fetch that is still running also reads as "no failure", so callers wait
// for done first.
QString failureOf(const std::shared_ptr<korvel::testing::Pending<RemoteConfig>>& pending)
{
    try {
        if (pending->error) {
            std::rethrow_exception(pending->error);
        }
    } catch (const MessageError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("other failure: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// The first list holds validated sources, the second those merely decoded. The lowest index wins
// within a list, whatever its order, and the second list counts only if the first is empty: {3, 2}
// beats {0, 1} and gives 2.
TEST(PreferredOssSourceIndexTest, ValidatedBeforeDecoded)
{
    EXPECT_EQ(preferredOssSourceIndex({3, 2}, {0, 1}), 2);
    EXPECT_EQ(preferredOssSourceIndex({}, {3, 1}), 1);
    EXPECT_EQ(preferredOssSourceIndex({}, {}), std::nullopt);
}

class ConfigServiceTest : public ConfigFixture {};

TEST_F(ConfigServiceTest, ValidatedSourceBeatsADecodedSourceZero)
{
    // The host of source 0 answers its probe only after 30 s, so that source is decoded early but
    // cannot be validated within the grace.
    PanelServer slow(PanelKind::v2board, clock);
    slowProbe(slow, 30'000);
    makeService({source(QStringLiteral("/s0"), document(QStringLiteral("s0"), {&slow})), failingSource("/s1"),
                 source(QStringLiteral("/s2"), document(QStringLiteral("s2"), {&panel})), failingSource("/s3")});
    auto fetch = start(service->fetchConfig());

    // Applied as soon as it is validated; the fetch still waits for source 0, at most for its grace.
    ASSERT_TRUE(waitUntil([&] { return currentLabel() == u"s2"; }));
    ASSERT_TRUE(waitUntil([&] { return clock.hasTimerDueAt(ConfigService::kSourceZeroGraceMs); }));
    EXPECT_FALSE(fetch->done);
    // Pins the grace to exactly 4 s: after 3,999 ms the timer is still pending and the fetch open,
    // and one more millisecond ends both.
    clock.advance(3'999);
    EXPECT_TRUE(clock.hasTimerDueAt(ConfigService::kSourceZeroGraceMs));
    EXPECT_FALSE(fetch->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
    EXPECT_EQ(fetch->value->websiteUrl, u"s2");
    // A single entry shows that source 0, decoded but not validated, was never put in force on the
    // way.
    EXPECT_EQ(applied, QStringList{"s2"});
    EXPECT_EQ(cachedLabel(), u"s2");
}

TEST_F(ConfigServiceTest, SourceZeroValidatedWithinTheGraceReplacesTheFirst)
{
    // Source 0 arrives after 3 s, inside the 4 s of grace, and is encrypted, so it also has to
    // pass decryption before it can win.
    makeService({source(QStringLiteral("/s0"), document(QStringLiteral("s0"), {&panel}), OssForm::aes, 3'000),
                 failingSource("/s1"), source(QStringLiteral("/s2"), document(QStringLiteral("s2"), {&panel})),
                 failingSource("/s3")});
    auto fetch = start(service->fetchConfig());
    ASSERT_TRUE(waitUntil([&] { return currentLabel() == u"s2"; }));
    clock.advance(3'000);
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
    EXPECT_EQ(fetch->value->websiteUrl, u"s0");
    // Both were applied in turn, so listeners see two changes within one fetch, and the cache has
    // to end up with the later one.
    EXPECT_EQ(applied, QStringList({"s2", "s0"}));
    EXPECT_EQ(cachedLabel(), u"s0");
}

TEST_F(ConfigServiceTest, ALateBetterSourceIsAppliedAndCachedAfterTheFetchReturned)
{
    // Source 1 ranks above source 3 but needs 10 s, well beyond the point where the fetch returns.
    makeService({failingSource("/s0"),
                 source(QStringLiteral("/s1"), document(QStringLiteral("s1"), {&panel}), OssForm::base64, 10'000),
                 failingSource("/s2"), source(QStringLiteral("/s3"), document(QStringLiteral("s3"), {&panel}))});
    auto fetch = start(service->fetchConfig());
    ASSERT_TRUE(waitUntil([&] { return currentLabel() == u"s3"; }));
    clock.advance(4'000);
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
    EXPECT_EQ(fetch->value->websiteUrl, u"s3");

    // 4 s have passed, so 6 s more bring the reply of source 1. The cache is waited for
    // separately, since its write can end after the configuration is already in force.
    clock.advance(6'000);
    ASSERT_TRUE(waitUntil([&] { return currentLabel() == u"s1"; }));
    ASSERT_TRUE(waitUntil([&] { return cachedLabel() == u"s1"; }));
    // The caller keeps the value it was given. Whoever needs the better source has to read the
    // current configuration or listen for the change.
    EXPECT_EQ(fetch->value->websiteUrl, u"s3");
}

TEST_F(ConfigServiceTest, ALateSourceOfAnOverTakenFetchIsNotApplied)
{
    // Source 1 answers the first fetch after 10 s and the second after 15 s.
    sources.enqueue(
        "/s1",
        HttpReply::text(ossPayload(document(QStringLiteral("s1-first"), {&panel}), OssForm::json)).delayed(10'000));
    // Queued replies are used up one per request, so this one goes to the second fetch. That fetch
    // starts at t = 4 s, which puts its reply at t = 19 s.
    sources.enqueue(
        "/s1",
        HttpReply::text(ossPayload(document(QStringLiteral("s1-second"), {&panel}), OssForm::json)).delayed(15'000));
    makeService({failingSource("/s0"), sources.url("/s1"), failingSource("/s2"),
                 source(QStringLiteral("/s3"), document(QStringLiteral("s3"), {&panel}))});
    auto first = start(service->fetchConfig());
    ASSERT_TRUE(waitUntil([&] { return currentLabel() == u"s3"; }));
    clock.advance(4'000);
    ASSERT_TRUE(waitUntil([&] { return first->done; }));

    // Has to be forced, as an unforced call would just return the configuration in force. It
    // applies s3 a second time although nothing changed, which is why two entries are awaited.
    auto second = start(service->fetchConfig(true));
    ASSERT_TRUE(waitUntil([&] { return sources.countTo("/s3") == 2 && applied.size() == 2; }));
    clock.advance(4'000);
    ASSERT_TRUE(waitUntil([&] { return second->done; }));

    // t = 10 s: the first fetch's source 1 arrives and its host answers, but a newer fetch has run since.
    ASSERT_EQ(panel.apiRequests(kClassicProbe).size(), 2);
    // Counted before the clock moves. Waiting for two more answers makes sure that the late source
    // was fully processed, as otherwise an unchanged label could merely mean that it had not
    // arrived yet.
    const int answered = traffic->answered;
    clock.advance(2'000);
    // The source's reply and its host's answer both reached the fetch.
    ASSERT_TRUE(waitUntil([&] { return traffic->answered == answered + 2; }));
    EXPECT_EQ(panel.apiRequests(kClassicProbe).size(), 3);
    EXPECT_EQ(currentLabel(), u"s3");
    // t = 19 s: the newest fetch's own late source still counts.
    clock.advance(9'000);
    ASSERT_TRUE(waitUntil([&] { return currentLabel() == u"s1-second"; }));
    EXPECT_EQ(applied, QStringList({"s3", "s3", "s1-second"}));
}

TEST_F(ConfigServiceTest, DecodedSourcesWithoutAnyHostApplyTheLowestAndSearchAgain)
{
    // The only host answers with an error, so all four sources decode and none can be validated.
    panel.handleApi(kClassicProbe, [](const HttpRequest&) { return PanelServer::classicFailure("down", 500); });
    QStringList entries;
    for (int i = 0; i < 4; ++i) {
        entries << source(QStringLiteral("/s%1").arg(i), document(QStringLiteral("s%1").arg(i), {&panel}));
    }
    makeService(entries);
    // The fetch does not fail in this case. It settles for the lowest decoded index and leaves the
    // host marked as not ready.
    const RemoteConfig config = awaitTask(service->fetchConfig());
    EXPECT_EQ(config.websiteUrl, u"s0");
    EXPECT_EQ(applied, QStringList{"s0"});
    EXPECT_FALSE(service->isHostReady());
    // One search per source, then the background search of the newly applied configuration.
    ASSERT_TRUE(waitUntil([&] { return panel.apiRequests(kClassicProbe).size() == 5; }));
    // The panel records a probe when it arrives, but the error is known only after the reply has
    // come back, hence a second wait.
    ASSERT_TRUE(waitUntil([&] { return service->lastHostProbeError() == u"HTTP 500"; }));
}

TEST_F(ConfigServiceTest, EveryFailedSourceKeepsTheCachedConfiguration)
{
    // The cached entry has a working host and is in force before the fetch, so there is something
    // that a failed refresh could wrongly replace.
    cacheConfig(document(QStringLiteral("cached"), {&panel}));
    sources.handle("/broken", [](const HttpRequest&) { return HttpReply::text("{\"hosts\": "); });
    sources.handle("/unreadable", [](const HttpRequest&) { return HttpReply::text("{\"hosts\": []}"); });
    aliDns.setReply(QStringLiteral("oss.test"), HttpReply::json(Json{{"Status", 2}}));
    dnsPod.setReply(QStringLiteral("oss.test"), HttpReply::json(Json{{"Status", 0}, {"Answer", Json::array()}}));
    // Each source fails in its own way: a 404, JSON that breaks off, a document with an empty host
    // list, and a name for which one resolver reports an error and the other an empty answer.
    makeService(
        {failingSource("/missing"), sources.url("/broken"), sources.url("/unreadable"), QStringLiteral("oss.test")});
    ASSERT_TRUE(awaitTask(service->loadCachedRemoteConfig()));

    auto fetch = start(service->fetchConfig(true));
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
    EXPECT_EQ(failureOf(fetch), texts().allConfigSourcesFailed());
    EXPECT_EQ(currentLabel(), u"cached");
    EXPECT_EQ(cachedLabel(), u"cached");
    // The third resolver was asked exactly once, after both others had brought nothing usable.
    EXPECT_EQ(cloudflare.queriedNames(), QStringList{"oss.test"});
}

TEST_F(ConfigServiceTest, NoSourcesAtAll)
{
    // Having no source to ask gives a different message from having asked all of them in vain.
    makeService({});
    auto fetch = start(service->fetchConfig());
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
    EXPECT_EQ(failureOf(fetch), texts().cannotGetConfig());
}

TEST_F(ConfigServiceTest, SingleFlightJoinRules)
{
    // The delay of 1 s keeps the first fetch open while the other calls arrive.
    makeService({source(QStringLiteral("/s0"), document(QStringLiteral("s0"), {&panel}), OssForm::json, 1'000)});
    auto unforced = start(service->fetchConfig());
    auto joins = start(service->fetchConfig());
    // A forced call may not make do with an unforced fetch already under way, so it waits for that
    // one and then starts afresh.
    auto forced = start(service->fetchConfig(true));
    ASSERT_TRUE(waitUntil([&] { return sources.countTo("/s0") == 1; }));

    clock.advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return unforced->done && joins->done; }));
    // The forced call waited for the unforced fetch and started its own.
    ASSERT_TRUE(waitUntil([&] { return sources.countTo("/s0") == 2; }));
    EXPECT_FALSE(forced->done);
    const int sent = traffic->sent;
    // Now a forced fetch is running, and it satisfies both kinds of call. The unchanged count
    // shows that neither sent anything, and /s0 stays at two requests to the end.
    auto joinsForced = start(service->fetchConfig());
    auto forcedToo = start(service->fetchConfig(true));
    EXPECT_EQ(traffic->sent, sent);

    clock.advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return forced->done && joinsForced->done && forcedToo->done; }));
    EXPECT_EQ(sources.countTo("/s0"), 2);

    // A configuration in force and no fetch running: no request at all.
    EXPECT_EQ(awaitTask(service->fetchConfig()).websiteUrl, u"s0");
    EXPECT_EQ(sources.countTo("/s0"), 2);
}

TEST_F(ConfigServiceTest, HttpSourceRequest)
{
    source(QStringLiteral("/cfg.json"), document(QStringLiteral("s0"), {&panel}));
    // The address already carries a query. Its own parameters have to survive, while the old _oss
    // value must be replaced and not merely joined by a second one.
    makeService({sources.url("/cfg.json?a=1&_oss=old&b=two%20words")});
    // Set after the service was built, so the header proves that the agent is read when a request
    // is made and not kept from construction.
    environment.browserUa = QStringLiteral("Korvel/9.9 (tag)");
    awaitTask(service->fetchConfig());

    const HttpRequest request = sources.requestsTo("/cfg.json").front();
    EXPECT_EQ(request.query.queryItemValue("a"), u"1");
    EXPECT_EQ(request.query.queryItemValue("b", QUrl::FullyDecoded), u"two words");
    // The clock has not moved since the request, so its present time in milliseconds is the exact
    // value sent. Asking for all values would reveal a leftover "old".
    EXPECT_EQ(request.query.allQueryItemValues("_oss"), QStringList{QString::number(clock.now().toMSecsSinceEpoch())});
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");
    EXPECT_EQ(request.header("Pragma"), "no-cache");
    EXPECT_EQ(request.header("User-Agent"), "Korvel/9.9 (tag)");
    EXPECT_EQ(panel.apiRequests(kClassicProbe).front().header("User-Agent"), "Korvel/9.9 (tag)");
}

TEST_F(ConfigServiceTest, ResponseSizeLimit)
{
    // Padded with blanks to exactly the limit, and one byte more.
    auto padded = [](const Json& doc, qint64 size) {
        QByteArray body = dumpJsonBytes(doc);
        return body + QByteArray(size - body.size(), ' ');
    };
    HttpReply over =
        HttpReply::text(padded(document(QStringLiteral("over"), {&panel}), ConfigService::kMaxResponseBytes + 1));
    // A chunked reply announces no length, so the limit has to be enforced on the bytes as they
    // arrive and not only on a header.
    HttpReply overChunked = over;
    overChunked.framing = HttpReply::Framing::chunked;
    sources.handle("/over", [over](const HttpRequest&) { return over; });
    sources.handle("/over-chunked", [overChunked](const HttpRequest&) { return overChunked; });
    sources.handle("/exact",
                   [body = padded(document(QStringLiteral("exact"), {&panel}), ConfigService::kMaxResponseBytes)](
                       const HttpRequest&) { return HttpReply::text(body); });
    // The two oversized sources stand first and name a working host. If either were accepted it
    // would outrank the third, so "exact" can win only when both are dropped.
    makeService({sources.url("/over"), sources.url("/over-chunked"), sources.url("/exact")});
    auto fetch = start(service->fetchConfig());
    ASSERT_TRUE(waitUntil([&] { return currentLabel() == u"exact"; }, 20'000));
    clock.advance(4'000);
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }, 20'000));
    EXPECT_EQ(fetch->value->websiteUrl, u"exact");
}

TEST_F(ConfigServiceTest, RestoringTheCacheWritesNothingBackAndProbesNothing)
{
    // The panel kind is written with blanks and a capital letter, and still has to be recognised
    // as tessiv further down.
    const Json cached = ossDocument(QStringLiteral("cached"), {panel.origin()}, QStringLiteral(" Tessiv "));
    cacheConfig(cached);
    makeService({failingSource("/s0")});
    awaitTask(ended(service->loadCachedOssPanelKind()));
    // The stored document does not settle this by itself. The flag becomes true only when the
    // configuration is loaded, which also stores it as a preference for the next start.
    EXPECT_FALSE(service->cachedApiUsesTessivRoutes());

    ASSERT_TRUE(awaitTask(service->loadCachedRemoteConfig()));
    EXPECT_EQ(applied, QStringList{"cached"});
    EXPECT_TRUE(service->apiUsesTessivRoutes());
    EXPECT_TRUE(service->cachedApiUsesTessivRoutes());
    EXPECT_EQ(awaitTask(preferences.getBool(ConfigService::kApiUsesTessivRoutesKey)), true);
    // The cached text is compared as a whole, so a write-back with a tidied panel kind would show
    // up here.
    EXPECT_EQ(awaitTask(securePreferences.getString(ConfigService::kCachedRemoteConfigKey)), dumpJson(cached));
    EXPECT_EQ(traffic->sent, 0);
    // A second call finds the configuration in force.
    EXPECT_TRUE(awaitTask(service->loadCachedRemoteConfig()));
    EXPECT_EQ(applied.size(), 1);
    // Nothing was probed or fetched, not even later.
    drain();
    EXPECT_EQ(traffic->sent, 0);
    EXPECT_TRUE(panel.requests().isEmpty());
}

TEST_F(ConfigServiceTest, AnUnreadableCacheCountsAsAbsent)
{
    makeService({});
    // Valid JSON that is no object, text that is no JSON, and an object whose host list is empty.
    // All three must give false, not an exception, and leave no configuration in force.
    for (const QString& stored :
         {QStringLiteral("[1]"), QStringLiteral("{not json"), QStringLiteral("{\"hosts\":[]}")}) {
        SCOPED_TRACE(stored.toStdString());
        ASSERT_TRUE(awaitTask(securePreferences.setString(ConfigService::kCachedRemoteConfigKey, stored)));
        EXPECT_FALSE(awaitTask(service->loadCachedRemoteConfig()));
        EXPECT_FALSE(service->currentConfig());
    }
}

TEST_F(ConfigServiceTest, WhatAnAppliedConfigurationKeepsOfTheCaches)
{
    // A probe that qualifies the host but brings no site configuration leaves the cached one alone.
    panel.handleApi(kClassicProbe, [](const HttpRequest&) { return HttpReply::text("ok"); });
    Json current = document(QStringLiteral("s0"), {&panel});
    // The document is captured by reference, so assigning to it below changes what the next fetch
    // receives.
    sources.handle("/s0", [&current](const HttpRequest&) { return HttpReply::text(dumpJsonBytes(current)); });
    makeService({sources.url("/s0")});
    awaitTask(service->fetchConfig());
    const Json site{{"marker", 1}};
    // Fills both caches with a known value, so that keeping and clearing them can be told apart.
    auto markCaches = [&] {
        service->cacheCommConfig(site, true);
        service->cacheTessivSiteData(site);
    };

    // The same document comes again, and both caches must outlast being applied a second time.
    markCaches();
    awaitTask(service->fetchConfig(true));
    EXPECT_EQ(service->commConfig(), site);
    EXPECT_TRUE(service->commConfigFromTessiv());
    EXPECT_EQ(service->tessivSiteData(), site);

    current["exchange"] = 1; // a switch changes, the hosts stay
    const int sent = traffic->sent;
    awaitTask(service->fetchConfig(true));
    // One changed field is enough to drop both caches, and the note of where the site
    // configuration came from goes back to false with them.
    EXPECT_EQ(service->commConfig(), std::nullopt);
    EXPECT_FALSE(service->commConfigFromTessiv());
    EXPECT_EQ(service->tessivSiteData(), std::nullopt);
    EXPECT_EQ(traffic->sent, sent + 2); // the source and its own search's probe only
    EXPECT_EQ(traffic->running(), 0);

    // Hosts that do not hold the validated one: the validation goes and a search starts.
    current = ossDocument(QStringLiteral("moved"), {deadHost()});
    awaitTask(service->fetchConfig(true));
    // The source's search, then the background search.
    ASSERT_TRUE(waitUntil([&] { return fallbackProxy.probes.size() == 2; }));
    // The old panel still runs, so an empty result also shows that the service does not fall back
    // on a host that the new configuration no longer names.
    EXPECT_EQ(awaitTask(service->findAvailableHost()), std::nullopt);
}

TEST_F(ConfigServiceTest, EnsureLoadedWaitsAtMostFifteenSecondsForTheRefresh)
{
    cacheConfig(document(QStringLiteral("cached"), {&panel}));
    // The reply is held back for 60 s, far beyond the wait under test, so only the limit can end
    // the call.
    sources.handle("/hang", [](const HttpRequest&) { return HttpReply::text("{}").delayed(60'000); });
    makeService({sources.url("/hang")});
    auto ensure = start(ended(service->ensureOssConfigLoaded()));
    ASSERT_TRUE(waitUntil([&] { return sources.countTo("/hang") == 1; }));
    EXPECT_EQ(currentLabel(), u"cached");
    // The source request is out (its receive limit runs, not its connect limit, which would end it at 15 s too).
    ASSERT_TRUE(waitUntil([&] {
        return clock.hasTimerDueAt(ConfigService::kReceiveTimeoutMs)
               && clock.hasTimerDueAt(ConfigService::kSilentRefreshWaitMs);
    }));
    // One millisecond short of 15 s the call is still waiting. The next one releases it while the
    // refresh goes on in the background.
    clock.advance(14'999);
    EXPECT_TRUE(clock.hasTimerDueAt(ConfigService::kSilentRefreshWaitMs));
    EXPECT_FALSE(ensure->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return ensure->done; }));

    // A second call while the refresh still runs joins it rather than starting another.
    auto again = start(ended(service->ensureOssConfigLoaded()));
    EXPECT_EQ(traffic->sent, 1);
    clock.advance(15'000);
    ASSERT_TRUE(waitUntil([&] { return again->done; }));
    EXPECT_EQ(traffic->sent, 1);
    EXPECT_EQ(sources.countTo("/hang"), 1);
}

TEST_F(ConfigServiceTest, EnsureLoadedWithoutAnyConfigurationFetchesOnce)
{
    // No cache was stored, so there is nothing to fall back on and the call has to wait for the
    // fetch itself. The single request shows that it does not add a background refresh on top.
    makeService({source(QStringLiteral("/s0"), document(QStringLiteral("s0"), {&panel}))});
    awaitTask(ended(service->ensureOssConfigLoaded()));
    EXPECT_EQ(currentLabel(), u"s0");
    EXPECT_EQ(sources.countTo("/s0"), 1);
}

// --- DNS TXT sources ---------------------------------------------------------------------------------------

class DnsSourceTest : public ConfigFixture {
protected:
    // Has no scheme, which is what makes the service look it up in DNS instead of requesting it
    // over HTTP.
    static inline const QString kName = QStringLiteral("cfg.oss.test");

    // The payload of a document in base64, cut into character-strings and spread over two records.
    QList<QStringList> records(const QString& label, OssForm form = OssForm::base64)
    {
        const QStringList strings =
            DohResolver::characterStrings(ossPayload(document(label, {&panel}), form, kTestCipher.key, kTestCipher.iv));
        // With an odd number of strings the second record gets the extra one, so 3 are split into
        // 1 and 2. Their order must be kept, as the payload is only whole when joined from front
        // to back.
        const qsizetype half = strings.size() / 2;
        return {strings.mid(0, half), strings.mid(half)};
    }
};

TEST_F(DnsSourceTest, RecordsAndCharacterStringsAreJoined)
{
    Json answer = DohResolver::txtAnswer(kName, records(QStringLiteral("dns"), OssForm::aes));
    // Guards the test itself: with one record there would be nothing to join.
    ASSERT_GT(answer["Answer"].size(), 1u);
    // Type 5 is a CNAME, which resolvers may list ahead of the TXT records. It has to be skipped,
    // as its text would spoil the payload if joined.
    answer["Answer"].insert(answer["Answer"].begin(),
                            Json{{"name", "cfg.oss.test."}, {"type", 5}, {"TTL", 1}, {"data", "alias.oss.test."}});
    aliDns.setReply(kName, HttpReply::json(answer));
    dnsPod.setReply(kName, HttpReply::json(Json{{"Status", 2}}));
    makeService({kName});
    EXPECT_EQ(awaitTask(service->fetchConfig()).websiteUrl, u"dns");

    const HttpRequest query = aliDns.requests().front();
    EXPECT_EQ(query.header("accept"), "application/dns-json");
    EXPECT_EQ(query.query.queryItemValue("type"), u"TXT");
}

TEST_F(DnsSourceTest, TheFirstDomesticAnswerWinsAndCloudflareIsNotAsked)
{
    aliDns.setTxt(kName, records(QStringLiteral("ali")));
    // The clock is never advanced here, so this answer cannot arrive and the fetch has to finish
    // without it.
    dnsPod.setTxt(kName, records(QStringLiteral("dnspod")), 5'000);
    cloudflare.setTxt(kName, records(QStringLiteral("cloudflare")));
    makeService({kName});
    EXPECT_EQ(awaitTask(service->fetchConfig()).websiteUrl, u"ali");
    // Both domestic resolvers were asked although one was enough, so they are queried side by side
    // and not one after the other.
    EXPECT_EQ(dnsPod.queriedNames(), QStringList{kName});
    EXPECT_TRUE(cloudflare.queriedNames().isEmpty());
}

TEST_F(DnsSourceTest, CloudflareWithTwelveSecondLimitsWhenBothDomesticResolversFail)
{
    aliDns.setTxt(kName, records(QStringLiteral("ali")), 7'000); // beyond its 6 s
    dnsPod.setReply(kName, HttpReply::text("busy", 503));
    // 11 s is longer than the domestic limit of 6 s and shorter than the 12 s granted here, so the
    // answer counts only if the longer limit applies.
    cloudflare.setTxt(kName, records(QStringLiteral("cloudflare")), 11'000);
    makeService({kName});
    auto fetch = start(service->fetchConfig());
    ASSERT_TRUE(waitUntil([&] { return aliDns.requests().size() == 1 && dnsPod.requests().size() == 1; }));
    // Ends the wait for the slow resolver. As the other one has already failed, this is the moment
    // when Cloudflare is asked, and its answer is then due at t = 17 s.
    clock.advance(6'000);
    ASSERT_TRUE(waitUntil([&] { return cloudflare.requests().size() == 1; }));
    clock.advance(11'000);
    ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
    EXPECT_EQ(fetch->value->websiteUrl, u"cloudflare");
}

TEST_F(DnsSourceTest, TheNameIsPercentEncoded)
{
    // Unencoded, the ampersand would add a second type parameter and the hash would cut off the
    // rest of the query.
    const QString name = QStringLiteral("cfg.oss.test&type=A#x y");
    aliDns.setTxt(name, records(QStringLiteral("ali")));
    makeService({name});
    EXPECT_EQ(awaitTask(service->fetchConfig()).websiteUrl, u"ali");
    const HttpRequest query = aliDns.requests().front();
    EXPECT_EQ(query.query.queryItemValue("name", QUrl::FullyDecoded), name);
    // A single value shows that the type inside the name did not become a parameter of its own.
    EXPECT_EQ(query.query.allQueryItemValues("type"), QStringList{"TXT"});
}

TEST_F(DnsSourceTest, UnusableAnswers)
{
    const Json good = DohResolver::txtAnswer(kName, records(QStringLiteral("ali")));
    Json quoted = good;
    for (Json& record : quoted["Answer"]) {
        // TXT records are type 16. The data stays intact, so only the type can be the reason for
        // refusing them.
        record["type"] = 99;
    }
    // In turn: an error status, a status given as text, no answer list, records of another type, a
    // good answer under HTTP 500, a body that is no JSON, and a proper TXT answer whose content
    // gives no configuration.
    const HttpReply replies[] = {
        HttpReply::json(Json{{"Status", 3}}),
        HttpReply::json(Json{{"Status", "0"}, {"Answer", good["Answer"]}}),
        HttpReply::json(Json{{"Status", 0}}),
        HttpReply::json(quoted),
        HttpReply::json(good, 500),
        HttpReply::text("not json"),
        HttpReply::json(DohResolver::txtAnswer(kName, {{"bm90IGpzb24="}})),
    };
    for (const HttpReply& reply : replies) {
        aliDns.setReply(kName, reply);
        // A new service on each pass, so no configuration or fetch of an earlier reply can affect
        // the next. The other two resolvers have no records for the name, so nothing makes up for
        // the bad answer.
        makeService({kName});
        auto fetch = start(service->fetchConfig());
        ASSERT_TRUE(waitUntil([&] { return fetch->done; }));
        EXPECT_EQ(failureOf(fetch), texts().allConfigSourcesFailed()) << reply.body.left(80).toStdString();
    }
}

// --- the HTTP client ------------------------------------------------------------------------------------------

TEST_F(ConfigServiceTest, CertificatesAreVerifiedForEveryRemoteHost)
{
    makeService({});
    // Switched on after the service is built, and the rule still returns false for a host name as
    // well as for a bare address.
    environment.allowInsecure = true;
    const CertificateRule& rule = service->http().certificateRule();
    // The rule has to be present before it can be called, so a missing one stops the test here.
    ASSERT_TRUE(rule);
    EXPECT_FALSE(rule(QStringLiteral("oss.example.com")));
    EXPECT_FALSE(rule(QStringLiteral("203.0.113.7")));
}

} // namespace
} // namespace korvel::panel::test
