/*
 * Runs short JavaScript programs against a small configuration and compares the resulting
 * configuration or the exact failure text. Evaluation is called directly through evaluateScript
 * and as an awaited task through handleEvaluate, while the syntax check is only awaited. Failures
 * arrive as ScriptError, and failureOf turns them into plain text so that a case needs a single
 * comparison. Time and memory limits are passed per call, which lets the tests use very small
 * ones.
 */
#include "util/script_runner.h"

#include "support/event_wait.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace korvel {
namespace {

const Json kConfig = {{"mixed-port", 7890}, {"proxies", Json::array({{{"name", "HK"}, {"type", "ss"}}})}};

// Returns "no failure" when the script succeeds, so an unexpected success appears as a text
// mismatch. Exceptions other than ScriptError are not caught here and fail the test.
QString failureOf(const QString& script, const ScriptLimits& limits = {})
{
    try {
        evaluateScript(script, kConfig, limits);
    } catch (const ScriptError& e) {
        return e.message();
    }
    return QStringLiteral("no failure");
}

TEST(ScriptRunner, IdentityAddsProxyProviders)
{
    const Json out =
        testing::awaitTask(handleEvaluate(QStringLiteral("function main(config) { return config; }"), kConfig));
    Json expected = kConfig;
    // The runner adds an empty proxy-providers map when the input has none. Scripts rely on it:
    // the next test assigns config["proxy-providers"].sub without creating the map first.
    expected["proxy-providers"] = Json::object();
    EXPECT_EQ(out, expected);
}

TEST(ScriptRunner, ScriptChangesTheConfiguration)
{
    const QString script = QStringLiteral(R"JS(
        const extra = (name) => ({ name, type: "direct" });
        const main = (config) => {
            config.proxies.push(extra("直连"));
            config["mixed-port"] += 1;
            config["proxy-providers"].sub = { type: "http", url: "https://example.org/p" };
            return config;
        };
    )JS");
    // The port goes from 7890 to 7891, and the pushed proxy lands at index 1 behind the existing
    // "HK" entry.
    const Json out = evaluateScript(script, kConfig);
    EXPECT_EQ(out["mixed-port"], 7891);
    EXPECT_EQ(out["proxies"][1]["name"], "直连");
    EXPECT_EQ(out["proxy-providers"]["sub"]["type"], "http");
}

TEST(ScriptRunner, Failures)
{
    EXPECT_EQ(failureOf(QStringLiteral("function nope() {}")), u"ReferenceError: 'main' is not defined");
    EXPECT_EQ(failureOf(QStringLiteral("function main(c) { throw new Error('bad rule'); }")), u"Error: bad rule");
    EXPECT_TRUE(failureOf(QStringLiteral("function main(c) { return c")).startsWith(u"SyntaxError"));
    EXPECT_EQ(failureOf(QStringLiteral("function main(c) { return [c]; }")), u"The script's main did not return a map");
    EXPECT_EQ(failureOf(QStringLiteral("function main(c) { return 42; }")), u"The script's main did not return a map");
    // Objects whose JSON form is no map, or an empty one that is not the configuration.
    for (const char* script :
         {"function main(c) { return new Date(0); }", "function main(c) { return { toJSON() { return [c]; } }; }",
          "async function main(c) { return c; }", "Promise = function () {}; const main = async (c) => c;"}) {
        // An async main hands back a promise, which is an object but not the configuration. The
        // last script also overwrites the global Promise, so recognising that case must not depend
        // on a name the script can replace.
        EXPECT_EQ(failureOf(QString::fromUtf8(script)), u"The script's main did not return a map") << script;
    }
}

TEST(ScriptRunner, TheSyntaxCheckCompilesWithoutRunningAndNamesTheLine)
{
    const struct {
        const char* script;
        const char* error; // empty: compiles
    } cases[] = {
        {"const main = (config) => {\n  return config;\n}", ""},
        // Compiled, not run: an endless loop or a missing main is the run's to find.
        {"for (;;) {}", ""},
        {"function nope() {}", ""},
        {"", ""},
        {"const main = (config) => {\n  return config;\n", "SyntaxError: unexpected token in expression: '' (line 3)"},
        {"function main(c) {\n  return c\n}}", "SyntaxError: unexpected token in expression: '}' (line 3)"},
        {"let a = 1;\nlet a = 2;", "SyntaxError: invalid redefinition of lexical identifier (line 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::optional<QString> error = testing::awaitTask(checkScriptSyntax(QString::fromUtf8(c.script)));
        // A script that compiles yields nullopt, which value_or turns into an empty text to match
        // the "" rows.
        EXPECT_EQ(error.value_or(QString()), QString::fromUtf8(c.error));
    }
}

TEST(ScriptRunner, NoHostModules)
{
    // The names std and os must be unbound inside a script, so reading a file or starting a
    // process ends at the name lookup, before any call is made.
    EXPECT_EQ(failureOf(QStringLiteral("function main(c) { return std.loadFile('/etc/passwd'); }")),
              u"ReferenceError: 'std' is not defined");
    EXPECT_EQ(failureOf(QStringLiteral("function main(c) { os.exec(['true']); return c; }")),
              u"ReferenceError: 'os' is not defined");
}

TEST(ScriptRunner, EndlessLoopIsStopped)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const QString error = failureOf(QStringLiteral("function main(c) { for (;;) {} }"),
                                    ScriptLimits{.timeLimit = std::chrono::milliseconds(50)});
    EXPECT_EQ(error, u"The script ran longer than 50 ms and was stopped");
    // The bound is far above the 50 ms limit so that a slow machine does not fail the test. It
    // only shows that the loop was cut off.
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST(ScriptRunner, RunawayAllocationIsStopped)
{
    // Scripts that swallow the engine's out-of-memory error and go on allocating, each at limits a few odd bytes
    // apart: where the allowance runs out decides which of the engine's allocations is the first refused.
    const char* const scripts[] = {
        "function main(c) { const a = []; for (;;) a.push('x'.repeat(1024) + a.length); }",
        "function main(c) { const a = []; for (;;) { try { a.push('x'.repeat(1024) + a.length); } catch (e) {} } }",
        "function main(c) { const a = {}; for (let i = 0;; i++) { try { a['k' + i] = [i]; } catch (e) {} } }",
        "function main(c) { const a = []; for (;;) { try { a.push('x'.repeat(50000).split('')); } catch (e) {} } }",
        "function main(c) { let s = 'x'; for (;;) { try { s = s + s; } catch (e) {} } }",
    };
    for (const char* script : scripts) {
        // Sweeps from 1 MiB to just under 3 MiB, which gives 57 limits per script. The odd step
        // shifts the point of exhaustion each time.
        for (std::size_t limit = 1 << 20; limit < 3 << 20; limit += 37111) {
            const QString error = failureOf(QString::fromUtf8(script), ScriptLimits{.memoryBytes = limit});
            // Integer division rounds the reported size down, so limits from 1 MiB to just under 2
            // MiB read "1 MiB" and the rest read "2 MiB".
            ASSERT_EQ(
                error,
                QStringLiteral("The script used more than %1 MiB of memory and was stopped").arg(limit / (1024 * 1024)))
                << script << " at " << limit;
        }
    }
}

TEST(ScriptRunner, ResultTooLargeToHandBack)
{
    // The string of 3 MiB fits into the allowance of 8 MiB by itself. The limit is reached when
    // the result is converted for the caller, and this must give the same message as an allocation
    // inside the script.
    const QString error = failureOf(QStringLiteral("function main(c) { return { big: 'x'.repeat(3 << 20) }; }"),
                                    ScriptLimits{.memoryBytes = 8 * 1024 * 1024});
    EXPECT_EQ(error, u"The script used more than 8 MiB of memory and was stopped");
}

TEST(ScriptRunner, FailureReachesTheAwaitingCaller)
{
    // The script only names an undefined variable. Its error has to leave the task at the point of
    // awaiting, with its type intact.
    EXPECT_THROW(testing::awaitTask(handleEvaluate(QStringLiteral("x"), kConfig)), ScriptError);
}

} // namespace
} // namespace korvel
