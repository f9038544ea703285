// fake_core: a stand-in for the proxy core KorvelCore.exe, for tests and the local demo. No Qt.
//
//   fake_core <pipe address>      e.g. fake_core '\\.\pipe\KorvelCore_0123456789abcdef0123456789abcdef'
//
// It connects to the pipe the client serves (on Linux the Unix socket that the address stands for), speaks the
// length-prefixed messages of the pipe and the call protocol ({id, method, arguments} in, {id, result} or
// {id, error: {code, message, details}} out), answers every method with plausible data (groups and proxies from
// <home-dir>/config.yaml when it is plain YAML, else a small sample), and pushes core events as "message"
// requests. It ends when the connection ends (exit status 0), or on a knob.
//
// With the "mixedPort" knob it serves a mixed port on 127.0.0.1 while the run is started (startListener to
// stopListener): HTTP CONNECT, absolute-form HTTP and SOCKS5, forwarded directly and only to loopback targets
// (127.0.0.0/8, ::1, "localhost"); anything else is refused (HTTP 403, SOCKS5 reply 2) without a connection
// attempt or a name lookup. The live connections, their byte counts and the traffic totals are then the real ones,
// and closeConnection closes one. A port that cannot be had fails startListener with the error "listen_failed"
// (setupConfig and updateConfig answer its text when they move the port), and is written to stderr.
//
// Test knobs (tests only): a JSON object in the file KorvelCore.knobs.json beside the executable (read at start;
// for a core that a service starts, which does not inherit the test's environment), with the keys of the
// environment variable KORVEL_FAKE_CORE_KNOBS laid over it and the keys of the JSON control file named by
// KORVEL_FAKE_CORE_CONTROL laid over both; the control file is read again for every request.
// Method lists may hold "*" for every method.
//   "delayMs": n                     every answer waits n ms (answers may then come in any order)
//   "delay": {"method": n}           that method's answers wait n ms
//   "noAnswer": ["method"]           never answered
//   "error": {"method": {"code": "c", "message": "m", "details": any}}   answered with that error object
//   "malformed": ["method"]          answered with text that is not JSON
//   "garbage": ["method"]            answered with a message of bytes that are not UTF-8
//   "wrongId": ["method"]            answered under an id nobody asked
//   "oversize": ["method"]           answered with a length above the pipe's limit (the client drops the pipe)
//   "truncate": ["method"]           half an answer, then the connection drops
//   "dropOn": ["method"]             the connection drops on receipt
//   "exitOn": {"method": code}       exits with the code on receipt
//   "exitAfterMs": n, "exitCode": c  exits with c n ms after connecting (read at start)
//   "stderrLines": n                 n noise lines on standard error at start (read at start)
//   "stderrEveryMs": n               one more noise line every n ms (read at start)
//   "echo": true                     every message is sent back unchanged, nothing else
//   "floodLogs": n                   startLog pushes n log events at once, as fast as the pipe takes them
//   "floodPerSecond": r              ... or at r events per second
//   "logEveryMs": n                  after startLog, one log event every n ms (default 1000; 0: none)
//   "configFile": "path"             setupConfig takes the groups from this plain YAML, not <home-dir>/config.yaml
//   "recordFile": "path"             what the core was told, rewritten after each setupConfig and updateConfig
//                                    (read at start): {"mode": "rule"|"global"|"direct", "mixed-port": n}
//   "pushOnConnect": [arguments...]  pushed as "message" requests right after connecting (read at start)
//   "mixedPort": n                   carries real traffic (read at start): startListener listens on 127.0.0.1:n,
//                                    or with 0 on the configuration's "mixed-port" (see below); without it the
//                                    connections and traffic answers are made up
//   "sealKeys": {"key": hex, "mask": hex}   the keys of the client's sealed configuration files (read at start):
//                                    the AES-256-GCM key and the exclusive-or mask, as the client derives them
// The method "crash" answers true and exits with status 2.
//
// The configuration's mixed port, as the real core takes it: the one of the configuration the client wrote for
// the set-up, <home-dir>/config.yaml (plain, or sealed and opened with "sealKeys"), at every setupConfig, whichever
// file "configFile" names for the groups; when that cannot be read or names none, the groups' file's; and the one
// of every updateConfig.

#include "fake_core.h"
#include "knobs.h"
#include "pipe_connection.h"
#include "scheduler.h"
#include "sealed_config.h"

#include "plugins/vyre_api/pipe_wire.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#ifndef _WIN32
#include <csignal>
#endif

namespace fake_core {
namespace {

using nlohmann::json;

[[noreturn]] void quit(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

std::optional<SealKeys> sealKeysOf(const Knobs& knobs)
{
    std::optional<SealKeys> keys = sealKeysFromHex(knobs.sealKey, knobs.sealMask);
    if (!keys && !knobs.sealKey.empty()) {
        std::cerr
            << "fake_core: ignoring sealKeys: the key is not 64 hexadecimal digits, or the mask not hexadecimal\n";
    }
    return keys;
}

class Session {
public:
    Session(PipeConnection& pipe, const Knobs& start)
        : _pipe(pipe), _core(start.configFile, start.mixedPort, start.recordFile, sealKeysOf(start))
    {
    }

    void start(const Knobs& knobs)
    {
        for (const json& arguments : knobs.pushOnConnect) {
            push(arguments);
        }
        if (knobs.exitAfterMs > 0) {
            _scheduler.after(knobs.exitAfterMs, [code = knobs.exitCode] { quit(code); });
        }
        if (knobs.stderrEveryMs > 0) {
            _scheduler.every(knobs.stderrEveryMs, [] { std::cerr << "fake_core: periodic noise on stderr\n"; });
        }
        if (knobs.logEveryMs > 0) {
            _scheduler.every(knobs.logEveryMs, [this] {
                std::lock_guard lock(_mutex);
                if (_core.logging()) {
                    push(_core.nextLogEvent());
                }
            });
        }
    }

    void receive(const std::string& message)
    {
        const Knobs knobs = loadKnobs();
        if (knobs.echo) {
            _pipe.writeMessage(message);
            return;
        }
        json request;
        try {
            request = json::parse(message);
        } catch (const json::exception&) {
            std::cerr << "fake_core: unreadable request\n";
            return;
        }
        if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) {
            std::cerr << "fake_core: request without a method\n";
            return;
        }
        const std::string method = request["method"].get<std::string>();
        const json id = request.value("id", json());
        const json arguments = request.value("arguments", json());
        if (auto it = knobs.exitOn.find(method); it != knobs.exitOn.end()) {
            quit(it->second);
        }
        if (Knobs::names(knobs.dropOn, method)) {
            _pipe.drop();
            return;
        }
        if (Knobs::names(knobs.noAnswer, method)) {
            return;
        }
        auto answer = [this, knobs, method, id, arguments] { respond(knobs, method, id, arguments); };
        if (const long delay = knobs.delayFor(method); delay > 0) {
            _scheduler.after(delay, answer);
        } else {
            answer();
        }
    }

private:
    void push(const json& arguments)
    {
        _pipe.writeMessage(json{{"method", "message"}, {"arguments", arguments}}.dump());
    }

    void respond(const Knobs& knobs, const std::string& method, const json& id, const json& arguments)
    {
        using korvel::plugins::kPipeMessageLimit;
        using korvel::plugins::pipeMessageHeader;
        if (Knobs::names(knobs.malformed, method)) {
            _pipe.writeMessage("{\"id\": " + id.dump() + ", \"result\": ");
            return;
        }
        if (Knobs::names(knobs.garbage, method)) {
            _pipe.writeMessage("\xff\xfe\xfd\xfc");
            return;
        }
        if (Knobs::names(knobs.oversize, method)) {
            const auto header = pipeMessageHeader(kPipeMessageLimit + 1);
            _pipe.writeRaw(std::string_view(header.data(), header.size()));
            _pipe.writeRaw(std::string(64 * 1024, 'x'));
            return;
        }
        if (Knobs::names(knobs.truncate, method)) {
            const auto header = pipeMessageHeader(1000);
            _pipe.writeRaw(std::string_view(header.data(), header.size()));
            _pipe.writeRaw("{\"id\": " + id.dump());
            _pipe.drop();
            return;
        }
        json reply = {{"id", Knobs::names(knobs.wrongId, method) ? json("unknown-" + id.dump()) : id}};
        Answer answer;
        if (auto it = knobs.error.find(method); it != knobs.error.end()) {
            reply["error"] = it->second;
        } else {
            std::lock_guard lock(_mutex);
            try {
                answer = _core.handle(method, arguments);
                reply["result"] = answer.result;
            } catch (const MethodFailure& failure) {
                reply["error"] = {{"code", failure.code}, {"message", failure.message}, {"details", nullptr}};
            }
        }
        _pipe.writeMessage(reply.dump());
        for (const json& event : answer.events) {
            push(event);
        }
        if (method == "startLog" && knobs.floodLogs > 0) {
            flood(knobs.floodLogs, knobs.floodPerSecond);
        }
        if (answer.exitCode) {
            quit(*answer.exitCode);
        }
    }

    // Writes many messages at a time: the pipe, not the stand-in, should be what limits the rate. With a rate,
    // the events go out in slices every millisecond.
    void flood(long count, long perSecond)
    {
        _scheduler.after(0, [this, count, perSecond] {
            constexpr std::size_t kBatchBytes = 64 * 1024;
            const auto start = std::chrono::steady_clock::now();
            std::string batch;
            for (long i = 0; i < count; ++i) {
                if (perSecond > 0 && i % std::max(1L, perSecond / 1000) == 0) {
                    std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1'000'000LL / perSecond));
                }
                json event;
                {
                    std::lock_guard lock(_mutex);
                    event = _core.nextLogEvent();
                }
                const std::string message = json{{"method", "message"}, {"arguments", event}}.dump();
                const auto header = korvel::plugins::pipeMessageHeader(static_cast<std::uint32_t>(message.size()));
                batch.append(header.data(), header.size()).append(message);
                const bool sliceEnds = perSecond > 0 && (i + 1) % std::max(1L, perSecond / 1000) == 0;
                if (batch.size() >= kBatchBytes || sliceEnds || i + 1 == count) {
                    if (!_pipe.writeRaw(batch)) {
                        return;
                    }
                    batch.clear();
                }
            }
        });
    }

    PipeConnection& _pipe;
    std::mutex _mutex; // guards _core
    FakeCore _core;
    Scheduler _scheduler;
};

} // namespace
} // namespace fake_core

int main(int argc, char** argv)
{
    using namespace fake_core;
    if (argc != 2) {
        std::cerr << "usage: fake_core <pipe address>\n";
        return 2;
    }
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const Knobs knobs = loadKnobs();
    for (int i = 0; i < knobs.stderrLines; ++i) {
        std::cerr << "fake_core: noise line " << (i + 1) << " on stderr\n";
    }
    PipeConnection pipe;
    std::string error;
    if (!pipe.open(argv[1], error)) {
        std::cerr << "fake_core: " << error << "\n";
        return 1;
    }
    Session session(pipe, knobs);
    session.start(knobs);
    std::string message;
    while (pipe.readMessage(message)) {
        session.receive(message);
    }
    quit(0);
}
