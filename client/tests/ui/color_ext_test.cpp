#include "ui/color_ext.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(ColorExt, OpacityDarkenHex)
{
    const QColor c = QColor::fromRgba(0xFF336699);
    EXPECT_EQ(color_ext::opacity10(c).alpha(), 15);
    EXPECT_EQ(color_ext::opacity80(c).alpha(), 204);
    EXPECT_EQ(color_ext::opacity38(c).alpha(), 97);
    EXPECT_EQ(color_ext::hex(c), u"#336699");
    EXPECT_EQ(color_ext::darken(c, 0), c);
    EXPECT_EQ(color_ext::darken(c, 101), QColor(0, 0, 0));
    EXPECT_NEAR(color_ext::darken(QColor(255, 255, 255), 10).lightnessF(), 0.9, 0.01);
    EXPECT_EQ(color_ext::blendDarken(c, true, 1.0), QColor(255, 255, 255));
    EXPECT_EQ(color_ext::blendDarken(c, false, 0.0), c);
    EXPECT_FALSE(logLevelColor(LogLevel::info).has_value());
    EXPECT_EQ(logLevelColor(LogLevel::debug)->rgba(), 0xFFBDBDBDu);
}

} // namespace
} // namespace korvel
