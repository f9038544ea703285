#pragma once

// The stand-in core's state and its answers to the call protocol's methods: plausible data built from the
// configuration it was told about (groups, proxies, delays, traffic, connections, providers, log lines), written
// as JSON directly. With a mixed port it carries real traffic instead, and the connections and traffic answers
// tell of it. Not thread-safe: the caller serialises calls (the mixed port's own threads keep to the port).

#include "config_summary.h"
#include "mixed_port.h"
#include "sealed_config.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake_core {

// An error object for the reply.
struct MethodFailure {
    std::string code;
    std::string message;
};

struct Answer {
    nlohmann::json result;
    std::vector<nlohmann::json> events; // pushed after the reply
    std::optional<int> exitCode;        // the core ends after the reply
};

class FakeCore {
public:
    // configFile, when not empty, is read in place of <home>/config.yaml for the groups. mixedPort: below 0 no
    // mixed port (made-up connections and traffic), 0 the port the configuration names, else that port. recordFile,
    // when not empty, is rewritten with the outbound mode and port the core was last told. sealKeys open the
    // client's sealed <home>/config.yaml, whose mixed port every setupConfig takes as the real core does.
    explicit FakeCore(std::string configFile, int mixedPort = -1, std::string recordFile = {},
                      std::optional<SealKeys> sealKeys = std::nullopt);

    // Throws MethodFailure for an unknown method or arguments it cannot use.
    Answer handle(const std::string& method, const nlohmann::json& arguments);

    bool logging() const { return _logging; }
    // A log event as the core pushes it.
    nlohmann::json nextLogEvent();

private:
    ConfigSummary readConfig(const std::string& path, bool& found) const;
    // The mixed port of the configuration the client wrote for the set-up (<home>/config.yaml, plain or opened with
    // the seal keys); none when it cannot be read or names none.
    std::optional<int> writtenPort() const;
    void apply(const ConfigSummary& config);
    nlohmann::json proxies() const;
    nlohmann::json connections();
    nlohmann::json provider(const std::string& name) const;
    nlohmann::json configObject(const ConfigSummary& config) const;
    const ConfigGroup* group(const std::string& name) const;
    bool knowsProxy(const std::string& name) const;
    bool carriesTraffic() const { return _mixedPortKnob >= 0; }
    int wantedPort() const { return _mixedPortKnob > 0 ? _mixedPortKnob : _configPort; }
    // Listens on the wanted port; the error text on failure, also written to stderr.
    std::string listen();
    // Moves a running listener to a changed port: "" or the error text (the old port then stays).
    std::string followPort();
    std::vector<std::string> chains() const;
    void record() const;

    std::string _configFile;
    std::string _recordFile;
    std::optional<SealKeys> _sealKeys;
    // The outbound mode last told; recorded only, the traffic always follows the final rule.
    std::string _mode = "rule";
    std::string _home;
    bool _initialised = false;
    bool _logging = false;
    bool _listening = false;
    ConfigSummary _config;
    std::map<std::string, std::string> _selected;
    long long _totalUp = 0;
    long long _totalDown = 0;
    long long _tick = 0;
    int _mixedPortKnob = -1;
    int _configPort = 0;
    long long _reportedUp = 0;
    long long _reportedDown = 0;
    // When the traffic was last reported; unset before the first answer.
    std::optional<std::chrono::steady_clock::time_point> _reportedAt;
    MixedPort _mixed;
};

} // namespace fake_core
