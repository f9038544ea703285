/*
 * Checks where a window is placed at start from its remembered position, the connected displays,
 * the pointer and the window size. A remembered position is kept while it lies on a display;
 * otherwise the window is centred on the display under the pointer, or on the primary one. The
 * helpers build the inputs, and a table pairs them with expected points.
 */
#include "shell/window_position.h"

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

// The full size is set equal to the visible one, so the scale factor plays no part unless a test
// builds its display by hand.
DisplayInfo display(QPointF position, QSizeF visible, bool primary = false)
{
    DisplayInfo d;
    d.visiblePosition = position;
    d.visibleSize = visible;
    d.size = visible;
    d.primary = primary;
    return d;
}

WindowProps at(std::optional<double> left, std::optional<double> top)
{
    WindowProps props;
    props.left = left;
    props.top = top;
    return props;
}

struct Case {
    const char* name;
    WindowProps props;
    QList<DisplayInfo> displays;
    QPoint cursor;
    QPoint expected;
};

TEST(WindowPosition, FollowsTheRememberedPositionOnlyOnAConnectedDisplay)
{
    const DisplayInfo primary = display({0, 0}, {1920, 1040}, true);
    const DisplayInfo right = display({1920, 0}, {1280, 1024});
    // Only the position is taken away. The size stays, so (2000, 100), which lies on the right
    // display, can be refused for no other reason.
    DisplayInfo noPosition = right;
    noPosition.visiblePosition.reset();
    // With no visible size set, the area is worked out as 1920 to 3200 across and 0 to 720 down.
    // So x = 3100 is inside and 3300 outside, although the undivided width would reach 4480.
    DisplayInfo scaled;
    scaled.visiblePosition = QPointF(1920, 0);
    scaled.size = QSizeF(2560, 1440);
    scaled.scaleFactor = 2.0; // 1280 x 720 visible
    const QSize window(750, 600);

    // Centring subtracts half the window, 375 and 300, from the display's centre: (960, 520) on
    // the primary gives (585, 220). A single missing coordinate counts as 0, while both missing,
    // or both 0, mean no position.
    const Case cases[] = {
        {"no position: centred on the display under the pointer",
         at(std::nullopt, std::nullopt),
         {primary, right},
         QPoint(2000, 100),
         QPoint(1920 + 640 - 375, 512 - 300)},
        {"0, 0 counts as none", at(0, 0), {primary, right}, QPoint(10, 10), QPoint(960 - 375, 520 - 300)},
        {"on a display: kept", at(100, 200), {primary, right}, QPoint(2000, 100), QPoint(100, 200)},
        {"the left and top edges belong to the display",
         at(1920, 0),
         {primary, right},
         QPoint(10, 10),
         QPoint(1920, 0)},
        {"the right edge does not", at(3200, 10), {primary, right}, QPoint(10, 10), QPoint(960 - 375, 520 - 300)},
        {"a monitor removed since: centred", at(2500, 300), {primary}, QPoint(10, 10), QPoint(585, 220)},
        {"a display without visible position never matches",
         at(2000, 100),
         {primary, noPosition},
         QPoint(10, 10),
         QPoint(585, 220)},
        {"size divided by the scale factor without a visible size",
         at(3100, 700),
         {primary, scaled},
         QPoint(10, 10),
         QPoint(3100, 700)},
        {"outside the scaled area", at(3300, 100), {primary, scaled}, QPoint(10, 10), QPoint(585, 220)},
        {"the pointer on no display: the primary",
         at(std::nullopt, std::nullopt),
         {right, primary},
         QPoint(-500, -500),
         QPoint(585, 220)},
        {"only top given", at(std::nullopt, 300), {primary}, QPoint(10, 10), QPoint(0, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windowPosition(c.props, c.displays, c.cursor, window), c.expected);
    }
}

// With an empty display list neither the remembered position nor the pointer is used.
TEST(WindowPosition, NoDisplayAtAllPutsTheWindowAtTheOrigin)
{
    EXPECT_EQ(windowPosition(at(50, 50), {}, QPoint(10, 10), QSize(750, 600)), QPoint(0, 0));
}

} // namespace
} // namespace korvel::shell
