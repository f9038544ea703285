/*
 * Runs real widgets under an application-wide event filter that lets lists scroll by mouse drag,
 * and checks which widgets get this and that a press and click still work. Each test installs the
 * filter first, so that the events sent while a widget is shown pass through it, and removes it at
 * the end.
 */
#include "shell/scroll_behaviors.h"

#include <QApplication>
#include <QListView>
#include <QScroller>
#include <QStringListModel>
#include <QTest>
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
             // Dragging an item starts with the same press and move as scrolling by drag, so this
             // list must be left without a scroller.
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
    // The application outlives this test, so the filter comes off before behaviors is destroyed.
    QApplication::instance()->removeEventFilter(&behaviors);
}

TEST(ScrollBehaviors, APressOnAListThatFollowsDragsReachesItAtOnceAndItsClickIsTaken)
{
    ScrollBehaviors behaviors;
    QApplication::instance()->installEventFilter(&behaviors);
    QStringListModel model(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const struct {
        const char* name;
        // The list's height in a window 100 pixels high, each of its three rows a third of it: taller, its last
        // row lies below the window's edge.
        int height;
        int row;
    } cases[] = {
        {"a row inside the window", 100, 0},
        {"a row below the window's edge, as on a list still sliding in", 400, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(200, 100);
        auto* list = new QListView(&window);
        list->setModel(&model);
        list->setGeometry(0, 0, 200, c.height);
        window.show();
        const QModelIndex row = model.index(c.row, 0);
        // Rows of a third of the height put row 2 of the 400 pixel list at about 266, below the
        // 100 pixel window; at height 100, row 0 lies well inside.
        list->setGridSize(QSize(200, c.height / 3));
        const QPoint at = list->visualRect(row).center();
        int pressed = 0;
        int clicked = 0;
        QObject::connect(list, &QAbstractItemView::pressed, list, [&] { ++pressed; });
        // Only a click that names the pressed row counts, so one reported for a neighbour fails
        // the test too.
        QObject::connect(list, &QAbstractItemView::clicked, list,
                         [&](const QModelIndex& index) { clicked += index == row ? 1 : 0; });
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        // Checked before the release: a scroller may hold a press back while it waits for a drag,
        // but here the list must have it already.
        EXPECT_EQ(pressed, 1);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(clicked, 1);
    }
    QApplication::instance()->removeEventFilter(&behaviors);
}

} // namespace
} // namespace korvel::shell
