#include "base/errors.h"
#include "base/json.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Json, EveryTextTheParserRefusesIsAFormatError)
{
    // A number beyond a double's range is refused with another of the parser's exceptions than a syntax error.
    for (const char* text : {"", "{", "[1,", "{\"a\" 1}", "1e400", "-2E611", "[1e999]", "\"\\ud800\"", "nul"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseJson(QByteArray(text)), FormatError);
    }
    EXPECT_EQ(parseJson(QByteArray("1e308")), Json(1e308));
    EXPECT_EQ(parseJson(QByteArray("9223372036854775807")), Json(9223372036854775807LL));
}

} // namespace
} // namespace korvel
