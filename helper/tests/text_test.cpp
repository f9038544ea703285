/*
 * Runs the UTF-8 check, the byte-wise replacement and the Windows argument quoting over tables of
 * input and expected result. SCOPED_TRACE puts the row's name or argument into a failure message,
 * and EXPECT lets the remaining rows run after one fails.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace korvel::helper {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesTheRest)
{
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // The limits are tested from both sides: F4 8F BF BF is U+10FFFF, while F4 90 80 80 would be
    // U+110000. C0 AF and E0 80 AF both spell the slash, 0x2F, in more bytes than it needs.
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "fake_core: noise line 1", true},
        {"two bytes", "caf\xC3\xA9", true},
        {"three bytes", "\xE4\xB8\xAD\xE6\x96\x87", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"lone continuation", "\x80", false},
        {"latin-1", "caf\xE9", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated at the end", "ab\xE4\xB8", false},
        {"bad continuation", "\xE4\x41\xAD", false},
        {"0xFF", "\xFF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
    }
}

TEST(Utf8, ReplacesWhatIsNotUtf8ByteByByte)
{
    struct Case {
        const char* name;
        std::string text;
        std::string replaced;
    };
    // Each refused byte gets its own U+FFFD (EF BF BD), so the cut-off pair E4 B8 becomes two of
    // them, not one.
    const Case cases[] = {
        {"well-formed stays", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"latin-1", "caf\xE9", "caf\xEF\xBF\xBD"},
        {"overlong", "\xC0\xAF/", "\xEF\xBF\xBD\xEF\xBF\xBD/"},
        {"truncated at the end", "ab\xE4\xB8", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replaceInvalidUtf8(c.text), c.replaced);
        EXPECT_TRUE(isValidUtf8(replaceInvalidUtf8(c.text)));
    }
}

TEST(WindowsQuoting, QuotesOnlyWhatTheCommandLineRulesNeed)
{
    struct Case {
        std::string argument;
        std::string quoted;
    };
    // Backslashes are doubled only before a quote, including the closing one that quoting adds. In
    // a b\"c the one backslash becomes two and a third escapes the quote. An empty argument needs
    // its pair of quotes, or it would vanish from the command line.
    const Case cases[] = {
        {R"(C:\Korvel\KorvelHelperService.exe)", R"(C:\Korvel\KorvelHelperService.exe)"},
        {R"(C:\Program Files\Korvel\KorvelHelperService.exe)", R"("C:\Program Files\Korvel\KorvelHelperService.exe")"},
        {"", R"("")"},
        {"tab\there", "\"tab\there\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"vertical\vtab", "\"vertical\vtab\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir with space\)", R"("C:\dir with space\\")"},
        {R"(a b\"c)", R"("a b\\\"c")"},
        {R"(\\.\pipe\KorvelCore_0123456789abcdef0123456789abcdef)",
         R"(\\.\pipe\KorvelCore_0123456789abcdef0123456789abcdef)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted);
    }
}

} // namespace
} // namespace korvel::helper
