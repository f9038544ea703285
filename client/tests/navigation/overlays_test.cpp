/*
 * Covers what opens above a page: side and bottom sheets, popup menus and modal focus, along with
 * the popup placement arithmetic, the list of navigation pages and the blur behind barriers. The
 * fixture lays a root navigator out to fill a 1000 by 700 window, with one blank route at the
 * bottom. Tests resize the window to choose between wide and mobile presentation, open an overlay,
 * move the clock past its transition and then read geometry from the top route. The tests for
 * placement, navigation items and blur need neither window nor clock.
 */
#include "navigation/barrier.h"
#include "navigation/dialog_route.h"
#include "navigation/navigation.h"
#include "navigation/page_route.h"
#include "navigation/popup.h"
#include "navigation/sheets.h"

#include "support/event_wait.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvel::navigation {
namespace {

using korvel::testing::start;
using korvel::testing::waitUntil;

class Blank : public Route {
protected:
    QWidget* createWidget(QWidget* host) override { return new QWidget(host); }
};

// A wide content that fills whatever width it is given.
QWidget* filler(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("content"), parent);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return label;
}

// Sends a press without a release, straight to the given widget and in its own coordinates. The
// barrier closes on the press alone.
void click(QWidget* widget, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

class OverlaysTest : public ::testing::Test {
protected:
    OverlaysTest() : root(&window, clock)
    {
        // The layout makes the navigator follow the window's size, so a test only has to resize
        // the window.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&root);
        window.resize(1000, 700);
        start(root.push(new Blank));
        window.show();
        waitUntil([&] { return root.size() == QSize(1000, 700); });
    }

    void resizeWindow(int width, int height)
    {
        window.resize(width, height);
        // The new size may arrive through the event loop, so the helper waits for it. A failed
        // ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return root.size() == QSize(width, height); }));
    }

    // Null when the current route is a page and not a modal one.
    ModalRoute* top() const { return qobject_cast<ModalRoute*>(root.currentRoute()); }

    ManualClock clock;
    QWidget window;
    Navigator root;
};

TEST_F(OverlaysTest, SideSheetTakesItsWidthFlushRightAndClosesOnTheBarrier)
{
    const struct {
        const char* name;
        int windowWidth;
        std::optional<int> maxWidth;
        // Without a width the sheet takes 360. The last row uses a window barely wider than the
        // sheet but still above the mobile limit, so it stays a side sheet with 20 pixels of page
        // left beside it.
        int expectedWidth;
    } cases[] = {{"default width", 1000, std::nullopt, 360}, {"600", 1000, 600, 600}, {"600 in 620", 620, 600, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resizeWindow(c.windowWidth, 700);
        // Starts as a kind the case does not expect, so the check fails if the builder never runs.
        SheetType seen = SheetType::page;
        auto closed = start(showExtend(
            &root,
            [&](QWidget* parent, SheetType type) {
                seen = type;
                return filler(parent);
            },
            ExtendProps{c.maxWidth, true}));
        EXPECT_EQ(seen, SheetType::sideSheet);
        QWidget* sheet = top()->content();
        clock.advance(SideSheetRoute::kEnterMs / 3);
        // At rest the left edge stands at window width minus sheet width, 1000 - 360 = 640 in the
        // first row. A third of the way in, it has to be further right than that.
        EXPECT_GT(sheet->x(), c.windowWidth - c.expectedWidth) << "still sliding in";
        clock.advance(SideSheetRoute::kEnterMs);
        EXPECT_EQ(sheet->geometry(), QRect(c.windowWidth - c.expectedWidth, 0, c.expectedWidth, 700));
        EXPECT_TRUE(top()->barrier()->hasBackdrop());
        click(top()->barrier(), QPoint(5, 5));
        ASSERT_TRUE(waitUntil([&] { return closed->done; }));
        EXPECT_EQ(closed->value, std::optional<RouteResult>(RouteResult()));
        clock.advance(SideSheetRoute::kExitMs);
        EXPECT_EQ(root.routes().size(), 1u);
    }
}

TEST_F(OverlaysTest, ExtendWithoutBlurOnlyDims)
{
    start(showExtend(
        &root, [](QWidget* parent, SheetType) { return filler(parent); }, ExtendProps{std::nullopt, false}));
    // The second property controls the blur alone, so the barrier keeps its colour without it.
    EXPECT_FALSE(top()->barrier()->hasBackdrop());
    EXPECT_EQ(top()->barrier()->color().rgba(), SideSheetRoute::kBarrierColor);
}

TEST_F(OverlaysTest, MobileViewShowsExtendAsAPageAndSheetAsABottomSheet)
{
    // 400 is below the mobile limit. There showExtend opens a full page and showSheet a bottom
    // sheet, and the builder is told which, so it can adapt its content.
    resizeWindow(400, 700);
    SheetType seen = SheetType::sideSheet;
    auto page = start(showExtend(&root, [&](QWidget* parent, SheetType type) {
        seen = type;
        return filler(parent);
    }));
    EXPECT_EQ(seen, SheetType::page);
    ASSERT_NE(qobject_cast<PageRoute*>(root.currentRoute()), nullptr);
    root.pop(QVariant(7));
    ASSERT_TRUE(waitUntil([&] { return page->done; }));
    EXPECT_EQ(page->value, RouteResult(QVariant(7)));

    start(showSheet(&root, [&](QWidget* parent, SheetType type) {
        seen = type;
        return filler(parent);
    }));
    EXPECT_EQ(seen, SheetType::bottomSheet);
    clock.advance(BottomSheetRoute::kEnterMs);
    const QRect sheet = top()->content()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so a sheet flush with a 700 high
    // window ends at 699. Its height is capped at 700 * 9 / 16, which is 393 in integer
    // arithmetic.
    EXPECT_EQ(sheet.bottom(), 699);
    EXPECT_LE(sheet.height(), 700 * 9 / 16);
}

TEST_F(OverlaysTest, SheetFromANestedPageCoversOnlyThatNavigator)
{
    auto* nested = new Navigator(root.currentRoute()->widget(), clock);
    // Smaller than the root's 1000 by 700, so the barrier's size tells which navigator the sheet
    // opened on.
    nested->setGeometry(100, 50, 500, 400);
    nested->show();
    start(nested->push(new Blank));
    start(showSheet(nested->currentRoute()->widget(), [](QWidget* parent, SheetType) { return filler(parent); }));
    auto* sheet = qobject_cast<ModalRoute*>(nested->currentRoute());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->barrier()->size(), QSize(500, 400));
    EXPECT_EQ(root.routes().size(), 1u);

    start(showExtend(nested->currentRoute()->widget(), [](QWidget* parent, SheetType) { return filler(parent); }));
    EXPECT_EQ(root.routes().size(), 2u) << "an extend sheet covers the whole window";
}

TEST(PopupPosition, StaysInsideTheArea)
{
    const QSize area(800, 600);
    const QSize popup(200, 150);
    // The target is where the popup's top right corner should go, so x is the target's x minus the
    // width: 400 - 200 = 200. The right and bottom edges keep a margin of 16: a target of 900
    // would give 700, which is pulled back to 584, and a y of 580 becomes 434. The left and top
    // edges have no margin: 50 - 200 = -150 becomes 0.
    const struct {
        const char* name;
        QPoint target;
        QPoint expected;
    } cases[] = {
        {"free", {400, 100}, {200, 100}},
        {"right edge", {900, 100}, {800 - 16 - 200, 100}},
        {"bottom edge", {400, 580}, {200, 600 - 16 - 150}},
        {"left edge", {50, 100}, {0, 100}},
        {"above the top", {400, -20}, {200, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(popupPosition(c.target, popup, area), c.expected) << c.name;
    }
    // Here the upper limit itself is negative, 800 - 16 - 900 = -116, so the lower limit of 0 has
    // to win.
    EXPECT_EQ(popupPosition({400, 100}, QSize(900, 700), area), QPoint(0, 0)) << "larger than the area";
}

TEST_F(OverlaysTest, PopupMenuRunsAnEntryOrSlidesToItsSubMenu)
{
    QStringList ran;
    // The three kinds of entry: one with an action, one with neither action nor sub-entries, which
    // is shown disabled, and one whose sub-entries open in place of the list.
    QList<PopupMenuItemData> items{
        {QStringLiteral("Copy"), [&] { ran << "copy"; }, std::nullopt, {}},
        {QStringLiteral("Disabled"), {}, std::nullopt, {}},
        {QStringLiteral("Export"), {}, std::nullopt, {{QStringLiteral("As file"), [&] { ran << "file"; }, {}, {}}}},
    };
    PopupBox::Open opener;
    auto* box = new PopupBox(
        [&](QWidget* parent, PopupBox::Open open) {
            // The box hands its builder the function that opens the popup. Keeping it lets the
            // test open the popup twice without going through the button.
            opener = open;
            return new QPushButton(QStringLiteral("more"), parent);
        },
        [&](QWidget* parent) { return new PopupMenu(items, parent); }, root.currentRoute()->widget());
    box->setGeometry(900, 20, 48, 48);
    box->show();

    opener({});
    EXPECT_TRUE(box->isOpen());
    clock.advance(PopupRoute::kEnterMs);
    auto* menu = qobject_cast<PopupMenu*>(top()->content());
    ASSERT_NE(menu, nullptr);
    // QRect::right() is the last column inside, hence the + 1. The popup's right edge is the box's
    // left edge, 900, plus the shift, but it stops 16 short of the window's edge, at 984.
    EXPECT_EQ(menu->geometry().right() + 1, std::min(900 + PopupRoute::kRightShift, 1000 - 16));
    ASSERT_EQ(menu->entries().size(), 3);
    EXPECT_EQ(menu->entries().at(1)->text(), u"Disabled");
    EXPECT_FALSE(menu->entries().at(1)->isEnabled());
    EXPECT_EQ(menu->backButton(), nullptr);

    // An entry with sub-entries does not close the popup. It replaces the list, so entries() now
    // holds just the sub-menu's single item.
    menu->entries().at(2)->click();
    EXPECT_TRUE(menu->inSubMenu());
    EXPECT_TRUE(box->isOpen()) << "a sub-menu keeps the popup open";
    ASSERT_EQ(menu->entries().size(), 1);
    EXPECT_EQ(menu->entries().at(0)->text(), u"As file");
    menu->backButton()->click();
    EXPECT_FALSE(menu->inSubMenu());

    // After going back, index 0 is "Copy" again. Running an entry closes the popup, and the whole
    // list is compared, so nothing else may have run.
    menu->entries().at(0)->click();
    EXPECT_EQ(ran, QStringList{"copy"});
    EXPECT_FALSE(box->isOpen());

    // The popup follows its box when the layout moves it.
    opener({});
    clock.advance(PopupRoute::kEnterMs);
    // The clock does not move after this, so the popup has to follow the box at once and without a
    // transition. There is room on the right this time, so the shift applies in full.
    box->move(400, 300);
    EXPECT_EQ(top()->content()->geometry().right() + 1, 400 + PopupRoute::kRightShift);
    EXPECT_EQ(top()->content()->y(), 300 - PopupRoute::kUpShift);
    click(top()->barrier(), QPoint(5, 5));
    EXPECT_FALSE(box->isOpen()) << "a click outside closes it";
}

TEST(NavigationItems, PagesAndWhereTheyAreOffered)
{
    using Mode = NavigationItemMode;
    const auto views = [](PageLabel, QWidget* parent) { return new QWidget(parent); };
    // Switching a page off empties its modes and leaves the item in the list, so the seven pages
    // keep their places and the fixed indices below hold in both rows. The store flag governs the
    // plans page: offered in both modes when set, in none when not.
    const struct {
        const char* name;
        bool openLogs, hasMore, hasStore;
        QList<Mode> logs, plans, more;
    } cases[] = {
        {"defaults", false, false, true, {}, {Mode::desktop, Mode::mobile}, {}},
        {"all switched", true, true, false, {Mode::desktop, Mode::more}, {}, {Mode::desktop, Mode::mobile}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<NavigationItem> items = Navigation::getItems(views, c.openLogs, c.hasMore, c.hasStore);
        QList<PageLabel> labels;
        for (const NavigationItem& item : items) {
            labels << item.label;
            EXPECT_TRUE(item.keep);
            EXPECT_FALSE(item.path);
            EXPECT_EQ(item.description.has_value(), item.label != PageLabel::dashboard);
        }
        EXPECT_EQ(labels, (QList{PageLabel::dashboard, PageLabel::connections, PageLabel::resources, PageLabel::logs,
                                 PageLabel::plans, PageLabel::more, PageLabel::profile}));
        // QList equality counts the order too: the dashboard lists mobile first, the profile page
        // desktop first.
        EXPECT_EQ(items[0].modes, (QList{Mode::mobile, Mode::desktop}));
        EXPECT_EQ(items[3].modes, c.logs);
        EXPECT_EQ(items[4].modes, c.plans);
        EXPECT_EQ(items[5].modes, c.more);
        EXPECT_EQ(items[6].modes, (QList{Mode::desktop, Mode::mobile}));
    }
}

TEST(CommonBlur, SmoothsAnEdgeAtAQuarterOfTheSize)
{
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    for (int y = 0; y < 32; ++y) {
        // The right half turns white, which leaves a single sharp edge at x = 32.
        for (int x = 32; x < 64; ++x) {
            image.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    // The result stays at a quarter of each side, 16 by 8 here, so it has to be scaled back up
    // before pixels can be compared at the old coordinates.
    const QImage small = commonBlur(image);
    EXPECT_EQ(small.size(), image.size() / 4);
    const QImage blurred = small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A sharp edge would give 0 or 255 here, so a value well between the two shows that the blur
    // took place. Columns 2 and 61 lie about 30 pixels from the edge and must not be reached by
    // it.
    const int atEdge = qRed(blurred.pixel(32, 16));
    EXPECT_GT(atEdge, 40);
    EXPECT_LT(atEdge, 215);
    EXPECT_EQ(qRed(blurred.pixel(2, 16)), 0) << "far from the edge stays as it was";
    EXPECT_EQ(qRed(blurred.pixel(61, 16)), 255);
}

TEST_F(OverlaysTest, KeyboardFocusStaysInsideTheModalOnTop)
{
    class Form : public Route {
    protected:
        QWidget* createWidget(QWidget* host) override
        {
            auto* page = new QWidget(host);
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new QLineEdit(QStringLiteral("behind"), page));
            return page;
        }
    };
    start(root.push(new Form));
    // Qt gives the keyboard focus only within the active window, and this fixture does not
    // activate its own.
    QApplication::setActiveWindow(&window);
    auto* behind = root.currentRoute()->widget()->findChild<QLineEdit*>();
    ASSERT_NE(behind, nullptr);
    behind->setFocus();
    ASSERT_TRUE(behind->hasFocus());

    auto* dialog = new QDialog;
    auto* layout = new QVBoxLayout(dialog);
    auto* first = new QLineEdit(dialog);
    auto* last = new QLineEdit(dialog);
    layout->addWidget(first);
    layout->addWidget(last);
    start(root.push(new DialogRoute(dialog, true, false)));
    clock.advance(DialogRoute::kEnterMs);
    EXPECT_TRUE(first->hasFocus()) << "the dialog takes the focus";

    // Neither Tab past the last field nor a direct move reaches the page behind the barrier.
    last->setFocus(Qt::TabFocusReason);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(last, &tab);
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    // Asks for the focus directly, past any key handling. The check follows without waiting, so
    // the focus has to be back in the dialog by the time the call returns.
    behind->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));

    root.pop();
    clock.advance(DialogRoute::kExitMs);
    // The focus may return on a later turn of the event loop, so the test waits for it. It has to
    // land on the field that had it before the dialog opened.
    EXPECT_TRUE(waitUntil([&] { return behind->hasFocus(); })) << "the page gets its focus back";
}

} // namespace
} // namespace korvel::navigation
