#include "widgets/settled_hover_list.h"

#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvel::widgets {
namespace {

// A scroll under a still pointer leaves the hovered row where it was until the scroll settles; away from the list
// there is no hover to move.
TEST(SettledHoverListViewTest, AScrollUnderThePointerWaitsForTheScrollToSettle)
{
    QStringList rows;
    for (int i = 0; i < 500; ++i) {
        rows << QStringLiteral("row %1").arg(i);
    }
    QStringListModel model(rows);
    QWidget window;
    window.resize(400, 400);
    SettledHoverListView list(&window);
    list.setModel(&model);
    list.setMouseTracking(true);
    list.setGeometry(0, 0, 200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = list.verticalScrollBar();

    // Through the window, which tells the widgets the pointer left or entered them.
    QTest::mouseMove(window.windowHandle(), QPoint(350, 350));
    ASSERT_FALSE(list.viewport()->underMouse());
    bar->setValue(3);
    EXPECT_FALSE(list.hoverPending()) << "the pointer is elsewhere";

    QTest::mouseMove(window.windowHandle(), list.viewport()->geometry().center());
    ASSERT_TRUE(list.viewport()->underMouse());
    bar->setValue(6);
    EXPECT_TRUE(list.hoverPending());
    bar->setValue(9);
    EXPECT_TRUE(list.hoverPending());
}

} // namespace
} // namespace korvel::widgets
