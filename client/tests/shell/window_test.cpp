#include "shell/main_window.h"

#include "shell/window_header.h"
#include "support/event_wait.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QLabel>
#include <QPixmapCache>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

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
    QToolButton* close = f.main.header()->findChild<QToolButton*>(QStringLiteral("close"));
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

TEST(WindowHeader, DoubleClickTogglesMaximiseAndTheButtonFollows)
{
    WindowFixture f;
    testing::awaitTask(f.window.show());
    WindowHeader* header = f.main.header();
    EXPECT_EQ(header->height(), WindowHeader::kHeight);
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(f.main.isMaximized());
    EXPECT_TRUE(header->isMaximized());
    QToolButton* maximize = header->findChild<QToolButton*>(QStringLiteral("maximize"));
    ASSERT_NE(maximize, nullptr);
    EXPECT_EQ(maximize->iconSize(), QSize(20, 20));
    maximize->click();
    EXPECT_FALSE(f.main.isMaximized());
    EXPECT_FALSE(header->isMaximized());
    EXPECT_EQ(maximize->iconSize(), QSize(24, 24));

    QToolButton* pin = header->findChild<QToolButton*>(QStringLiteral("pin"));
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
