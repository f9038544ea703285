/*
 * Holds withoutExceptionWord to a table of texts and their shown forms: "Exception: " is cut
 * wherever it stands, and the rest, whitespace included, is kept.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(WithoutExceptionWord, TakesOutEveryExceptionWord)
{
    struct Case {
        const char* name;
        QString text;
        QString shown;
    };
    // The match is the exact 11 characters, with the capital E and one space after the colon, and
    // it ignores word boundaries. So "  Exception:  late \n" keeps its two leading spaces and the
    // second one after the colon, three in all.
    const Case cases[] = {
        {"the prefix goes", QStringLiteral("Exception: Bad reply"), QStringLiteral("Bad reply")},
        {"a text without it stays", QStringLiteral("Bad reply"), QStringLiteral("Bad reply")},
        {"a nested prefix goes too", QStringLiteral("Exception: Exception: Bad reply"), QStringLiteral("Bad reply")},
        {"inside the text", QStringLiteral("Paying failed: Exception: closed"),
         QStringLiteral("Paying failed: closed")},
        {"the end of a kind's name", QStringLiteral("SocketException: refused"), QStringLiteral("Socketrefused")},
        {"the prefix alone", QStringLiteral("Exception: "), QString()},
        {"empty", QString(), QString()},
        {"whitespace around stays", QStringLiteral("  Exception:  late \n"), QStringLiteral("   late \n")},
        {"whitespace only", QStringLiteral(" \t "), QStringLiteral(" \t ")},
        {"no space after the colon", QStringLiteral("Exception:late"), QStringLiteral("Exception:late")},
        {"another case", QStringLiteral("exception: late"), QStringLiteral("exception: late")},
        {"non-Latin text", QStringLiteral("Exception: 订阅计划不存在"), QStringLiteral("订阅计划不存在")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withoutExceptionWord(c.text), c.shown) << c.name;
    }
}

} // namespace
} // namespace korvel
