// The main window as Windows sees it: the answer its native window gives the system's hit test (the resize band as
// borders, the rest Qt's), the system's own resize from a drag on the band, and the corner preference it asks for as
// it is shown, maximised and restored.

#include "shell/main_window.h"
#include "support/event_wait.h"
#include "support/window_pages.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

namespace korvel::shell {
namespace {

// A page with a list at its top whose vertical scroll bar lies against the window's right edge; below it, background
// down to the bottom edge.
struct NativeWindow {
    QScrollArea* list = new QScrollArea;
    MainWindow main{page()};
    QList<Qt::Edges> qtResizes;

    NativeWindow() { testing::showRecordingResizes(main, qtResizes); }

    QWidget* page()
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        testing::fillWithTallList(list);
        list->setFixedHeight(200);
        column->addWidget(list);
        column->addStretch(1);
        return page;
    }

    HWND hwnd() const { return reinterpret_cast<HWND>(main.winId()); }

    // The system's question for a point of the window (logical pixels), asked as the system asks it: in physical
    // pixels of the screen.
    LRESULT hitTest(QPoint pos) const
    {
        const qreal ratio = main.devicePixelRatio();
        POINT point{qRound(pos.x() * ratio), qRound(pos.y() * ratio)};
        EXPECT_TRUE(ClientToScreen(hwnd(), &point));
        return SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
    }

    QPoint onTheScrollBar() const { return {main.width() - 2, list->mapTo(&main, list->rect().center()).y()}; }
};

struct HitCase {
    const char* name;
    QPoint pos;
    LRESULT hit;
};

// Points on each side and corner of a window of that size, within the resize band and away from any control, with
// the border each is.
QList<HitCase> bandPoints(QSize size)
{
    const int right = size.width() - 2;
    const int bottom = size.height() - 2;
    return {
        {"the left edge", {2, 300}, HTLEFT},
        {"the right edge below the list", {right, 330}, HTRIGHT},
        {"the top edge over the header", {200, 1}, HTTOP},
        {"the bottom edge", {300, bottom}, HTBOTTOM},
        {"the top left corner", {1, 1}, HTTOPLEFT},
        {"the top right corner", {right, 1}, HTTOPRIGHT},
        {"the bottom left corner", {1, bottom}, HTBOTTOMLEFT},
        {"the bottom right corner", {right, bottom}, HTBOTTOMRIGHT},
    };
}

TEST(WindowNative, TheResizeBandAnswersTheHitTestAsBordersExceptOverAControl)
{
    NativeWindow w;
    QScrollBar* bar = w.list->verticalScrollBar();
    ASSERT_EQ(bar->mapTo(&w.main, QPoint(bar->width() - 1, 0)).x(), w.main.width() - 1);
    ASSERT_EQ(w.main.childAt(w.onTheScrollBar()), bar);

    QList<HitCase> cases = bandPoints(w.main.size());
    cases << HitCase{"the middle", {300, 300}, HTCLIENT}
          << HitCase{"just inside the band", {MainWindow::kResizeBorder, 300}, HTCLIENT}
          << HitCase{"the scroll bar at the right edge", w.onTheScrollBar(), HTCLIENT};
    for (const HitCase& c : cases) {
        EXPECT_EQ(w.hitTest(c.pos), c.hit) << c.name;
    }

    // The system resizes from the band: the window starts no resize of its own from a press there.
    QTest::mousePress(w.main.windowHandle(), Qt::LeftButton, {}, QPoint(2, 300));
    QTest::mouseRelease(w.main.windowHandle(), Qt::LeftButton, {}, QPoint(2, 300));
    EXPECT_TRUE(w.qtResizes.isEmpty());
}

TEST(WindowNative, MaximisedTheBandIsClientArea)
{
    NativeWindow w;
    const QSize normal = w.main.size();
    w.main.showMaximized();
    ASSERT_TRUE(testing::waitUntil([&] { return w.main.isMaximized() && w.main.size() != normal; }));
    for (const HitCase& c : bandPoints(w.main.size())) {
        EXPECT_EQ(w.hitTest(c.pos), HTCLIENT) << c.name;
    }

    // Restored, the band is back.
    w.main.showNormal();
    ASSERT_TRUE(testing::waitUntil([&] { return !w.main.isMaximized() && w.main.size() == normal; }));
    for (const HitCase& c : bandPoints(w.main.size())) {
        EXPECT_EQ(w.hitTest(c.pos), c.hit) << c.name;
    }
}

// Round corners as the window is shown, square while it is maximised; each change asked once.
TEST(WindowNative, CornersAreAskedRoundWhenShownAndSquareWhenMaximised)
{
    MainWindow main(new QLabel(QStringLiteral("content")));
    QList<bool> asked;
    main.setCornerPreference([&asked](bool round) { asked << round; });
    const struct {
        const char* name;
        std::function<void()> act;
        std::function<bool()> done;
        QList<bool> asked;
    } steps[] = {
        {"shown", [&] { main.show(); }, [&] { return main.isVisible(); }, {true}},
        {"maximised", [&] { main.showMaximized(); }, [&] { return main.isMaximized(); }, {true, false}},
        {"restored", [&] { main.showNormal(); }, [&] { return !main.isMaximized(); }, {true, false, true}},
        {"hidden", [&] { main.hide(); }, [&] { return !main.isVisible(); }, {true, false, true}},
        {"shown again", [&] { main.show(); }, [&] { return main.isVisible(); }, {true, false, true, true}},
    };
    for (const auto& step : steps) {
        step.act();
        ASSERT_TRUE(testing::waitUntil(step.done)) << step.name;
        ASSERT_TRUE(!main.isVisible() || QTest::qWaitForWindowExposed(&main)) << step.name;
        EXPECT_EQ(asked, step.asked) << step.name;
    }
}

// An absolute move of the mouse to a point of the screen (physical pixels), with the button flags given.
INPUT mouseAt(POINT point, DWORD buttons)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(point.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(point.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    return input;
}

bool inSystemResize()
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMOVESIZE);
}

// A drag from the left band, as the mouse makes it: the system's own resize moves the left edge, and neither a
// widget nor the window's own resize sees the press.
TEST(WindowNative, ADragFromTheBandResizesTheWindowThroughTheSystem)
{
    NativeWindow w;
    RECT frame{};
    ASSERT_TRUE(GetWindowRect(w.hwnd(), &frame));
    const qreal ratio = w.main.devicePixelRatio();
    const POINT start{frame.left + 2, frame.top + qRound(300 * ratio)};
    // Inwards: the screen may leave no room to the left.
    const POINT end{start.x + 40, start.y};
    struct PressSpy : QObject {
        int widgetPresses = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            widgetPresses += watched->isWidgetType() && event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);

    SetForegroundWindow(w.hwnd());
    INPUT press[] = {mouseAt(start, 0), mouseAt(start, MOUSEEVENTF_LEFTDOWN)};
    ASSERT_EQ(SendInput(2, press, sizeof(INPUT)), 2u);
    // The rest of the drag once the system's resize loop runs (it turns this thread's timers while it does).
    bool released = false;
    QTimer drag;
    QObject::connect(&drag, &QTimer::timeout, [&] {
        if (!released && inSystemResize()) {
            INPUT rest[] = {mouseAt(end, 0), mouseAt(end, MOUSEEVENTF_LEFTUP)};
            released = SendInput(2, rest, sizeof(INPUT)) == 2;
        }
    });
    drag.start(0);
    EXPECT_TRUE(testing::waitUntil([&] { return released && !inSystemResize(); }));
    drag.stop();

    RECT after{};
    ASSERT_TRUE(GetWindowRect(w.hwnd(), &after));
    EXPECT_EQ(after.left, frame.left + 40);
    EXPECT_EQ(after.right, frame.right);
    EXPECT_TRUE(testing::waitUntil([&] { return qRound(w.main.width() * ratio) == after.right - after.left; }));
    EXPECT_EQ(spy.widgetPresses, 0);
    EXPECT_TRUE(w.qtResizes.isEmpty());
}

} // namespace
} // namespace korvel::shell
