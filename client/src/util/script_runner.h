#pragma once

// Runs a user's override script on a configuration: the script defines main(config) and returns the changed
// configuration. Each run has a fresh QuickJS runtime on a worker thread, with the language's own objects only
// (no std or os modules, no file or network access), a memory limit and a time limit, so a runaway script ends
// with a clear error while the client stays responsive.

#include "base/errors.h"
#include "base/json.h"

#include <korvel/build_settings.h>

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstddef>
#include <optional>

namespace korvel {

// The script threw, has a syntax error, does not define main, returned something that is not an object, or hit
// a limit. The message is the engine's error text or names the limit.
class ScriptError : public Error {
    using Error::Error;
};

struct ScriptLimits {
    std::size_t memoryBytes = settings::ScriptMemoryLimitMiB * 1024 * 1024;
    std::chrono::milliseconds timeLimit{settings::ScriptTimeLimitMs};
};

// Runs on the calling thread. Adds an empty "proxy-providers" map when the configuration has none, calls the
// script's main with the configuration and gives the object it returns. Throws ScriptError.
Json evaluateScript(const QString& script, Json config, const ScriptLimits& limits = {});

// evaluateScript on a worker thread.
QCoro::Task<Json> handleEvaluate(QString script, Json config, ScriptLimits limits = {});

// Compiles the script without running any of it: the engine's error with its line ("SyntaxError: expecting ';'
// (line 3)"), none when it compiles.
std::optional<QString> scriptSyntaxError(const QString& script, const ScriptLimits& limits = {});

// scriptSyntaxError on a worker thread.
QCoro::Task<std::optional<QString>> checkScriptSyntax(QString script, ScriptLimits limits = {});

} // namespace korvel
