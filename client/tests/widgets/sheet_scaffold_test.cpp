/*
 * Checks which buttons a sheet's bar shows and how the sheet closes, first through the plain table
 * behind barFor() and then with real sheets opened on the fixture's navigator. The content builder
 * notes the sheet type that navigation chose, so a test can check that choice beside the buttons
 * that follow from it. Opening a sheet is an asynchronous call: a test starts it, settles so that
 * the sheet is shown, closes it, and waits until the call is done.
 */
#include "widgets/sheet_scaffold.h"

#include "dialog_fixture.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"

#include <QAbstractButton>
#include <QLabel>

namespace korvel::widgets {
namespace {

using korvel::testing::start;
using korvel::testing::waitUntil;
using navigation::SheetType;
using testing::DialogFixture;

TEST(AdaptiveSheetBar, CloseBackAndCentringFollowTheTypeAndActions)
{
    using Bar = AdaptiveSheetScaffold::Bar;
    const struct {
        const char* name;
        SheetType type;
        bool actions;
        // The flags read in the order close button, back arrow, centred title: a bottom sheet
        // without actions has close and a centred title but no back arrow.
        Bar bar;
    } cases[] = {
        {"bottom without actions", SheetType::bottomSheet, false, {true, false, true}},
        {"bottom with actions keeps close", SheetType::bottomSheet, true, {true, false, false}},
        {"side without actions", SheetType::sideSheet, false, {true, false, false}},
        {"side with actions", SheetType::sideSheet, true, {false, true, false}},
        {"page", SheetType::page, false, {false, true, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdaptiveSheetScaffold::barFor(c.type, c.actions), c.bar) << c.name;
    }
}

class SheetScaffoldTest : public DialogFixture {
protected:
    static navigation::SheetBuilder content(const char* title, QList<SheetType>* seen)
    {
        // Holds plain pointers to the title and the list, so both must outlive the builder; the
        // tests pass literals and a local list.
        return [title, seen](QWidget* parent, SheetType type) {
            *seen << type;
            return new AdaptiveSheetScaffold(type, new QLabel(QStringLiteral("body")), QString::fromLatin1(title), {},
                                             parent);
        };
    }
    // The scaffold of the sheet on top, the route's widget or inside the frame the navigator gives it.
    AdaptiveSheetScaffold* shownSheet() const
    {
        QWidget* shown = root.currentRoute()->widget();
        auto* scaffold = qobject_cast<AdaptiveSheetScaffold*>(shown);
        return scaffold ? scaffold : shown->findChild<AdaptiveSheetScaffold*>();
    }
    // Needs a sheet on top: shownSheet() gives null when no scaffold is found, and both helpers go
    // straight through it. A null result from them therefore means that the sheet lacks the
    // button.
    QAbstractButton* close() const { return shownSheet()->closeButton(); }
    QAbstractButton* back() const { return shownSheet()->backArrow(); }
};

TEST_F(SheetScaffoldTest, SideSheetClosesWithItsCloseButtonAndBackWithNothing)
{
    QList<SheetType> seen;
    auto closed = start(navigation::showSheet(&root, content("Options", &seen)));
    settle();
    EXPECT_EQ(seen, QList<SheetType>{SheetType::sideSheet});
    ASSERT_NE(close(), nullptr);
    EXPECT_EQ(back(), nullptr);
    close()->click();
    ASSERT_TRUE(waitUntil([&] { return closed->done; }));
    // The value is present but holds a default result, which differs from an optional with nothing
    // in it.
    EXPECT_EQ(closed->value, std::optional<navigation::RouteResult>(navigation::RouteResult()));
    settle();

    auto backed = start(navigation::showSheet(&root, content("Options", &seen)));
    settle();
    EXPECT_TRUE(root.handleBack());
    ASSERT_TRUE(waitUntil([&] { return backed->done; }));
    settle();
    // Only the base route is left, so both ways of closing took their sheet off the stack.
    EXPECT_EQ(root.routes().size(), 1u);
}

TEST_F(SheetScaffoldTest, MobileViewShowsAPageWithABackButtonOrABottomSheetWithClose)
{
    resizeWindow(400, 700);
    QList<SheetType> seen;
    auto page = start(navigation::showExtend(&root, content("Notices", &seen)));
    settle();
    EXPECT_EQ(seen.last(), SheetType::page);
    EXPECT_NE(back(), nullptr);
    EXPECT_EQ(close(), nullptr);
    back()->click();
    ASSERT_TRUE(waitUntil([&] { return page->done; }));
    // Lets the page go completely, so that shownSheet() finds the next sheet and not this one.
    settle();

    auto sheet = start(navigation::showSheet(&root, content("Stack", &seen)));
    settle();
    EXPECT_EQ(seen.last(), SheetType::bottomSheet);
    ASSERT_NE(close(), nullptr);
    EXPECT_EQ(back(), nullptr);
    close()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->done; }));
}

TEST_F(SheetScaffoldTest, ABottomSheetsTitleIsCentredOnTheBarNotBesideTheCloseButton)
{
    resizeWindow(400, 700);
    QList<SheetType> seen;
    auto sheet = start(navigation::showSheet(&root, content("Feature", &seen)));
    settle();
    AdaptiveSheetScaffold* scaffold = shownSheet();
    ASSERT_NE(scaffold, nullptr);
    QLabel* title = scaffold->titleLabel();
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // Centred text alone is not enough, since the label itself could sit off centre. On a bar 400
    // wide, a label that began after a 48 wide button would have its middle at 224 instead of 200.
    const int titleCentre = title->mapTo(scaffold->appBar(), title->rect().center()).x();
    EXPECT_NEAR(titleCentre, scaffold->appBar()->width() / 2, 1);
    close()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->done; }));
}

} // namespace
} // namespace korvel::widgets
