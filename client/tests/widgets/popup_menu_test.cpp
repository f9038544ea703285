/*
 * Checks the popup menu from opening to the action that closes it, including sub-menus two levels
 * deep. A PopupBox opens a route on the fixture's navigator, and each opening builds a new
 * CommonPopupMenu from the items list. Clicking an entry either closes the popup and runs its
 * action, or slides a sub-menu in while the popup's height follows. Two time sources are moved by
 * hand: the navigator's clock for routes and the animation driver for slides, so a test can stop
 * midway.
 */
#include "widgets/popup_menu.h"

#include "navigation/navigator.h"
#include "navigation/popup.h"
#include "ui/manual_animation_driver.h"
#include "ui/motion.h"
#include "widgets/effects.h"

#include "dialog_fixture.h"

#include <QPushButton>
#include <QToolButton>

namespace korvel::widgets {
namespace {

class PopupMenuTest : public testing::DialogFixture {
protected:
    PopupMenuTest()
    {
        // The first builder hands out the function that opens the popup, which the test keeps in
        // opener. The second runs on each opening and reads items at that moment, so a test can
        // replace the list before calling open().
        box = new navigation::PopupBox(
            [this](QWidget* parent, navigation::PopupBox::Open open) {
                opener = std::move(open);
                return new QPushButton(QStringLiteral("more"), parent);
            },
            [this](QWidget* parent) { return new CommonPopupMenu(items, parent); }, root.currentRoute()->widget());
        box->setGeometry(900, 20, 48, 48);
        box->show();
    }

    // Opens the popup and lets it come in; the menu shown.
    CommonPopupMenu* open()
    {
        opener({});
        clock.advance(navigation::PopupRoute::kEnterMs);
        auto* route = qobject_cast<navigation::PopupRoute*>(root.currentRoute());
        // Null when no popup route is on top or its content is something else; the tests check for
        // that before using the menu.
        return route ? qobject_cast<CommonPopupMenu*>(route->content()) : nullptr;
    }

    // Slides run on the animation driver, routes on the navigator's clock.
    void slide(qint64 ms)
    {
        // Events left by the click are handled before time moves, and those caused by the slide's
        // step afterwards, so sizes read next are up to date.
        QCoreApplication::processEvents();
        driver.advance(ms);
        QCoreApplication::processEvents();
    }

    // Searches one level only and returns the first match. Entries of a sub-menu have to be looked
    // up through that level's subMenuItems().
    static PopupMenuEntry* entry(const PopupMenuItems* level, const QString& label)
    {
        for (PopupMenuEntry* e : level->entries()) {
            if (e->label() == label) {
                return e;
            }
        }
        return nullptr;
    }

    ui::ManualAnimationDriver driver;
    QStringList ran;
    // Covers each kind of entry: one with an action, one with neither action nor sub-entries, and
    // one that leads through "Share" to a third level. The copy action records whether the box is
    // still open at the moment it runs.
    QList<PopupMenuItemData> items{
        {QStringLiteral("Copy"),
         [this] { ran << QStringLiteral("copy:") + (box->isOpen() ? "open" : "closed"); },
         QStringLiteral("content_copy"),
         {}},
        {QStringLiteral("Nothing to redo"), {}, QStringLiteral("redo"), {}},
        {QStringLiteral("Export"),
         {},
         std::nullopt,
         {{QStringLiteral("As file"), [this] { ran << QStringLiteral("file"); }, {}, {}},
          {QStringLiteral("Share"),
           {},
           {},
           {{QStringLiteral("By link"), [this] { ran << QStringLiteral("link"); }, {}, {}},
            {QStringLiteral("By QR code with a long explanation of what it does"), [] {}, {}, {}},
            {QStringLiteral("Elsewhere"), [] {}, {}, {}}}}}},
    };
    navigation::PopupBox* box = nullptr;
    navigation::PopupBox::Open opener;
};

TEST_F(PopupMenuTest, AnEntryWithoutActionIsDimmedAndInert)
{
    CommonPopupMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    PopupMenuEntry* redo = entry(menu->items(), QStringLiteral("Nothing to redo"));
    ASSERT_NE(redo, nullptr);
    EXPECT_FALSE(redo->isTappable());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(entry(menu->items(), QStringLiteral("Copy"))->isEnabled());
    // A click on the disabled entry neither runs anything nor closes the popup.
    click(redo);
    EXPECT_TRUE(box->isOpen());
    EXPECT_TRUE(ran.isEmpty());
    for (PopupMenuEntry* e : menu->items()->entries()) {
        EXPECT_GE(e->width(), CommonPopupMenu::kMinItemWidth) << e->label().toStdString();
    }
}

// The menu takes its widest entry's width with the label on one line, as long as the window has the room.
TEST_F(PopupMenuTest, ALongLabelWidensTheMenuInsteadOfWrapping)
{
    // Must come before open(), since the menu takes its entries from this list when it is built.
    items = {{QStringLiteral("Copy"), [] {}, QStringLiteral("content_copy"), {}},
             {QStringLiteral("Redo (nothing to redo) and a few more words"), {}, QStringLiteral("redo"), {}}};
    CommonPopupMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    PopupMenuEntry* copy = entry(menu->items(), QStringLiteral("Copy"));
    PopupMenuEntry* redo = entry(menu->items(), items[1].label);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_GT(redo->width(), CommonPopupMenu::kMinItemWidth);
    EXPECT_EQ(copy->width(), redo->width());
    // A wrapped label would make its row taller than the short one, so equal heights show that it
    // stayed on a single line.
    EXPECT_EQ(redo->height(), copy->height()) << "the long label stays on one line";
}

// Entries with and without an icon share one row pitch, so a sub-menu of plain entries lines up with its parent.
TEST_F(PopupMenuTest, EntriesWithAndWithoutAnIconShareTheRowPitch)
{
    CommonPopupMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    const int pitch = entry(menu->items(), QStringLiteral("Copy"))->height();
    EXPECT_EQ(entry(menu->items(), QStringLiteral("Export"))->height(), pitch) << "no icon";
    click(entry(menu->items(), QStringLiteral("Export")));
    // Goes slightly past the slide's duration, so the sub-menu is at rest when it is measured.
    slide(AnimatedCrossSlide::kDurationMs + 16);
    ASSERT_NE(menu->items()->subMenuItems(), nullptr);
    EXPECT_EQ(entry(menu->items()->subMenuItems(), QStringLiteral("As file"))->height(), pitch);
}

// The card floats: a shade lies under it, reaching past its edges but kept inside the window, and takes no clicks.
TEST_F(PopupMenuTest, AShadeUnderThePopupFollowsItInsideTheWindow)
{
    CommonPopupMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    QWidget* overlay = menu->parentWidget();
    ASSERT_NE(overlay, nullptr);
    const auto shadeUnder = [&]() -> QWidget* {
        const QList<QWidget*> siblings = overlay->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* w : siblings) {
            // The shade is found by what it does: a visible sibling of the menu that lets the
            // mouse through and covers it. The card's top pixel row is left out, so a shade that
            // starts one pixel lower still counts.
            if (w != menu && w->isVisible() && w->testAttribute(Qt::WA_TransparentForMouseEvents)
                && w->geometry().contains(menu->geometry().adjusted(0, 1, 0, 0))) {
                return w;
            }
        }
        return nullptr;
    };
    QWidget* shade = shadeUnder();
    ASSERT_NE(shade, nullptr);
    // Qt stacks siblings in the order of the children list, with later ones on top, so a smaller
    // index means underneath.
    EXPECT_LT(overlay->children().indexOf(shade), overlay->children().indexOf(menu)) << "under the card";
    EXPECT_GT(shade->geometry().bottom(), menu->geometry().bottom()) << "it falls below the card";
    EXPECT_TRUE(overlay->rect().contains(shade->geometry()));

    click(entry(menu->items(), QStringLiteral("Export")));
    slide(AnimatedCrossSlide::kDurationMs + 16);
    // The search uses the menu's new geometry and must find the same widget, so the shade is
    // resized with the card and not replaced.
    ASSERT_EQ(shadeUnder(), shade) << "it follows the card's new size";
}

TEST_F(PopupMenuTest, AnEntryClosesThePopupBeforeItsActionRuns)
{
    CommonPopupMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    click(entry(menu->items(), QStringLiteral("Copy")));
    // "closed" shows that the box had already given up its popup when the action ran, so an action
    // may open something of its own.
    EXPECT_EQ(ran, QStringList{QStringLiteral("copy:closed")});
    EXPECT_FALSE(box->isOpen());
}

TEST_F(PopupMenuTest, ASubMenuCrossSlidesInAndBackWithThePopupFollowingItsHeight)
{
    CommonPopupMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    const int mainHeight = menu->height();
    PopupMenuItems* level = menu->items();

    click(entry(level, QStringLiteral("Export")));
    // The state changes with the click itself; the slide only catches up with it on screen.
    EXPECT_TRUE(menu->inSubMenu());
    EXPECT_TRUE(box->isOpen()) << "a sub-menu keeps the popup open";
    EXPECT_EQ(level->subMenuTitle(), QStringLiteral("Export"));
    ASSERT_NE(level->subMenuItems(), nullptr);

    // Midway both levels are drawn, the new one coming in from the right while the old one leaves to the left.
    slide(AnimatedCrossSlide::kDurationMs / 2);
    AnimatedCrossSlide* cross = level->slide();
    EXPECT_TRUE(cross->first()->isVisible());
    EXPECT_TRUE(cross->second()->isVisible());
    EXPECT_LT(cross->first()->x(), 0);
    EXPECT_GT(cross->second()->x(), 0);
    EXPECT_LT(cross->second()->x(), cross->width());
    const int subHeight = cross->second()->sizeHint().height();
    // Without a difference in height, the two checks below could not tell a moving popup from one
    // that stands still.
    EXPECT_NE(subHeight, mainHeight);
    EXPECT_GT(menu->height(), std::min(mainHeight, subHeight)) << "the height moves between the two";
    EXPECT_LT(menu->height(), std::max(mainHeight, subHeight));

    // Together with the half already run this makes one and a half durations, well past the end of
    // the slide.
    slide(AnimatedCrossSlide::kDurationMs);
    EXPECT_FALSE(cross->first()->isVisible());
    EXPECT_EQ(cross->second()->x(), 0);
    EXPECT_EQ(menu->height(), subHeight) << "the popup took the sub-menu's height";
    // The popup hangs by its right edge, measured from the box's left edge at 900, so a change of
    // height must not move it sideways.
    EXPECT_EQ(menu->geometry().right() + 1, 900 + navigation::PopupRoute::kRightShift) << "still at its target";
    const QLabel* title = level->subMenuTitleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Export"));

    // Back flips the state at once, and the main height returns only when the reverse slide has
    // ended.
    level->subMenuBackButton()->click();
    EXPECT_FALSE(menu->inSubMenu());
    slide(AnimatedCrossSlide::kDurationMs + 16);
    EXPECT_FALSE(cross->second()->isVisible());
    EXPECT_EQ(menu->height(), mainHeight);
    EXPECT_NE(level->subMenuItems(), nullptr) << "the sub-entries stay until another sub-menu replaces them";
    EXPECT_TRUE(box->isOpen());
}

TEST_F(PopupMenuTest, ADeeperSubMenuSlidesTheSameWayAndItsEntriesAct)
{
    CommonPopupMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    click(entry(menu->items(), QStringLiteral("Export")));
    slide(AnimatedCrossSlide::kDurationMs + 16);
    PopupMenuItems* sub = menu->items()->subMenuItems();
    ASSERT_NE(sub, nullptr);
    const int subHeight = menu->height();

    click(entry(sub, QStringLiteral("Share")));
    EXPECT_TRUE(sub->inSubMenu());
    slide(AnimatedCrossSlide::kDurationMs + 16);
    const int deepHeight = menu->height();
    // The inner slide happens inside the sub-menu's own level, so its new size has to pass through
    // the outer level before the popup can grow.
    EXPECT_GT(deepHeight, subHeight) << "the popup follows the inner level's size";
    EXPECT_EQ(deepHeight, menu->sizeHint().height());
    EXPECT_LE(menu->geometry().bottom() + 1, 700 - 16);

    PopupMenuItems* deep = sub->subMenuItems();
    ASSERT_NE(deep, nullptr);
    // An action two levels down closes the whole popup, not just its own level.
    click(entry(deep, QStringLiteral("By link")));
    EXPECT_EQ(ran, QStringList{QStringLiteral("link")});
    EXPECT_FALSE(box->isOpen());
    // Lets the closing popup finish leaving before the next one is opened.
    clock.advance(500);

    // The next opening starts on the main entries.
    CommonPopupMenu* again = open();
    ASSERT_NE(again, nullptr);
    // The reopened menu is a new object, so no sub-menu state is carried over from the last time.
    EXPECT_FALSE(again->inSubMenu());
    EXPECT_EQ(again->items()->subMenuItems(), nullptr);
}

} // namespace
} // namespace korvel::widgets
