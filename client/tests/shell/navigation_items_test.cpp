/*
 * Checks that the shell's navigation source passes on the navigation module's page list unchanged
 * for every combination of the three switches. The source is made once from a page builder and
 * then called with the switches. Each result is compared field by field with the list built
 * directly, and its builders with those of a first list.
 */
#include "shell/navigation_items.h"

#include "navigation/navigation.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

TEST(NavigationItems, TheShellOffersThePagesAsNavigationGivesThemAndKeepsTheirBuilders)
{
    QList<PageLabel> built;
    const PageBuilder views = [&built](PageLabel label, QWidget*) -> QWidget* {
        built << label;
        return nullptr;
    };
    const auto source = navigationItemsSource(views);
    const QList<NavigationItem> first = source(false, false, true);
    for (const bool openLogs : {false, true}) {
        for (const bool hasMore : {false, true}) {
            for (const bool hasStore : {false, true}) {
                SCOPED_TRACE(::testing::Message() << openLogs << hasMore << hasStore);
                const QList<NavigationItem> items = source(openLogs, hasMore, hasStore);
                const QList<NavigationItem> expected =
                    navigation::Navigation::getItems(views, openLogs, hasMore, hasStore);
                // Stops here on a length mismatch, as the loop below indexes both lists with the
                // same i.
                ASSERT_EQ(items.size(), expected.size());
                for (qsizetype i = 0; i < items.size(); ++i) {
                    EXPECT_EQ(items[i].label, expected[i].label);
                    EXPECT_EQ(items[i].icon, expected[i].icon) << "the rail and the tab bar show these icons";
                    EXPECT_EQ(items[i].description, expected[i].description);
                    EXPECT_EQ(items[i].modes, expected[i].modes);
                    EXPECT_TRUE(items[i].keep);
                    EXPECT_EQ(items[i].builder, first[i].builder) << "the same page view builder for every list";
                }
            }
        }
    }
    EXPECT_EQ(source(false, false, true), first) << "equal switches give an equal list";
    // Emptied so that the last check sees one call only: the entry at index 4 must hand its own
    // label, plans, to the callback.
    built.clear();
    first[4].builder(nullptr);
    EXPECT_EQ(built, QList<PageLabel>{PageLabel::plans});
}

} // namespace
} // namespace korvel::shell
