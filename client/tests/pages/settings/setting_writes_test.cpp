/*
 * Checks that a change made on the settings page alters just the value it is meant to alter. The
 * write functions change state held in a provider container, which is then read back and mostly
 * compared as a whole config with a separately built expected one, so a field lost on the way is
 * noticed too. Typed numbers are refused or clamped when out of range, and resets are limited to
 * their own section. The last test leaves the container out: it puts typed text into a profile
 * state, generates the YAML and parses it again to see that no additional keys came out.
 */
#include "pages/settings/setting_writes.h"

#include "profile/real_profile.h"
#include "util/yaml.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace korvel::settings {
namespace {

using providers::networkSettingProvider;
using providers::overrideDnsProvider;
using providers::patchClashConfigProvider;

// Starts from a default config with no database behind it; each test gets a new container, so no
// write carries over to the next.
class SettingWritesTest : public ::testing::Test {
protected:
    SettingWritesTest() : container(providers::buildConfigOverrides(Config{})) {}

    // Reads the current value on every call, so a result kept from before a write does not follow
    // that write.
    ClashConfig patch() { return container.read(patchClashConfigProvider); }

    state::Container container;
};

// The expected config starts as a copy of the current one and is changed in step with each write.
// Comparing the two as wholes also catches a write that resets a neighbouring field.
TEST_F(SettingWritesTest, AWriteReplacesOneFieldAndKeepsTheRest)
{
    ClashConfig expected = patch();
    expected.hosts.insert(QStringLiteral("router.lan"), QStringLiteral("192.168.1.1"));
    expected.tun.stack = TunStack::gvisor;
    updatePatch(container, [&](ClashConfig& c) {
        c.hosts = expected.hosts;
        c.tun.stack = TunStack::gvisor;
    });

    writeTunEnable(container, true);
    expected.tun.enable = true;
    EXPECT_EQ(patch(), expected) << "the TUN switch carries the stack and the rest of the section";

    // What the two switch rows write.
    writeToggle(container, core_settings::findProcessMode, false);
    writeToggle(container, core_settings::geodataLoader, false);
    // Switching off is not a plain false for these settings: each has a pair of enum values, and
    // the switch picks one of them.
    expected.findProcessMode = FindProcessMode::off;
    expected.geodataLoader = GeodataLoader::standard;
    EXPECT_EQ(patch(), expected);

    writeToggle(container, core_settings::geodataLoader, true);
    expected.geodataLoader = GeodataLoader::memconservative;
    EXPECT_EQ(patch(), expected);
}

// Goes through the whole table of core settings and skips the rows that are not switches, so a
// switch added to the table is covered without a new test. The lambda is generic because the
// settings differ in the type of their field.
TEST_F(SettingWritesTest, EveryToggleWritesItsOnAndOffValuesOnly)
{
    forEachCoreSetting([&](const auto& setting, const char* key) {
        if (setting.row != CoreRow::toggle) {
            return;
        }
        SCOPED_TRACE(key);
        // Three steps, so that going from off to on and from on to off are both exercised whatever
        // the default is.
        for (const bool on : {false, true, false}) {
            ClashConfig expected = patch();
            // The table stores a pointer to a config member, which lets the test set the expected
            // field without knowing its name.
            expected.*setting.field = on ? setting.on : setting.off;
            writeToggle(container, setting, on);
            EXPECT_EQ(patch(), expected);
        }
    });
}

// Input outside the range is dropped, not adjusted: after 45 is stored, zero, a negative number,
// 3601, a number too long for 64 bits and a letter all leave 45 in place.
TEST_F(SettingWritesTest, KeepAliveWritesOnlyAcceptedValues)
{
    writeNumber(container, core_settings::keepAliveInterval, QStringLiteral("45"));
    EXPECT_EQ(patch().keepAliveInterval, 45);
    for (const QString& refused : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("3601"),
                                   QStringLiteral("99999999999999999999"), QStringLiteral("x")}) {
        SCOPED_TRACE(refused.toStdString());
        writeNumber(container, core_settings::keepAliveInterval, refused);
        EXPECT_EQ(patch().keepAliveInterval, 45);
    }
}

// Unlike the keep-alive interval, a value that is too high is stored as the limit: 1000 becomes
// 600, while 30 is within range and stays.
TEST_F(SettingWritesTest, GuardIntervalIsClamped)
{
    writeGuardInterval(container, QStringLiteral("1000"));
    EXPECT_EQ(container.read(networkSettingProvider).proxyGuardDuration, 600);
    writeGuardInterval(container, QStringLiteral("30"));
    EXPECT_EQ(container.read(networkSettingProvider).proxyGuardDuration, 30);
}

TEST_F(SettingWritesTest, PortsAndTheirReset)
{
    // Sets an unrelated field away from the ports first; it must survive both the write and the
    // reset.
    updatePatch(container, [](ClashConfig& c) { c.allowLan = true; });
    writePorts(container, PortValues{7000, 7001, 7002, 7003, 7004});
    EXPECT_EQ(PortValues::of(patch()), (PortValues{7000, 7001, 7002, 7003, 7004}));
    writePorts(container, PortValues::defaults()); // what the dialog's Reset accepts with
    EXPECT_EQ(PortValues::of(patch()), (PortValues{7892, 0, 0, 0, 0}));
    EXPECT_TRUE(patch().allowLan);
}

// Values are changed inside and outside the DNS section, so the reset has something to restore and
// something it must leave alone.
TEST_F(SettingWritesTest, DnsResetRestoresTheWholeSectionOnly)
{
    container.notifier(overrideDnsProvider).setState(false);
    updatePatch(container, [](ClashConfig& c) {
        c.mixedPort = 7000;
        c.hosts.insert(QStringLiteral("a.lan"), QStringLiteral("10.0.0.2"));
    });
    updateDns(container, [](Dns& d) {
        d.nameserver = {QStringLiteral("tls://1.1.1.1")};
        d.fakeIpRange = QStringLiteral("10.10.0.1/16");
        d.directNameserver = {QStringLiteral("223.5.5.5")};
        d.directNameserverFollowPolicy = true;
    });
    updateFallbackFilter(container, [](FallbackFilter& f) { f.geoipCode = QStringLiteral("US"); });
    // Without a real difference from the defaults here, the check after the reset would prove
    // nothing.
    ASSERT_NE(patch().dns, Dns{});

    resetDns(container);
    EXPECT_EQ(patch().dns, Dns{});
    EXPECT_EQ(patch().mixedPort, 7000);
    EXPECT_EQ(patch().hosts.size(), 1);
    EXPECT_FALSE(container.read(overrideDnsProvider)) << "the override switch keeps its position";
}

// Writing the value that is already set must not notify listeners. The second write is a real
// change and shows that the listener does work.
TEST_F(SettingWritesTest, AnEqualValueTellsNobody)
{
    QObject owner;
    int heard = 0;
    container.changes(patchClashConfigProvider, &owner, [&](const ClashConfig&) { ++heard; });
    writeTunStack(container, patch().tun.stack);
    EXPECT_EQ(heard, 0);
    writeTunStack(container, TunStack::system);
    EXPECT_EQ(heard, 1);
}

// What a user types reaches the core's YAML only as a quoted scalar of its own key.
TEST(SettingValuesInYaml, ATypedLineBreakOrCommaAddsNoConfiguration)
{
    // Written without quotes, the lines after the break would be read as keys of their own.
    const QString injectedListen = QStringLiteral("0.0.0.0:1053\nexternal-controller: 0.0.0.0:9090\nsecret: \"\"");
    const QString injectedPolicy = QStringLiteral("8.8.8.8, tls://1.1.1.1\nmode: direct");
    MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/home/user/.local/share/Korvel/profiles");
    state.profileId = 1;
    state.rawConfig = Json::parse(R"({"proxies": [], "proxy-groups": [], "rules": []})");
    state.overrideDns = true;
    state.defaultUA = QStringLiteral("Korvel");
    state.realPatchConfig.dns.listen = injectedListen;
    state.realPatchConfig.dns.nameserverPolicy = {{QStringLiteral("+.corp.example,b"), injectedPolicy}};
    state.realPatchConfig.hosts = {{QStringLiteral("host.lan\nallow-lan: true"), QStringLiteral("10.0.0.1")}};
    state.realPatchConfig.globalUa = QStringLiteral("UA\nmixed-port: 1");

    // The same state with harmless values in the four typed fields. It serves as the reference for
    // which keys the generated profile should have.
    MakeRealProfileState plain = state;
    plain.realPatchConfig.dns.listen = QStringLiteral("0.0.0.0:1053");
    plain.realPatchConfig.dns.nameserverPolicy = {{QStringLiteral("+.corp.example,b"), QStringLiteral("8.8.8.8")}};
    plain.realPatchConfig.hosts = {{QStringLiteral("host.lan"), QStringLiteral("10.0.0.1")}};
    plain.realPatchConfig.globalUa = QStringLiteral("UA");

    // The text is read back by a separate YAML parser, so the check covers what a reader of the
    // file sees and not how it was quoted.
    const YAML::Node injected = YAML::Load(Yaml::encodeUtf8(profile::makeRealProfile(state)));
    const YAML::Node reference = YAML::Load(Yaml::encodeUtf8(profile::makeRealProfile(plain)));

    // Lists and not sets, so that an additional, repeated or moved top-level key makes the
    // comparison fail.
    std::vector<std::string> injectedKeys;
    std::vector<std::string> referenceKeys;
    for (const auto& entry : injected) {
        injectedKeys.push_back(entry.first.as<std::string>());
    }
    for (const auto& entry : reference) {
        referenceKeys.push_back(entry.first.as<std::string>());
    }
    EXPECT_EQ(injectedKeys, referenceKeys);
    // The typed value must come back complete, line breaks included: quoted, not cut off or
    // cleaned up.
    EXPECT_EQ(injected["dns"]["listen"].as<std::string>(), injectedListen.toStdString());
    // The typed texts contain lines that look like settings for mode, allow-lan and mixed-port;
    // the real values of these keys must equal the reference.
    EXPECT_EQ(injected["mode"].as<std::string>(), reference["mode"].as<std::string>());
    EXPECT_EQ(injected["allow-lan"].as<std::string>(), reference["allow-lan"].as<std::string>());
    EXPECT_EQ(injected["mixed-port"].as<std::string>(), reference["mixed-port"].as<std::string>());
    EXPECT_EQ(injected["hosts"].size(), 1u);
    // The whole typed name, with its line break, is a single key of the hosts map.
    EXPECT_TRUE(injected["hosts"]["host.lan\nallow-lan: true"]);
    // The comma in the domain must not split the entry in two.
    EXPECT_EQ(injected["dns"]["nameserver-policy"].size(), 1u);
    EXPECT_EQ(injected["global-ua"].as<std::string>(), "UA\nmixed-port: 1");
}

} // namespace
} // namespace korvel::settings
