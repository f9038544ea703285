#pragma once

// The stand-in core's test knobs (see main.cpp for the list): the JSON object of the knob file beside the
// executable (kKnobFileName), the environment variable KORVEL_FAKE_CORE_KNOBS's keys laid over it, and the keys of
// the control file named by KORVEL_FAKE_CORE_CONTROL laid over both. The control file is read again for every
// request, so a test can change the behaviour of a running core.

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>

namespace fake_core {

// Beside the executable; read once, at start.
inline constexpr const char* kKnobFileName = "KorvelCore.knobs.json";

struct Knobs {
    long delayMs = 0;
    std::map<std::string, long> delay;
    std::set<std::string> noAnswer;
    std::map<std::string, nlohmann::json> error;
    std::set<std::string> malformed;
    std::set<std::string> garbage;
    std::set<std::string> wrongId;
    std::set<std::string> oversize;
    std::set<std::string> truncate;
    std::set<std::string> dropOn;
    std::map<std::string, int> exitOn;
    long exitAfterMs = 0;
    int exitCode = 0;
    int stderrLines = 0;
    long stderrEveryMs = 0;
    bool echo = false;
    long floodLogs = 0;
    long floodPerSecond = 0;
    long logEveryMs = 1000;
    std::string configFile;
    std::string recordFile;
    int mixedPort = -1; // -1: no mixed port; 0: the configuration's; else this port
    // The keys of the client's sealed configuration files, as hexadecimal text; empty: none.
    std::string sealKey;
    std::string sealMask;
    nlohmann::json pushOnConnect = nlohmann::json::array();

    // The method is named in the set, or the set holds "*".
    static bool names(const std::set<std::string>& set, const std::string& method)
    {
        return set.count(method) > 0 || set.count("*") > 0;
    }
    long delayFor(const std::string& method) const;
};

// Reads the knobs now; a knob source that cannot be read is reported on stderr and left out.
Knobs loadKnobs();

} // namespace fake_core
