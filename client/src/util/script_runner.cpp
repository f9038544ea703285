#include "util/script_runner.h"

#include "util/background.h"

#include <QRegularExpression>

extern "C" {
#include <quickjs.h>

void korvel_js_request_interrupt(JSContext* ctx);
}

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <malloc.h>

namespace korvel {
namespace {

// The engine's own heap with the script's allowance. The engine does not survive every failed allocation (one
// in the middle of changing an object can leave it half-made), so only large requests, which fail cleanly where
// strings, arrays and buffers grow, are refused once the allowance is spent. A small request that crosses it is
// granted, and the engine is asked to poll the interrupt handler at its next step, which stops the script; the
// reserve covers what the engine needs till then and for building its errors.
struct Guard {
    std::chrono::steady_clock::time_point deadline;
    std::size_t allowance = 0;
    JSContext* ctx = nullptr;
    bool timeHit = false;
    bool memoryHit = false;
};

constexpr std::size_t kErrorReserve = 4 * 1024 * 1024;
constexpr std::size_t kLargeRequest = 64 * 1024;
constexpr std::size_t kAllocationOverhead = 8;

std::size_t usableSize(const void* ptr)
{
    if (!ptr) {
        return 0;
    }
#ifdef _WIN32
    return _msize(const_cast<void*>(ptr));
#else
    return malloc_usable_size(const_cast<void*>(ptr));
#endif
}

bool admit(JSMallocState* s, std::size_t growth)
{
    auto* guard = static_cast<Guard*>(s->opaque);
    if (s->malloc_size + growth <= guard->allowance) {
        return true;
    }
    if (!guard->memoryHit) {
        guard->memoryHit = true;
        if (guard->ctx) {
            korvel_js_request_interrupt(guard->ctx);
        }
    }
    return growth < kLargeRequest && s->malloc_size + growth <= guard->allowance + kErrorReserve;
}

void* guardedMalloc(JSMallocState* s, std::size_t size)
{
    if (!admit(s, size + kAllocationOverhead)) {
        return nullptr;
    }
    void* ptr = std::malloc(size);
    if (ptr) {
        s->malloc_count++;
        s->malloc_size += usableSize(ptr) + kAllocationOverhead;
    }
    return ptr;
}

void guardedFree(JSMallocState* s, void* ptr)
{
    if (!ptr) {
        return;
    }
    s->malloc_count--;
    s->malloc_size -= usableSize(ptr) + kAllocationOverhead;
    std::free(ptr);
}

void* guardedRealloc(JSMallocState* s, void* ptr, std::size_t size)
{
    if (!ptr) {
        return size == 0 ? nullptr : guardedMalloc(s, size);
    }
    const std::size_t old = usableSize(ptr);
    if (size == 0) {
        guardedFree(s, ptr);
        return nullptr;
    }
    if (size > old && !admit(s, size - old)) {
        return nullptr;
    }
    void* grown = std::realloc(ptr, size);
    if (grown) {
        s->malloc_size += usableSize(grown);
        s->malloc_size -= old;
    }
    return grown;
}

constexpr JSMallocFunctions kGuardedHeap{guardedMalloc, guardedFree, guardedRealloc, usableSize};

int interruptWhenDue(JSRuntime*, void* opaque)
{
    auto* guard = static_cast<Guard*>(opaque);
    if (guard->memoryHit) {
        return 1;
    }
    if (std::chrono::steady_clock::now() >= guard->deadline) {
        guard->timeHit = true;
        return 1;
    }
    return 0;
}

// Owns one value of the context.
class Value {
public:
    Value(JSContext* ctx, JSValue v) : _ctx(ctx), _v(v) {}
    ~Value() { JS_FreeValue(_ctx, _v); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    JSValue get() const { return _v; }
    bool isException() const { return JS_IsException(_v); }

private:
    JSContext* _ctx;
    JSValue _v;
};

// The text of a value; none when the conversion fails (out of memory, say).
std::optional<QByteArray> toUtf8(JSContext* ctx, JSValueConst v)
{
    size_t len = 0;
    const char* text = JS_ToCStringLen(ctx, &len, v);
    if (!text) {
        return std::nullopt;
    }
    QByteArray out(text, static_cast<qsizetype>(len));
    JS_FreeCString(ctx, text);
    return out;
}

class Engine {
public:
    explicit Engine(const ScriptLimits& limits)
        : _guard(std::make_unique<Guard>(
            Guard{.deadline = std::chrono::steady_clock::now() + limits.timeLimit, .allowance = limits.memoryBytes})),
          _rt(JS_NewRuntime2(&kGuardedHeap, _guard.get()), JS_FreeRuntime),
          _limits(limits)
    {
        if (!_rt) {
            throw ScriptError("Cannot start the script engine");
        }
        JS_SetInterruptHandler(_rt.get(), interruptWhenDue, _guard.get());
        _ctx.reset(JS_NewContext(_rt.get()));
        if (!_ctx) {
            throw ScriptError("Cannot start the script engine");
        }
        _guard->ctx = _ctx.get();
    }

    JSContext* ctx() const { return _ctx.get(); }

    // The pending exception's text; the limits are named rather than the engine's terse texts. withLine adds the
    // script line the engine's stack names, which its message alone does not say ("SyntaxError: ... (line 3)").
    QString failureText(bool withLine = false)
    {
        if (_guard->timeHit) {
            return QStringLiteral("The script ran longer than %1 ms and was stopped").arg(_limits.timeLimit.count());
        }
        Value error(ctx(), JS_GetException(ctx()));
        QString text = QString::fromUtf8(toUtf8(ctx(), error.get()).value_or(QByteArray()));
        if (_guard->memoryHit || text.isEmpty() || text.contains(QStringLiteral("out of memory"))) {
            return QStringLiteral("The script used more than %1 MiB of memory and was stopped")
                .arg(_limits.memoryBytes / (1024 * 1024));
        }
        if (withLine && JS_IsObject(error.get())) {
            Value stack(ctx(), JS_GetPropertyStr(ctx(), error.get(), "stack"));
            static const QRegularExpression line(QStringLiteral("<script>:(\\d+)"));
            const QRegularExpressionMatch at = line.match(
                JS_IsString(stack.get()) ? QString::fromUtf8(toUtf8(ctx(), stack.get()).value_or(QByteArray()))
                                         : QString());
            if (at.hasMatch()) {
                text += QStringLiteral(" (line %1)").arg(at.captured(1));
            }
        }
        return text;
    }

    // The pending exception as a ScriptError.
    [[noreturn]] void fail() { throw ScriptError(failureText()); }

private:
    struct FreeContext {
        void operator()(JSContext* c) const { JS_FreeContext(c); }
    };
    // Declared in the order of need: the runtime's heap reads the guard, the context lives in the runtime.
    std::unique_ptr<Guard> _guard;
    std::unique_ptr<JSRuntime, void (*)(JSRuntime*)> _rt;
    std::unique_ptr<JSContext, FreeContext> _ctx;
    ScriptLimits _limits;
};

const char* const kNotAMap = "The script's main did not return a map";

} // namespace

Json evaluateScript(const QString& script, Json config, const ScriptLimits& limits)
{
    if (!config.is_object()) {
        throw ScriptError("The configuration is not a map");
    }
    if (!config.contains("proxy-providers")) {
        config["proxy-providers"] = Json::object();
    }
    Engine engine(limits);
    JSContext* ctx = engine.ctx();

    // Taken before the script runs, which may replace the global.
    Value promise(ctx, JS_GetPropertyStr(ctx, Value(ctx, JS_GetGlobalObject(ctx)).get(), "Promise"));
    if (promise.isException()) {
        engine.fail();
    }

    const QByteArray source = script.toUtf8();
    Value evaluated(
        ctx, JS_Eval(ctx, source.constData(), static_cast<size_t>(source.size()), "<script>", JS_EVAL_TYPE_GLOBAL));
    if (evaluated.isException()) {
        engine.fail();
    }
    // "main" as an expression finds function declarations and top-level let/const bindings alike.
    static constexpr char kMain[] = "main";
    Value main(ctx, JS_Eval(ctx, kMain, sizeof(kMain) - 1, "<script>", JS_EVAL_TYPE_GLOBAL));
    if (main.isException()) {
        engine.fail();
    }
    const std::string configText = config.dump();
    Value argument(ctx, JS_ParseJSON(ctx, configText.c_str(), configText.size(), "<config>"));
    if (argument.isException()) {
        engine.fail();
    }
    JSValue args[] = {argument.get()};
    Value result(ctx, JS_Call(ctx, main.get(), JS_UNDEFINED, 1, args));
    if (result.isException()) {
        engine.fail();
    }
    if (!JS_IsObject(result.get()) || JS_IsArray(ctx, result.get()) || JS_IsFunction(ctx, result.get())) {
        throw ScriptError(kNotAMap);
    }
    // An async main gives a promise, whose JSON form is an empty map.
    const int isPromise = JS_IsInstanceOf(ctx, result.get(), promise.get());
    if (isPromise < 0) {
        engine.fail();
    }
    if (isPromise > 0) {
        throw ScriptError(kNotAMap);
    }
    Value text(ctx, JS_JSONStringify(ctx, result.get(), JS_UNDEFINED, JS_UNDEFINED));
    if (text.isException()) {
        engine.fail();
    }
    if (!JS_IsString(text.get())) {
        throw ScriptError(kNotAMap);
    }
    const std::optional<QByteArray> resultText = toUtf8(ctx, text.get());
    if (!resultText) {
        engine.fail();
    }
    // An object's JSON form need not be a map (a Date gives a text, toJSON may give anything).
    Json out = parseJson(*resultText);
    if (!out.is_object()) {
        throw ScriptError(kNotAMap);
    }
    return out;
}

QCoro::Task<Json> handleEvaluate(QString script, Json config, ScriptLimits limits)
{
    auto work = [script = std::move(script), config = std::move(config), limits]() mutable {
        return evaluateScript(script, std::move(config), limits);
    };
    return runInBackground(std::move(work));
}

std::optional<QString> scriptSyntaxError(const QString& script, const ScriptLimits& limits)
{
    Engine engine(limits);
    JSContext* ctx = engine.ctx();
    const QByteArray source = script.toUtf8();
    Value compiled(ctx, JS_Eval(ctx, source.constData(), static_cast<size_t>(source.size()), "<script>",
                                JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY));
    if (!compiled.isException()) {
        return std::nullopt;
    }
    return engine.failureText(true);
}

QCoro::Task<std::optional<QString>> checkScriptSyntax(QString script, ScriptLimits limits)
{
    auto work = [script = std::move(script), limits] { return scriptSyntaxError(script, limits); };
    return runInBackground(std::move(work));
}

} // namespace korvel
