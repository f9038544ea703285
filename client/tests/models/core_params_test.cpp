/*
 * Pins the JSON exchanged with the core: parameter records are written under exact keys, and
 * events are read back from text. UpdateParams::from picks the live settings out of a ClashConfig
 * and works out the TUN section for a route mode, after which toJson writes the result. The fields
 * can still be changed between those two steps, and the tests do so for the controller and the TUN
 * switch.
 */
#include "models/core_params.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(CoreParams, WrittenUnderTheCoreKeys)
{
    // The dumped text is compared rather than the parsed value, so a changed key, order or spacing
    // fails as well.
    EXPECT_EQ(dumpJson(toJson(InitParams{QStringLiteral("C:/Users/a/Korvel"), 22631})),
              QStringLiteral(R"({"home-dir":"C:/Users/a/Korvel","version":22631})"));
    EXPECT_EQ(dumpJson(toJson(
                  SetupParams{{{QStringLiteral("Proxy"), QStringLiteral("HK")}}, QStringLiteral("http://t/204")})),
              QStringLiteral(R"({"selected-map":{"Proxy":"HK"},"test-url":"http://t/204"})"));
    EXPECT_EQ(dumpJson(toJson(ChangeProxyParams{QStringLiteral("GLOBAL"), QStringLiteral("JP")})),
              QStringLiteral(R"({"group-name":"GLOBAL","proxy-name":"JP"})"));
}

TEST(UpdateParams, DerivedFromTheCoreConfiguration)
{
    ClashConfig config;
    config.mixedPort = 7000;
    config.allowLan = true;
    config.mode = Mode::global;
    config.tun.routeAddress = {QStringLiteral("10.0.0.0/8")};
    config.externalController = ExternalControllerStatus::open;
    config.geoUpdateInterval = 48;

    const UpdateParams params = UpdateParams::from(config, RouteMode::config);
    // The TUN section is not a copy of config.tun but what getRealTun makes of it for the given
    // route mode.
    EXPECT_EQ(params.tun, config.tun.getRealTun(RouteMode::config));
    const Json json = toJson(params);
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.append(QString::fromStdString(it.key()));
    }
    // The keys come out in the order they were written, with tun first, so this list checks order
    // as well as presence.
    EXPECT_EQ(keys, (QStringList{"tun", "mixed-port", "allow-lan", "find-process-mode", "mode", "log-level", "ipv6",
                                 "tcp-concurrent", "external-controller", "unified-delay", "geo-auto-update",
                                 "geo-update-interval"}));
    // The enum is not written by name: open becomes the listening address, and close, further
    // down, becomes an empty string under a key that is still there.
    EXPECT_EQ(json["external-controller"], Json("127.0.0.1:9090"));
    EXPECT_EQ(json["mixed-port"], Json(7000));
    EXPECT_EQ(json["allow-lan"], Json(true));
    EXPECT_EQ(json["mode"], Json("global"));
    EXPECT_EQ(json["geo-update-interval"], Json(48));
    EXPECT_TRUE(json["tun"]["route-address"].empty()) << "the core never gets the stored route addresses";
    EXPECT_EQ(json["log-level"], Json("error"));
    EXPECT_EQ(json["find-process-mode"], Json("always"));
    EXPECT_EQ(json["tun"], toJson(config.tun.getRealTun(RouteMode::config)));
    // Equal input must give the same text each time, so that two dumps can be compared as strings.
    EXPECT_EQ(dumpJson(toJson(UpdateParams::from(config, RouteMode::config))), dumpJson(json));

    // Works on a copy, so params keeps the derived values for the comparison of the device at the
    // end.
    UpdateParams closed = params;
    closed.externalController = ExternalControllerStatus::close;
    closed.tun.enable = true; // the effective switch, set just before the call
    EXPECT_EQ(toJson(closed)["external-controller"], Json(""));
    EXPECT_EQ(toJson(closed)["tun"]["enable"], Json(true));
    EXPECT_EQ(closed.tun.device, params.tun.device);
}

// Each setting the declaration says applies live arrives under its key with the value set, whatever the others
// hold: two settings of one type cannot trade places.
TEST(UpdateParams, CarriesEveryLiveSettingUnderItsKey)
{
    // The two numbers differ, 7000 and 12, so a port and an interval written under each other's
    // key would show.
    ClashConfig config;
    config.tcpConcurrent = false;
    config.unifiedDelay = false;
    config.ipv6 = false;
    config.logLevel = LogLevel::warning;
    config.mixedPort = 7000;
    config.findProcessMode = FindProcessMode::off;
    config.allowLan = true;
    config.mode = Mode::direct;
    config.geoAutoUpdate = true;
    config.geoUpdateInterval = 12;
    config.externalController = ExternalControllerStatus::open;
    const Json json = toJson(UpdateParams::from(config, RouteMode::bypassPrivate));
    const Json expected = Json::parse(R"({"tcp-concurrent": false, "unified-delay": false, "ipv6": false,
        "log-level": "warning", "mixed-port": 7000, "find-process-mode": "off", "allow-lan": true, "mode": "direct",
        "geo-auto-update": true, "geo-update-interval": 12, "external-controller": "127.0.0.1:9090"})");
    for (const auto& [key, value] : expected.items()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(json[key], value);
    }
    // The loop only looks up the expected keys; the size is what catches an extra one.
    EXPECT_EQ(json.size(), expected.size() + 1) << "and the TUN section";

    // And from the defaults, every one at its default.
    const ClashConfig defaults;
    // The stored configuration uses the same keys as the live update, so the two can be compared
    // key by key. Only the keys of expected are used here, not its values.
    const Json plain = toJson(UpdateParams::from(defaults, RouteMode::config));
    const Json stored = toJson(defaults);
    for (const auto& [key, value] : expected.items()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(plain[key], stored[key]);
    }
}

TEST(CoreEvent, ReadsTypeAndRawData)
{
    // The data stays raw JSON, so its own "type" of GEOIP does not get mixed up with the type of
    // the event.
    const CoreEvent geo = readRecord<CoreEvent>(
        parseJson(QStringLiteral(R"({"type": "geoUpdate", "data": {"type": "GEOIP", "updating": true}})")));
    EXPECT_EQ(geo.type, CoreEventType::geoUpdate);
    EXPECT_EQ(geo.data, (Json{{"type", "GEOIP"}, {"updating", true}}));
    EXPECT_EQ(toJson(geo),
              parseJson(QStringLiteral(R"({"type":"geoUpdate","data":{"type":"GEOIP","updating":true}})")));

    // Missing data is read as null and is no error; only a missing or unknown type makes the
    // reading fail.
    const CoreEvent crash = readRecord<CoreEvent>(parseJson(QStringLiteral(R"({"type": "crash"})")));
    EXPECT_TRUE(crash.data.is_null());
    EXPECT_NE(crash, (CoreEvent{CoreEventType::crash, Json("core done")}));
    EXPECT_EQ((CoreEvent{CoreEventType::loaded, Json{{"a", {1, 2}}}}),
              (CoreEvent{CoreEventType::loaded, Json{{"a", {1, 2}}}}));

    // Returns the message of the refusal. A text that is read without an error gives "<read>",
    // which matches no expected message, so a missing exception cannot pass unseen.
    const auto failure = [](const char* text) {
        try {
            readRecord<CoreEvent>(parseJson(QString::fromLatin1(text)));
        } catch (const InvalidArgument& e) {
            return e.message();
        }
        return QStringLiteral("<read>");
    };
    // Names must match exactly: geo-update is refused although geoUpdate exists. A missing type
    // has a message of its own, checked next.
    EXPECT_EQ(failure(R"({"type": "geo-update", "data": {}})"),
              QStringLiteral("`geo-update` is not one of the supported values: log, delay, request, loaded, crash, "
                             "geoUpdate"));
    EXPECT_EQ(
        failure(R"({"data": "x"})"),
        QStringLiteral("A value must be provided. Supported values: log, delay, request, loaded, crash, geoUpdate"));
}

} // namespace
} // namespace korvel
