/*
 * Checks the declarations of the core settings against the records they describe, so that the two
 * cannot drift apart. forEachCoreSetting visits each declaration with its key, and the tests
 * compare what they gather with the JSON of ClashConfig and UpdateParams. A setting added or
 * renamed on one side alone fails here.
 */
#include "models/core_settings.h"

#include <gtest/gtest.h>

#include <set>

namespace korvel {
namespace {

std::vector<std::string> declaredKeys()
{
    std::vector<std::string> keys;
    forEachCoreSetting([&](const auto&, const char* key) { keys.push_back(key ? key : "<none>"); });
    return keys;
}

TEST(CoreSettings, KeysAreTheRecordsInTheOrderTheProfileWritesThem)
{
    EXPECT_EQ(declaredKeys(),
              (std::vector<std::string>{"tcp-concurrent", "unified-delay", "ipv6", "log-level", "keep-alive-interval",
                                        "mixed-port", "port", "socks-port", "redir-port", "tproxy-port",
                                        "find-process-mode", "allow-lan", "mode", "geodata-loader", "geo-auto-update",
                                        "geo-update-interval", "global-ua", "external-controller"}));
    EXPECT_STREQ(coreSettingKey(core_settings::allowLan), "allow-lan");
    EXPECT_STREQ(coreSettingKey(core_settings::globalUa), "global-ua");
}

// The live update's fields are exactly the settings declared to apply live, each fed from its own field, and a
// setting applies live exactly when it names a field there.
TEST(CoreSettings, TheLiveUpdateHoldsTheLiveSettingsAndNothingElse)
{
    std::set<std::string> live;
    forEachCoreSetting([&](const auto& setting, const char* key) {
        SCOPED_TRACE(key);
        EXPECT_EQ(setting.live != nullptr, setting.apply != CoreApply::nextStart);
        if (setting.live) {
            // A set drops duplicates silently; checking the result of the insert is what reveals
            // two live settings sharing one key.
            EXPECT_TRUE(live.insert(key).second);
        }
    });
    std::set<std::string> fields;
    // A default record is enough, since only the names of the keys matter here.
    const Json json = toJson(UpdateParams{});
    for (const auto& [key, value] : json.items()) {
        fields.insert(key);
    }
    // The TUN section is part of the update but is not declared as a core setting, so it is taken
    // out before the sets are compared.
    fields.erase("tun");
    EXPECT_EQ(fields, live);
}

TEST(CoreSettings, DefaultsAreTheRecordsAndRangesHoldThem)
{
    const ClashConfig defaults;
    const Json stored = toJson(defaults);
    forEachCoreSetting([&](const auto& setting, const char* key) {
        SCOPED_TRACE(key);
        EXPECT_EQ(coreValue(setting.defaultValue()), stored[key]);
        // The settings have different value types, and the range checks are compiled only for the
        // qint64 ones. Of these, only settings with a max above 0 are checked, and they need a
        // label and a range tip as well.
        if constexpr (std::is_same_v<typename std::decay_t<decltype(setting)>::Value, qint64>) {
            if (setting.max > 0) {
                EXPECT_TRUE(setting.inRange(setting.defaultValue()));
                EXPECT_TRUE(setting.label && setting.rangeTip);
            }
        }
        // A toggle whose on and off values were equal could not change anything, so the two must
        // differ.
        if (setting.row == CoreRow::toggle) {
            EXPECT_NE(setting.on, setting.off);
            EXPECT_TRUE(setting.title && setting.subtitle);
        }
    });
    EXPECT_EQ(core_settings::mixedPort.defaultValue(), kDefaultMixedPort);
    EXPECT_EQ(defaults.mixedPort, 7892);
}

TEST(CoreSettings, PortRanges)
{
    struct Case {
        const CoreSetting<qint64>* setting;
        qint64 value;
        bool accepted;
    };
    // Both ends of a range are accepted: 1024 and 65535 pass for the mixed port, 1023 does not.
    // Whether 0 is allowed depends on the setting: the socks port takes it, the mixed port and the
    // keep-alive interval do not.
    const QList<Case> cases{
        {&core_settings::mixedPort, 1024, true},       {&core_settings::mixedPort, 65535, true},
        {&core_settings::mixedPort, 0, false},         {&core_settings::mixedPort, 1023, false},
        {&core_settings::socksPort, 0, true},          {&core_settings::tproxyPort, 65536, false},
        {&core_settings::keepAliveInterval, 0, false}, {&core_settings::keepAliveInterval, 3600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(coreSettingKey(*c.setting) + std::string(" ") + std::to_string(c.value));
        EXPECT_EQ(c.setting->inRange(c.value), c.accepted);
    }
}

} // namespace
} // namespace korvel
