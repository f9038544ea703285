#include "shell/scroll_behaviors.h"

#include <QApplication>
#include <QListView>
#include <QScroller>
#include <QTextEdit>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

TEST(ScrollBehaviors, ListsFollowAMouseDragButTextAndDraggedItemsKeepTheMouse)
{
    ScrollBehaviors behaviors;
    QApplication::instance()->installEventFilter(&behaviors);
    const struct {
        const char* name;
        std::function<QAbstractScrollArea*()> make;
        bool followsDrags;
    } cases[] = {
        {"a list", [] { return new QListView; }, true},
        {"a list whose items are dragged",
         [] {
             auto* list = new QListView;
             list->setDragEnabled(true);
             return list;
         },
         false},
        {"a text editor", [] { return new QTextEdit; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QAbstractScrollArea> area(c.make());
        area->show();
        // Only an area that grabbed the drag gesture has a scroller (asking for the grabbed type would make one).
        EXPECT_EQ(QScroller::hasScroller(area->viewport()), c.followsDrags);
        if (c.followsDrags) {
            EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
    }
    QApplication::instance()->removeEventFilter(&behaviors);
}

} // namespace
} // namespace korvel::shell
