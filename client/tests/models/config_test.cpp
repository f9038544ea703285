#include "models/bool_to_int_converter.h"
#include "models/config.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(TextScale, DefaultsAndStringForm)
{
    EXPECT_EQ(toString(TextScale{}), QStringLiteral("TextScale(enable: false, scale: 1.0)"));
    EXPECT_EQ(readRecord<TextScale>(parseJson(QStringLiteral(R"({"scale":1})"))).scale, 1.0);
}

TEST(WindowProps, NullReadsDefaultAndWidthsAreWrittenAsFloats)
{
    EXPECT_EQ(WindowProps::fromJson(Json()), WindowProps{});
    WindowProps w;
    w.width = 750;
    EXPECT_EQ(dumpJson(toJson(w)), QStringLiteral(R"({"width":750.0,"height":0.0,"top":null,"left":null})"));
    const WindowProps back = WindowProps::fromJson(parseJson(QStringLiteral(R"({"width":1200,"top":3.5})")));
    EXPECT_EQ(back.width, 1200.0);
    EXPECT_EQ(back.top, 3.5);
    EXPECT_FALSE(back.left.has_value());
}

TEST(WindowProps, SizeFallsBackWhenEmpty)
{
    struct Case {
        double w, h;
        QSizeF expected;
    } cases[] = {{0, 0, {750, 600}}, {1200, 0, {750, 600}}, {1200, 800, {1200, 800}}, {-1, 800, {750, 600}}};
    for (const auto& c : cases) {
        WindowProps p;
        p.width = c.w;
        p.height = c.h;
        EXPECT_EQ(p.size(), c.expected) << c.w << "x" << c.h;
    }
}

TEST(BoolToIntConverter, ReadsBooleansTextAndIntegers)
{
    struct Case {
        const char* json;
        qint64 expected;
    } cases[] = {
        {"true", 1}, {"false", 0}, {"12", 12}, {R"("12")", 12}, {R"("  7 ")", 7}, {R"("-3")", -3},
        {R"("0x1F")", 31}, {R"("word")", 0}, {"3.0", 0}, {"null", 0}, {"[1]", 0}, {R"({"a":1})", 0},
        {R"("")", 0}, {R"("1.5")", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoolToIntConverter::fromJson(parseJson(QString::fromLatin1(c.json))), c.expected) << c.json;
    }
    EXPECT_EQ(BoolToIntConverter::toJson(5), Json(5));
}

} // namespace
} // namespace korvel
