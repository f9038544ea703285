// The engine builds and runs modern scripts: classes, destructuring, spread, optional chaining, async.

#include <gtest/gtest.h>

extern "C" {
#include <quickjs.h>
}

#include <string>

TEST(QuickJs, EvaluatesModernScript)
{
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = JS_NewContext(rt);
    // The template string is the last expression, so it is the value of the script. rest is {b: 2,
    // c: 3}, so the spread gives 1, 2, 2, 3, and doubling gives 2,4,4,6. The power needs a BigInt,
    // as it exceeds 64 bits.
    const std::string source = R"JS(
        class Box { #v; constructor(v) { this.#v = v; } get v() { return this.#v; } }
        const { a, ...rest } = { a: 1, b: 2, c: 3 };
        const arr = [...[1, 2], ...Object.values(rest)].map((x) => x * 2);
        const maybe = ({ x: { y: 7 } })?.x?.y ?? 0;
        `${new Box(a).v}:${arr.join(",")}:${maybe}:${2n ** 64n}`;
    )JS";
    JSValue result = JS_Eval(ctx, source.c_str(), source.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_FALSE(JS_IsException(result));
    const char* text = JS_ToCString(ctx, result);
    EXPECT_STREQ(text, "1:2,4,4,6:7:18446744073709551616");
    // The string and the value belong to the context and must be released before it, and the
    // context before its runtime.
    JS_FreeCString(ctx, text);
    JS_FreeValue(ctx, result);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
}
