#include "widgets/tab_bar.h"

#include "ui/manual_animation_driver.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace korvel::widgets {
namespace {

QList<TabBarItem> items(int n)
{
    QList<TabBarItem> list;
    for (int i = 0; i < n; ++i) {
        list.append({QStringLiteral("home"), QString::number(i)});
    }
    return list;
}

TEST(TabBarTest, TheIndexIsClampedAndTheHighlightCentredInItsSlot)
{
    EXPECT_EQ(clampedTabIndex(9, 4), 3);
    EXPECT_EQ(clampedTabIndex(-2, 4), 0);
    EXPECT_DOUBLE_EQ(tabHighlightLeft(1, 4, 400), 100 + 28);
    EXPECT_DOUBLE_EQ(tabHighlightLeft(7, 4, 400), 300 + 28);
}

TEST(TabBarTest, OnlyAnotherTabIsReported)
{
    QList<int> taps;
    IosLiquidTabBar bar(items(4), 9, [&](int i) { taps.append(i); });
    bar.tapTab(3); // the clamped chosen tab
    bar.tapTab(1);
    EXPECT_EQ(taps, QList<int>{1});
    IosLiquidTabBar empty({}, 0, [&](int i) { taps.append(i); });
    empty.resize(300, 66);
    EXPECT_EQ(empty.highlightLeft(), 0);
}

TEST(TabBarTest, TheHighlightGlidesToTheNewTab)
{
    ui::ManualAnimationDriver driver;
    IosLiquidTabBar bar(items(4), 0, {});
    bar.resize(456, 66); // content 400 wide
    bar.show();
    EXPECT_DOUBLE_EQ(bar.highlightLeft(), 28);
    bar.setCurrentIndex(2);
    QCoreApplication::processEvents();
    driver.advance(100);
    EXPECT_GT(bar.highlightLeft(), 28);
    EXPECT_LT(bar.highlightLeft(), 228);
    driver.advance(IosLiquidTabBar::kMoveMs);
    EXPECT_DOUBLE_EQ(bar.highlightLeft(), 228);
}

} // namespace
} // namespace korvel::widgets
