#include "shell/main_window.h"

#include "shell/window_header.h"
#include "support/event_wait.h"
#include "support/window_pages.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace korvel::shell {
namespace {

QList<DisplayInfo> oneDisplay()
{
    DisplayInfo d;
    d.visiblePosition = QPointF(0, 0);
    d.visibleSize = QSizeF(1920, 1080);
    d.size = QSizeF(1920, 1080);
    d.primary = true;
    return {d};
}

struct WindowFixture {
    MainWindow main{new QLabel(QStringLiteral("content"))};
    QList<WindowEvent> events;
    QList<bool> focus;
    Window window{main, [this](bool focused) { focus << focused; }};

    WindowFixture()
    {
        QObject::connect(&main, &MainWindow::windowEvent, [this](WindowEvent e) { events << e; });
    }
};

TEST(Window, FirstStartIsCentredAtTheDefaultSizeAndKeepsItsMinimum)
{
    WindowFixture f;
    testing::awaitTask(f.window.init(WindowProps{}, oneDisplay(), QPoint(100, 100)));
    EXPECT_EQ(f.main.size(), QSize(750, 600));
    EXPECT_EQ(f.main.minimumSize(), QSize(380, 400));
    EXPECT_FALSE(f.main.isVisible());
    // Centred with the size it had before the remembered one was applied (also 750 x 600 here).
    EXPECT_EQ(f.main.pos(), QPoint(960 - 375, 540 - 300));

    WindowFixture remembered;
    WindowProps props;
    props.width = 1000;
    props.height = 700;
    props.left = 40;
    props.top = 30;
    testing::awaitTask(remembered.window.init(props, oneDisplay(), QPoint(100, 100)));
    EXPECT_EQ(remembered.main.size(), QSize(1000, 700));
    EXPECT_EQ(remembered.main.pos(), QPoint(40, 30));
    remembered.main.resize(100, 100);
    EXPECT_EQ(remembered.main.size(), QSize(380, 400));
}

TEST(Window, ACloseRequestIsReportedInsteadOfClosing)
{
    WindowFixture f;
    testing::awaitTask(f.window.init(WindowProps{}, oneDisplay(), QPoint()));
    testing::awaitTask(f.window.show());
    ASSERT_TRUE(f.main.isVisible());
    f.events.clear();
    EXPECT_FALSE(f.main.close());
    EXPECT_TRUE(f.main.isVisible());
    EXPECT_TRUE(f.events.contains(WindowEvent::close));

    f.events.clear();
    QToolButton* close = f.main.header()->closeButton();
    ASSERT_NE(close, nullptr);
    int requested = 0;
    QObject::connect(f.main.header(), &WindowHeader::closeRequested, [&requested] { ++requested; });
    close->click();
    EXPECT_EQ(requested, 1);
    EXPECT_TRUE(f.main.isVisible());
}

TEST(Window, ShowAndHideCarryTheFocusState)
{
    WindowFixture f;
    testing::awaitTask(f.window.show());
    EXPECT_TRUE(f.main.isVisible());
    testing::awaitTask(f.window.hide());
    EXPECT_FALSE(f.main.isVisible());
    EXPECT_EQ(f.focus, (QList<bool>{true, false}));
}

TEST(Window, HiddenItGivesBackItsPictureAndShownItIsPaintedWhole)
{
    struct Counted : QLabel {
        using QLabel::QLabel;
        int paints = 0;
        void paintEvent(QPaintEvent* event) override
        {
            ++paints;
            QLabel::paintEvent(event);
        }
    };
    auto* content = new Counted(QStringLiteral("content"));
    MainWindow main(content);
    Window window(main, [](bool) {});
    testing::awaitTask(window.show());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QBackingStore* store = main.backingStore();
    ASSERT_NE(store, nullptr);
    QTRY_COMPARE(store->size(), main.size());

    // A shown window keeps the pictures drawn for its pages; hidden, they go with its own (drawn again when needed).
    QPixmap drawn(8, 8);
    drawn.fill(Qt::red);
    const QString cached = QStringLiteral("window-test-picture");
    QPixmapCache::insert(cached, drawn);
    releaseHiddenWindowMemory(main);
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(cached, &found));

    testing::awaitTask(window.hide());
    releaseHiddenWindowMemory(main);
    EXPECT_EQ(store->size(), QSize(1, 1));
    EXPECT_FALSE(QPixmapCache::find(cached, &found));

    const int before = content->paints;
    testing::awaitTask(window.show());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTRY_COMPARE(store->size(), main.size());
    QTRY_VERIFY(content->paints > before);
    // A visible window keeps its picture.
    releaseHiddenWindowMemory(main);
    EXPECT_EQ(store->size(), main.size());
}

TEST(Window, ASecondLaunchWaitsForInitAndBringsTheWindowForwardOnce)
{
    WindowFixture f;
    f.window.enqueueOsSecondInstance({QStringLiteral("a")});
    f.window.enqueueOsSecondInstance({});
    EXPECT_FALSE(f.main.isVisible());
    EXPECT_TRUE(f.focus.isEmpty());
    testing::awaitTask(f.window.init(WindowProps{}, oneDisplay(), QPoint()));
    EXPECT_TRUE(f.main.isVisible());
    EXPECT_EQ(f.focus, QList<bool>{true});

    // Minimised and hidden: restored and shown.
    testing::awaitTask(f.window.hide());
    f.main.showMinimized();
    testing::awaitTask(f.window.hide());
    f.window.enqueueOsSecondInstance({});
    EXPECT_TRUE(f.main.isVisible());
    EXPECT_FALSE(f.main.isMinimized());
}

// Without a system frame the window's own edges resize it: within the border of a side, two sides at a corner.
TEST(Window, APressNearAnEdgeResizesByThatEdgeOrCorner)
{
    const QSize size(400, 300);
    const struct {
        QPoint pos;
        Qt::Edges edges;
    } cases[] = {
        {{200, 150}, {}},
        {{0, 150}, Qt::LeftEdge},
        {{4, 150}, Qt::LeftEdge},
        {{5, 150}, {}},
        {{399, 150}, Qt::RightEdge},
        {{200, 0}, Qt::TopEdge},
        {{200, 296}, Qt::BottomEdge},
        {{1, 1}, Qt::LeftEdge | Qt::TopEdge},
        {{398, 298}, Qt::RightEdge | Qt::BottomEdge},
        {{399, 0}, Qt::RightEdge | Qt::TopEdge},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resizeEdgesAt(c.pos, size, MainWindow::kResizeBorder), c.edges) << c.pos.x() << "," << c.pos.y();
    }
}

// A page with what an edge can lie over: along the left edge a chip (a plain widget showing the pointing hand, as
// the client's chips and links are) and a text field above plain background; along the right edge the vertical
// scroll bar of a scroll area, down to the bottom edge.
struct EdgeWindow {
    QWidget* chip = new QWidget;
    QLineEdit* field = new QLineEdit;
    QScrollArea* scroll = new QScrollArea;
    MainWindow main{page()};
    QList<Qt::Edges> resizes;

    EdgeWindow()
    {
        testing::showRecordingResizes(main, resizes);
        // QTest's double-click on a widget leaves its button held for the moves that follow.
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            QTest::mouseRelease(native(), Qt::LeftButton, {}, QPoint(main.width() / 2, main.height() / 2));
        }
    }

    QWidget* page()
    {
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedSize(120, 40);
        field->setFixedWidth(120);
        column->addWidget(chip);
        column->addWidget(field);
        column->addStretch(1);
        row->addLayout(column);
        testing::fillWithTallList(scroll);
        row->addWidget(scroll, 1);
        return page;
    }

    QWindow* native() const { return main.windowHandle(); }
    QPoint centreOf(const QWidget* widget) const { return widget->mapTo(&main, widget->rect().center()); }
    // Points on the edges, within the resize border: beside the chip, the field and the scroll bar's middle.
    QPoint leftOf(const QWidget* widget) const { return {2, centreOf(widget).y()}; }
    QPoint belowTheField() const { return {2, centreOf(field).y() + 100}; }
    QPoint onTheScrollBar() const { return {main.width() - 2, main.height() / 2}; }
    QPoint bottomRight() const { return {main.width() - 2, main.height() - 2}; }
};

// The window's cursor is the one Qt gives it for the widget the pointer entered, until the pointer is in the resize
// band; a move away from the band gives the widget's cursor back, and no other move touches it.
TEST(WindowEdges, TheCursorIsTheChildsExceptOnTheResizeBand)
{
    EdgeWindow w;
    ASSERT_EQ(w.scroll->verticalScrollBar()->mapTo(&w.main, QPoint(w.scroll->verticalScrollBar()->width() - 1, 0)).x(),
              w.main.width() - 1);
    const QPoint chip = w.centreOf(w.chip);
    const QPoint field = w.centreOf(w.field);
    const struct {
        const char* name;
        QPoint pos;
        Qt::CursorShape shape;
    } path[] = {
        {"on the chip", chip, Qt::PointingHandCursor},
        {"on the chip, moved", chip + QPoint(6, 0), Qt::PointingHandCursor},
        {"on the chip, moved again", chip + QPoint(12, 3), Qt::PointingHandCursor},
        {"in the field", field, Qt::IBeamCursor},
        {"in the field, moved", field + QPoint(8, 0), Qt::IBeamCursor},
        {"in the field, moved again", field + QPoint(16, 2), Qt::IBeamCursor},
        {"the left edge over background", w.belowTheField(), Qt::SizeHorCursor},
        {"off the edge over background", w.belowTheField() + QPoint(40, 0), Qt::ArrowCursor},
        {"the left edge over background again", w.belowTheField(), Qt::SizeHorCursor},
        {"from the edge straight onto the chip", chip, Qt::PointingHandCursor},
        {"the chip at the left edge", w.leftOf(w.chip), Qt::PointingHandCursor},
        {"the field at the left edge", w.leftOf(w.field), Qt::IBeamCursor},
        {"the scroll bar at the right edge", w.onTheScrollBar(), Qt::ArrowCursor},
        {"the bottom right corner", w.bottomRight(), Qt::SizeFDiagCursor},
        {"the scroll bar from the corner", w.onTheScrollBar(), Qt::ArrowCursor},
    };
    for (const auto& step : path) {
        QTest::mouseMove(w.native(), step.pos);
        EXPECT_EQ(w.native()->cursor().shape(), step.shape) << step.name;
    }
}

// The widget a press reached first, if any.
struct PressSpy : QObject {
    QPointer<QWidget> pressed;
    PressSpy() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress && widget && !pressed) {
            pressed = widget;
        }
        return false;
    }
};

// Along a side the resize band gives way to a control under it, which takes the press; elsewhere on the band and
// at the corners, a press starts a resize and goes no further.
TEST(WindowEdges, APressOnTheBandResizesUnlessAControlAlongASideTakesIt)
{
    EdgeWindow w;
    QScrollBar* bar = w.scroll->verticalScrollBar();
    const struct {
        const char* name;
        QPoint pos;
        Qt::Edges resize;
        QWidget* pressed;
    } cases[] = {
        {"the scroll bar at the right edge", w.onTheScrollBar(), {}, bar},
        {"the chip at the left edge", w.leftOf(w.chip), {}, w.chip},
        {"the field at the left edge", w.leftOf(w.field), {}, w.field},
        {"background at the left edge", w.belowTheField(), Qt::LeftEdge, nullptr},
        {"the header at the top edge", {200, 2}, Qt::TopEdge, nullptr},
        {"background at the bottom edge", {60, w.main.height() - 2}, Qt::BottomEdge, nullptr},
        {"the scroll bar at the bottom right corner", w.bottomRight(), Qt::RightEdge | Qt::BottomEdge, nullptr},
    };
    for (const auto& c : cases) {
        w.resizes.clear();
        PressSpy spy;
        QTest::mouseMove(w.native(), c.pos);
        QTest::mousePress(w.native(), Qt::LeftButton, {}, c.pos);
        QTest::mouseRelease(w.native(), Qt::LeftButton, {}, c.pos);
        EXPECT_EQ(w.resizes, c.resize ? QList<Qt::Edges>{c.resize} : QList<Qt::Edges>{}) << c.name;
        EXPECT_EQ(spy.pressed.data(), c.pressed) << c.name;
    }
    // The press on the bar below its handle paged down.
    EXPECT_GT(bar->value(), 0);

    // Maximised, no edge resizes.
    w.main.showMaximized();
    ASSERT_TRUE(w.main.isMaximized());
    EXPECT_EQ(w.main.resizeEdgesFor(w.belowTheField()), Qt::Edges{});
}

// The corners follow the window: round as it is shown, square while it is maximised, each change asked once (Windows
// 11's corner preference; the rule is the same everywhere).
TEST(Window, CornersAreAskedRoundWhenShownAndSquareWhenMaximised)
{
    MainWindow main(new QLabel(QStringLiteral("content")));
    QList<bool> asked;
    main.setCornerPreference([&asked](bool round) { asked << round; });
    // Set before the window is first shown: asked then, not now.
    main.setWindowState(Qt::WindowMaximized);
    main.setWindowState(Qt::WindowNoState);
    const struct {
        const char* name;
        std::function<void()> act;
        std::function<bool()> done;
        QList<bool> asked;
    } steps[] = {
        {"shown", [&] { main.show(); }, [&] { return main.isVisible(); }, {true}},
        {"maximised", [&] { main.showMaximized(); }, [&] { return main.isMaximized(); }, {true, false}},
        {"restored", [&] { main.showNormal(); }, [&] { return !main.isMaximized(); }, {true, false, true}},
        {"full screen",
         [&] { main.showFullScreen(); },
         [&] { return main.isFullScreen(); },
         {true, false, true, false}},
        {"restored again",
         [&] { main.showNormal(); },
         [&] { return !main.isFullScreen(); },
         {true, false, true, false, true}},
        {"hidden", [&] { main.hide(); }, [&] { return !main.isVisible(); }, {true, false, true, false, true}},
        {"shown maximised",
         [&] { main.showMaximized(); },
         [&] { return main.isVisible() && main.isMaximized(); },
         {true, false, true, false, true, false}},
    };
    for (const auto& step : steps) {
        step.act();
        ASSERT_TRUE(testing::waitUntil(step.done)) << step.name;
        EXPECT_EQ(asked, step.asked) << step.name;
    }
}

TEST(WindowHeader, DoubleClickTogglesMaximiseAndTheButtonFollows)
{
    WindowFixture f;
    testing::awaitTask(f.window.show());
    WindowHeader* header = f.main.header();
    EXPECT_EQ(header->height(), WindowHeader::kHeight);
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(f.main.isMaximized());
    EXPECT_TRUE(header->isMaximized());
    QToolButton* maximize = header->maximizeButton();
    ASSERT_NE(maximize, nullptr);
    EXPECT_EQ(maximize->iconSize(), QSize(20, 20));
    maximize->click();
    EXPECT_FALSE(f.main.isMaximized());
    EXPECT_FALSE(header->isMaximized());
    EXPECT_EQ(maximize->iconSize(), QSize(24, 24));

    QToolButton* pin = header->pinButton();
    pin->click();
    EXPECT_TRUE(header->isPinned());
    EXPECT_TRUE(f.main.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.main.isVisible());
    pin->click();
    EXPECT_FALSE(header->isPinned());
}

TEST(WindowHeader, ResizeAndMoveAreReported)
{
    WindowFixture f;
    testing::awaitTask(f.window.show());
    f.events.clear();
    f.main.resize(900, 650);
    f.main.move(12, 34);
    testing::settle(10);
    EXPECT_TRUE(f.events.contains(WindowEvent::resized));
    EXPECT_TRUE(f.events.contains(WindowEvent::moved));
}

} // namespace
} // namespace korvel::shell
