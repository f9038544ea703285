/*
 * Exercises list rows on the fixture's home page: the tests fill in properties, place a row,
 * activate it by mouse, key or direct call, and check what the callback heard or how the row is
 * painted and laid out. Switch and radio rows answer at once, so their results are checked right
 * after the click. Input, options and open rows put a route on the root instead; there the tests
 * settle before looking for it and wait for the callback after closing it.
 */
#include "widgets/list_item.h"

#include "dialog_fixture.h"
#include "navigation/barrier.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "ui/material_style.h"
#include "ui/switch.h"
#include "ui/theme.h"
#include "widgets/dialog.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>

namespace korvel::widgets {
namespace {

using korvel::testing::waitUntil;
using testing::DialogFixture;

class ListItemTest : public DialogFixture {
protected:
    // A row placed on the home page.
    ListItem* row(ListItemProps props)
    {
        // Tests leave the title out and still get a labelled row; the radio layout test measures
        // this very label.
        if (!props.title) {
            props.title = ListItem::titleText(QStringLiteral("Row"));
        }
        // The row goes on whichever route is current at the call, so a test that wants another row
        // first closes what the previous one opened and settles.
        auto* item = new ListItem(std::move(props), &state, root.currentRoute()->widget());
        // The fixed size lets click points be read off directly: y 28 is the vertical middle of
        // 56.
        item->setGeometry(0, 0, 400, 56);
        item->show();
        return item;
    }
};

TEST_F(ListItemTest, SwitchRowTogglesFromAnywhereAsTheSwitchDoes)
{
    QList<bool> heard;
    ListItemProps props;
    props.delegate = SwitchDelegate{false, [&](bool value) { heard << value; }};
    ListItem* item = row(std::move(props));
    click(item, QPoint(20, 28));
    EXPECT_EQ(heard, QList<bool>{true});
    // The row was never given new properties, so hearing false now shows that it kept the true
    // from the first click. One entry per click also shows that a click on the switch is not
    // counted a second time by the row around it.
    item->switchControl()->click();
    EXPECT_EQ(heard, (QList<bool>{true, false}));
}

TEST_F(ListItemTest, PlainRowReactsOnlyWithATapCallback)
{
    int taps = 0;
    ListItemProps inert;
    EXPECT_FALSE(row(std::move(inert))->isTappable());
    ListItemProps tappable;
    tappable.onTap = [&] { ++taps; };
    ListItem* item = row(std::move(tappable));
    click(item);
    // Return counts as a tap just as the mouse click does, which makes two.
    QTest::keyClick(item, Qt::Key_Return);
    EXPECT_EQ(taps, 2);
}

TEST_F(ListItemTest, KeyboardFocusDrawsTheFocusRingAndAClickDoesNot)
{
    ListItemProps props;
    props.onTap = [] {};
    ListItem* item = row(std::move(props));
    const QColor primary = ui::Theme::of(item).primary();
    // Samples one pixel, 1 in from the left edge at half height, and sums the channel differences
    // from the primary colour. Seven off in each channel gives 21 and still matches; eight gives
    // 24 and does not.
    const auto ringAtEdge = [&] {
        const QImage picture = item->grab().toImage();
        const QColor edge = picture.pixelColor(1, item->height() / 2);
        return std::abs(edge.red() - primary.red()) + std::abs(edge.green() - primary.green())
                   + std::abs(edge.blue() - primary.blue())
               < 24;
    };
    item->setFocus(Qt::MouseFocusReason);
    // Cleared explicitly so that the first check does not depend on a mark left on the window
    // earlier. The row has been given focus in both halves of the test; the reason and this mark
    // are what differ.
    item->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    EXPECT_FALSE(ringAtEdge());
    // What a Tab press leaves: the focus and the window's keyboard mark.
    item->setFocus(Qt::TabFocusReason);
    item->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    EXPECT_TRUE(ringAtEdge());
}

TEST_F(ListItemTest, RadioRowShowsTheGroupsChoiceAndTapsItsCallback)
{
    int taps = 0;
    ListItemProps props;
    props.delegate = RadioDelegate{true, [&] { ++taps; }};
    ListItem* item = row(std::move(props));
    ASSERT_NE(item->radioControl(), nullptr);
    EXPECT_EQ(item->leadingView(), item->radioControl());
    EXPECT_TRUE(item->radioControl()->isChecked());
    item->radioControl()->click();
    // The radio and the row around it lead to the same callback, hence two taps in total.
    click(item);
    EXPECT_EQ(taps, 2);
    // The checked state comes from the delegate, so tapping a chosen radio reports the tap and
    // does not uncheck it.
    EXPECT_TRUE(item->radioControl()->isChecked());
}

TEST_F(ListItemTest, RadioRowSetsItsTitleAfterACompactRadio)
{
    // Under the client's style, whose radio has the larger press target; the test binary's own style comes back.
    const QString before = QApplication::style()->name();
    // The application takes ownership of the new style and deletes the old one, which is why the
    // old style was remembered by name and not by pointer.
    QApplication::setStyle(new ui::MaterialStyle);
    const auto restore = qScopeGuard([&] { QApplication::setStyle(before); });
    // The radio takes 32 across: the ring's centre 16 in from the padding, the title a gap after that.
    const struct {
        const char* name;
        std::optional<QMargins> padding;
        std::optional<int> gap;
        int ringCentre, titleLeft;
    } cases[] = {
        {"settings row", std::nullopt, std::nullopt, 16 + 16, 16 + 32 + 16},
        {"options dialog row", QMargins(12, 0, 16, 0), 8, 12 + 16, 12 + 32 + 8},
    };
    // With nothing set, the row falls back to 16 of left padding and a gap of 16, giving 32 and
    // 64. The dialog's values give 28 and 52.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListItemProps props;
        props.contentPadding = c.padding;
        props.horizontalTitleGap = c.gap;
        props.delegate = RadioDelegate{false, [] {}};
        ListItem* item = row(std::move(props));
        // Runs the layout now, so the geometries below are final without a turn of the event loop.
        item->layout()->activate();
        const QRect radio = item->radioControl()->geometry();
        // Half the width is added by hand because QRect::center() rounds down for even sizes: a
        // radio from 16 to 47 would give 31 instead of 32.
        EXPECT_EQ(radio.left() + radio.width() / 2, c.ringCentre);
        EXPECT_EQ(item->findChild<QLabel*>()->geometry().left(), c.titleLeft);
    }
}

TEST_F(ListItemTest, InputRowHandsOnTheDialogsTextOrNone)
{
    QList<std::optional<QString>> heard;
    ListItemProps props;
    props.delegate = InputDelegate{.title = QStringLiteral("Port"),
                                   .value = QStringLiteral("7890"),
                                   .onChanged = [&](std::optional<QString> text) { heard << text; }};
    ListItem* item = row(std::move(props));
    item->tap();
    settle();
    auto* dialog = openDialog<InputDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Port"));
    EXPECT_EQ(dialog->textField()->text(), QStringLiteral("7890"));
    // Typing replaces the selection; without it the new digits would join the 7890 already there.
    dialog->textField()->lineEdit()->selectAll();
    QTest::keyClicks(dialog->textField()->lineEdit(), QStringLiteral("7891"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0], QStringLiteral("7891"));
    // Lets the closed dialog go before the same row opens it again.
    settle();

    item->tap();
    settle();
    root.handleBack();
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], std::nullopt) << "a dismissed dialog still reports, with nothing";
}

TEST_F(ListItemTest, OptionsRowHandsOnTheChosenValue)
{
    enum class Stack { system, gvisor, mixed };
    // The outer optional tells whether the callback ran, the inner one whether it carried a
    // choice. An empty value passed to the callback would still fill the outer one.
    std::optional<std::optional<Stack>> heard;
    ListItemProps props;
    props.delegate = optionsDelegate<Stack>(
        QStringLiteral("Stack"), {Stack::system, Stack::gvisor, Stack::mixed}, Stack::gvisor,
        [](const Stack& s) { return QString::number(static_cast<int>(s)); },
        [&](std::optional<Stack> value) { heard = value; });
    ListItem* item = row(std::move(props));
    item->tap();
    settle();
    auto* dialog = openDialog<OptionsDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->current(), 1);
    // Index 2 is mixed, while the dialog opened on index 1, gvisor. The tap alone completes the
    // choice; no submit button is involved.
    dialog->rows()[2]->tap();
    ASSERT_TRUE(waitUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, Stack::mixed);
}

TEST_F(ListItemTest, OpenRowShowsASideSheetOfItsWidthInWideWindowsAndAPageInNarrowOnes)
{
    std::vector<navigation::RouteResult> results;
    // Builds fresh properties for each row, since row() consumes them. The three rounds append to
    // the same results, so the expected size grows by one each time.
    const auto props = [&](bool blur) {
        ListItemProps p;
        p.delegate = OpenDelegate{[](QWidget* parent) { return new QLabel(QStringLiteral("page"), parent); }, 400, blur,
                                  [&](const navigation::RouteResult& result) { results.push_back(result); }};
        return p;
    };
    ListItem* item = row(props(true));
    item->tap();
    settle();
    auto* sheet = qobject_cast<navigation::SideSheetRoute*>(root.currentRoute());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content()->width(), 400);
    EXPECT_TRUE(sheet->barrier()->hasBackdrop());
    // A point in the barrier's corner, clear of the sheet, so the click dismisses it.
    click(sheet->barrier(), QPoint(3, 3));
    ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results[0], navigation::RouteResult()) << "a dismissed sheet reports nothing";
    settle();

    row(props(false))->tap();
    settle();
    sheet = qobject_cast<navigation::SideSheetRoute*>(root.currentRoute());
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->barrier()->hasBackdrop());
    // Popping without a value also reaches the callback, as the second entry.
    root.pop();
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    settle();

    resizeWindow(500, 700);
    row(props(true))->tap();
    settle();
    // In a narrow window the page grows out of the row as a full route of its own, not a sheet.
    ASSERT_NE(root.currentRoute(), nullptr);
    EXPECT_EQ(qobject_cast<navigation::SideSheetRoute*>(root.currentRoute()), nullptr);
    EXPECT_TRUE(root.currentRoute()->opaque());
    // A value handed to pop travels through the page to the same callback that the sheets used.
    root.pop(QVariant(5));
    ASSERT_TRUE(waitUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results[2], navigation::RouteResult(QVariant(5)));
}

} // namespace
} // namespace korvel::widgets
