#pragma once

// What the stand-in core takes from a Clash configuration: proxy and group names, group members, rule lines and
// provider names. A small reader of the block and flow forms these files use, not a YAML parser.

#include <string>
#include <vector>

namespace fake_core {

struct ConfigProxy {
    std::string name;
    std::string type;
};

struct ConfigGroup {
    std::string name;
    std::string type;
    std::vector<std::string> proxies;
};

struct ConfigSummary {
    bool plain = false; // the text is a plain configuration (not the encrypted on-disk form)
    int mixedPort = 0;  // 0: none named
    std::vector<ConfigProxy> proxies;
    std::vector<ConfigGroup> groups;
    std::vector<std::string> rules;
    std::vector<std::string> providers;
};

ConfigSummary readConfigSummary(const std::string& text);

// A small plausible configuration, used when the stand-in cannot read the one it was given.
ConfigSummary sampleConfig();

} // namespace fake_core
