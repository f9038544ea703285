/*
 * Checks where the bar places its highlight, whether the labels fit and can be read on it, which
 * taps are reported and how a change of tab is animated. The free functions for slot geometry are
 * tested first and then give the expected positions for the real bar. Two animations run side by
 * side after a change: the highlight takes kMoveMs, and the icons take the shorter kTabStyleMs.
 * The timed tests set the index, process events and then advance a manual driver, in that order.
 */
#include "widgets/tab_bar.h"

#include "support/contrast.h"
#include "ui/animation.h"
#include "ui/manual_animation_driver.h"

#include <QCoreApplication>
#include <QImage>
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
    // Indexes outside the range go to the nearest tab: 9 of 4 becomes 3, and -2 becomes 0.
    EXPECT_EQ(clampedTabIndex(-2, 4), 0);
    // Slots of 100: an 80 wide capsule, 10 in from each side of the slot.
    EXPECT_DOUBLE_EQ(tabHighlightLeft(1, 4, 400), 100 + 10);
    // Index 7 is clamped to 3, whose slot begins at 300.
    EXPECT_DOUBLE_EQ(tabHighlightLeft(7, 4, 400), 300 + 10);
    // Narrow slots keep at least a circle.
    EXPECT_DOUBLE_EQ(tabHighlightWidth(30), IosLiquidTabBar::kHighlight);
}

TEST(TabBarTest, TheHighlightHoldsTheChosenTabsLabel)
{
    const QList<TabBarItem> named = {{QStringLiteral("home"), QStringLiteral("Dashboard")},
                                     {QStringLiteral("home"), QStringLiteral("Proxies")},
                                     {QStringLiteral("home"), QStringLiteral("Connections")},
                                     {QStringLiteral("home"), QStringLiteral("Resources")},
                                     {QStringLiteral("home"), QStringLiteral("Settings")}};
    for (int chosen = 0; chosen < named.size(); ++chosen) {
        SCOPED_TRACE(chosen);
        IosLiquidTabBar bar(named, chosen, {});
        // Five tabs make this a tight case: 28 of padding on each side leaves 364, so a slot is
        // only 72.8 wide.
        bar.resize(420, 66); // the phone window
        const QRectF label = bar.labelRect(chosen);
        // An empty rectangle would say nothing about whether the label fits, so the test stops
        // here first.
        ASSERT_FALSE(label.isEmpty());
        EXPECT_TRUE(bar.highlightRect().contains(label)) << "the highlight's edge runs through the label";
    }
}

TEST(TabBarTest, TheLabelsReadOnThePillInBothThemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const korvel::testing::ThemeScope theme(dark);
        QWidget page;
        // The page is painted in the theme's surface colour, so the grabbed picture shows the bar
        // over a known background.
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, ui::Theme::app().surface());
        page.setPalette(palette);
        page.resize(420, 66);
        const QList<TabBarItem> named = {{QStringLiteral("home"), QStringLiteral("Home")},
                                         {QStringLiteral("home"), QStringLiteral("Plans")},
                                         {QStringLiteral("home"), QStringLiteral("My Profile")}};
        auto* bar = new IosLiquidTabBar(named, 0, {}, &page);
        bar->resize(page.size());
        const QImage picture = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int i = 0; i < named.size(); ++i) {
            SCOPED_TRACE(i);
            // Rounded outwards to whole pixels and clipped to the picture, so the loops below read
            // no pixel outside it.
            const QRect label = bar->labelRect(i).toAlignedRect() & picture.rect();
            const QColor back = korvel::testing::commonColour(picture, label);
            double best = 1;
            for (int y = label.top(); y <= label.bottom(); ++y) {
                for (int x = label.left(); x <= label.right(); ++x) {
                    // Smoothed glyph edges are blends of text and background, so the strongest
                    // contrast found stands for the text colour itself. The search starts at 1,
                    // the lowest ratio there is.
                    best = std::max(best, korvel::testing::contrastRatio(QColor(picture.pixel(x, y)), back));
                }
            }
            EXPECT_GE(best, 4.5);
        }
    }
}

TEST(TabBarTest, OnlyAnotherTabIsReported)
{
    QList<int> taps;
    IosLiquidTabBar bar(items(4), 9, [&](int i) { taps.append(i); });
    // The bar was built with index 9, which becomes 3, so this tap hits the tab already chosen and
    // reports nothing.
    bar.tapTab(3); // the clamped chosen tab
    bar.tapTab(1);
    EXPECT_EQ(taps, QList<int>{1});
    // With no tabs there is no slot to divide the width into; the position must still come out as
    // 0.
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
    EXPECT_DOUBLE_EQ(bar.highlightLeft(), tabHighlightLeft(0, 4, 400));
    bar.setCurrentIndex(2);
    QCoreApplication::processEvents();
    driver.advance(100);
    EXPECT_GT(bar.highlightLeft(), tabHighlightLeft(0, 4, 400));
    EXPECT_LT(bar.highlightLeft(), tabHighlightLeft(2, 4, 400));
    // A full duration on top of the 100 ms already spent, so the move is certainly over.
    driver.advance(IosLiquidTabBar::kMoveMs);
    EXPECT_DOUBLE_EQ(bar.highlightLeft(), tabHighlightLeft(2, 4, 400));
}

TEST(TabBarTest, TheChosenIconGrowsAndTheOldOneShrinksInTheirOwnShorterTime)
{
    ui::ManualAnimationDriver driver;
    IosLiquidTabBar bar(items(4), 0, {});
    bar.resize(456, 66);
    bar.show();
    EXPECT_DOUBLE_EQ(bar.iconScale(0), IosLiquidTabBar::kChosenIconScale);
    EXPECT_DOUBLE_EQ(bar.iconScale(1), 1);
    bar.setCurrentIndex(1);
    QCoreApplication::processEvents();
    // Half now and the remainder below, so the two steps add up to exactly kTabStyleMs even if
    // halving rounds down.
    driver.advance(IosLiquidTabBar::kTabStyleMs / 2);
    EXPECT_GT(bar.iconScale(1), 1);
    EXPECT_LT(bar.iconScale(1), IosLiquidTabBar::kChosenIconScale);
    EXPECT_GT(bar.iconScale(0), 1);
    EXPECT_LT(bar.iconScale(0), IosLiquidTabBar::kChosenIconScale);
    EXPECT_DOUBLE_EQ(bar.iconScale(2), 1); // an uninvolved tab stays put

    // The tabs are done at 280 ms while the highlight still moves.
    driver.advance(IosLiquidTabBar::kTabStyleMs - IosLiquidTabBar::kTabStyleMs / 2);
    EXPECT_DOUBLE_EQ(bar.iconScale(1), IosLiquidTabBar::kChosenIconScale);
    EXPECT_DOUBLE_EQ(bar.iconScale(0), 1);
    EXPECT_DOUBLE_EQ(bar.tabEmphasis(1), 1);
    EXPECT_LT(bar.highlightLeft(), tabHighlightLeft(1, 4, 400));

    // Chosen again mid-change: the half-grown tab shrinks from where it was, not from full size.
    bar.setCurrentIndex(2);
    QCoreApplication::processEvents();
    // Well short of the tab's own duration, so tab 2 is caught while still growing.
    driver.advance(40);
    const double halfway = bar.tabEmphasis(2);
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1);
    bar.setCurrentIndex(3);
    QCoreApplication::processEvents();
    // The clock has not moved since the new choice, so a jump here would mean that the shrinking
    // started from some other value.
    EXPECT_NEAR(bar.tabEmphasis(2), halfway, 1e-9);
    // The longer of the two durations, so the icons have finished too.
    driver.advance(IosLiquidTabBar::kMoveMs);
    EXPECT_DOUBLE_EQ(bar.tabEmphasis(2), 0);
    EXPECT_DOUBLE_EQ(bar.iconScale(3), IosLiquidTabBar::kChosenIconScale);
}

TEST(TabBarTest, HeldMidwayTheHighlightLiesAndIsDrawnBetweenTheTwoTabs)
{
    for (const int width : {436, 1280}) {
        SCOPED_TRACE(width);
        IosLiquidTabBar bar(items(5), 1, {});
        // Chosen before the bar has its size, as a page being built does.
        bar.setCurrentIndex(2);
        bar.moveController()->stop();
        // Stopping the controller and setting its value takes time out of the test: the bar stays
        // at this point of the move however long the drawing takes.
        bar.moveController()->setValue(0.2);
        bar.resize(width, 66);
        const double content = width - 2 * 28;
        // At a width of 436 the content is 380 and a slot 76, so the highlight must lie between 19
        // and 57 past its start. A straight 0.2 would give only 15.2, so the value has to pass
        // through a curve that runs ahead of it.
        const double from = tabHighlightLeft(1, 5, content);
        const double to = tabHighlightLeft(2, 5, content);
        const double left = bar.highlightLeft();
        EXPECT_GT(left, from + (to - from) * 0.25);
        const double half = bar.highlightRect().width() / 2;
        EXPECT_LT(left, from + (to - from) * 0.75);

        // The circle is drawn there: just inside its top edge it tints the pill, where neither tab's resting circle
        // would be.
        const QImage picture = bar.grab().toImage();
        const QRectF pill = bar.barRect();
        const int y = static_cast<int>(pill.top()) + 7;
        const auto at = [&](double x) { return picture.pixel(static_cast<int>(pill.left() + x), y); };
        // The halfway pixel must differ from both resting centres, and these must match each
        // other. A highlight painted at either tab would fail here even if highlightLeft() gave
        // the right number.
        EXPECT_NE(at(left + half), at(from + half));
        EXPECT_NE(at(left + half), at(to + half));
        EXPECT_EQ(at(from + half), at(to + half));
    }
}

} // namespace
} // namespace korvel::widgets
