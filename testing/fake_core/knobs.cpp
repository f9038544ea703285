/*
 * Gathers the settings that steer the fake core from up to three JSON sources and turns them into
 * a Knobs value. loadKnobs() lays the file beside the executable, the environment variable and the
 * control file over one another, the later winning, and then copies the known keys out one by one.
 * The first two are read once per process, the control file at each call, so only the latter can
 * bring new values to a later call.
 */
#include "knobs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fake_core {
namespace {

using nlohmann::json;

// Returns an object whatever the text holds: a parse error and valid JSON of another kind both end
// at the warning and give an empty object, which the merge in loadKnobs() relies on.
json readObject(const std::string& text, const char* source)
{
    try {
        json value = json::parse(text);
        if (value.is_object()) {
            return value;
        }
    } catch (const json::exception&) {
    }
    std::cerr << "fake_core: ignoring " << source << ": not a JSON object\n";
    return json::object();
}

template <class Set>
void readSet(const json& j, const char* key, Set& out)
{
    if (auto it = j.find(key); it != j.end() && it->is_array()) {
        for (const json& v : *it) {
            if (v.is_string()) {
                out.insert(v.get<std::string>());
            }
        }
    }
}

template <class Map>
void readMap(const json& j, const char* key, Map& out)
{
    if (auto it = j.find(key); it != j.end() && it->is_object()) {
        for (auto& [name, value] : it->items()) {
            try {
                // The right side is evaluated first, so a value of the wrong type throws before
                // out[name] creates an entry; that entry is skipped and the others are still read.
                out[name] = value.template get<typename Map::mapped_type>();
            } catch (const json::exception&) {
            }
        }
    }
}

// A missing key or a value that does not convert leaves out as it was, so the defaults in Knobs
// hold.
template <class T>
void readValue(const json& j, const char* key, T& out)
{
    if (auto it = j.find(key); it != j.end()) {
        try {
            out = it->get<T>();
        } catch (const json::exception&) {
        }
    }
}

// The folder of this executable; empty when it cannot be told.
std::filesystem::path ownFolder()
{
#ifdef _WIN32
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    // A path too long for the buffer is cut and its length reported as the buffer size, so that
    // case counts as a failure too.
    if (length == 0 || length >= std::size(path)) {
        return {};
    }
    return std::filesystem::path(std::wstring(path, length)).parent_path();
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
#endif
}

// A core started by a service gets the service's environment, not the test's: the test leaves its knobs in a file
// beside the executable instead.
json fileKnobs()
{
    static const json knobs = [] {
        const std::filesystem::path folder = ownFolder();
        if (folder.empty()) {
            return json::object();
        }
        const std::filesystem::path path = folder / kKnobFileName;
        std::ifstream file(path);
        if (!file) {
            return json::object();
        }
        std::stringstream text;
        text << file.rdbuf();
        return readObject(text.str(), kKnobFileName);
    }();
    return knobs;
}

json environmentKnobs()
{
    static const json knobs = [] {
        const char* text = std::getenv("KORVEL_FAKE_CORE_KNOBS");
        return text && *text ? readObject(text, "KORVEL_FAKE_CORE_KNOBS") : json::object();
    }();
    return knobs;
}

} // namespace

long Knobs::delayFor(const std::string& method) const
{
    auto it = delay.find(method);
    return it != delay.end() ? it->second : delayMs;
}

Knobs loadKnobs()
{
    json merged = fileKnobs();
    // update() replaces whole top-level keys and does not merge inside them. With "delay" {"a": 1}
    // in the file and {"b": 2} in the environment, only b is left.
    merged.update(environmentKnobs());
    if (const char* path = std::getenv("KORVEL_FAKE_CORE_CONTROL"); path && *path) {
        std::ifstream file(path);
        // A control file that cannot be opened is passed over without a warning.
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            merged.update(readObject(text.str(), path));
        }
    }
    // Starting from a fresh Knobs each time, a key taken out of the control file falls back to the
    // other sources or the default.
    Knobs k;
    readValue(merged, "delayMs", k.delayMs);
    readMap(merged, "delay", k.delay);
    readSet(merged, "noAnswer", k.noAnswer);
    readMap(merged, "error", k.error);
    readSet(merged, "malformed", k.malformed);
    readSet(merged, "garbage", k.garbage);
    readSet(merged, "wrongId", k.wrongId);
    readSet(merged, "oversize", k.oversize);
    readSet(merged, "truncate", k.truncate);
    readSet(merged, "dropOn", k.dropOn);
    readMap(merged, "exitOn", k.exitOn);
    readValue(merged, "exitAfterMs", k.exitAfterMs);
    readValue(merged, "exitCode", k.exitCode);
    readValue(merged, "stderrLines", k.stderrLines);
    readValue(merged, "stderrEveryMs", k.stderrEveryMs);
    readValue(merged, "echo", k.echo);
    readValue(merged, "floodLogs", k.floodLogs);
    readValue(merged, "floodPerSecond", k.floodPerSecond);
    readValue(merged, "logEveryMs", k.logEveryMs);
    readValue(merged, "configFile", k.configFile);
    readValue(merged, "recordFile", k.recordFile);
    readValue(merged, "mixedPort", k.mixedPort);
    if (auto it = merged.find("sealKeys"); it != merged.end() && it->is_object()) {
        readValue(*it, "key", k.sealKey);
        readValue(*it, "mask", k.sealMask);
    }
    if (auto it = merged.find("pushOnConnect"); it != merged.end() && it->is_array()) {
        k.pushOnConnect = *it;
    }
    return k;
}

} // namespace fake_core
