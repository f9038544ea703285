/*
 * Checks how the common dialog sizes its content, how the check box leaves its value to its owner,
 * and how the options dialog opens, scrolls and answers. The options tests share one path: start
 * runs the task from showOptionsDialog, settle lets the route come in, openDialog fetches the
 * widget, and a click or handleBack ends it, after which the outcome carries done and value.
 */
#include "widgets/dialog.h"

#include "dialog_fixture.h"
#include "widgets/list_item.h"

#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

namespace korvel::widgets {
namespace {

using korvel::testing::start;
using korvel::testing::waitUntil;
using testing::DialogFixture;

TEST(CommonDialogBox, FollowsTheWindowSize)
{
    // The box is the view less 40 each way, held between 0 and 300x500: 320x480 gives 280x440,
    // 1000x800 meets the cap, and 30x20 would come to -10x-20 but ends at 0x0.
    const struct {
        QSize view;
        QSize box;
    } cases[] = {{{320, 480}, {280, 440}}, {{1000, 800}, {300, 500}}, {{30, 20}, {0, 0}}};
    for (const auto& c : cases) {
        EXPECT_EQ(CommonDialog::contentBox(c.view), c.box) << c.view.width() << "x" << c.view.height();
    }
}

TEST(CommonCheckBox, AsksForTheOtherValueAndShowsOnlyWhatItIsGiven)
{
    std::optional<bool> asked;
    CommonCheckBox box(false, [&](bool value) { asked = value; });
    EXPECT_TRUE(box.isEnabled());
    box.click();
    EXPECT_EQ(asked, true);
    EXPECT_FALSE(box.value()) << "the owner decides";
    box.setValue(true);
    EXPECT_TRUE(box.value());

    // With an empty callback nobody could take the new value, so the box is disabled.
    CommonCheckBox inert(true, {});
    EXPECT_FALSE(inert.isEnabled());
}

class OptionsDialogTest : public DialogFixture {};

TEST_F(OptionsDialogTest, ChoosingARowGivesItsValueAndDismissingGivesNone)
{
    const QList<int> options{10, 20, 30};
    const std::function<QString(const int&)> label = [](const int& v) { return QString::number(v) + "s"; };
    auto chosen = start(showOptionsDialog<int>(state, QStringLiteral("Interval"), options, 20, label));
    settle();
    auto* dialog = openDialog<OptionsDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->rows().size(), 3);
    EXPECT_TRUE(dialog->rows()[1]->radioControl()->isChecked());
    EXPECT_FALSE(dialog->rows()[0]->radioControl()->isChecked());
    click(dialog->rows()[2]);
    ASSERT_TRUE(waitUntil([&] { return chosen->done; }));
    EXPECT_EQ(chosen->value, std::optional<std::optional<int>>(30));
    settle();

    auto dismissed = start(showOptionsDialog<int>(state, QStringLiteral("Interval"), options, 20, label));
    settle();
    root.handleBack();
    ASSERT_TRUE(waitUntil([&] { return dismissed->done; }));
    // The outer optional says that a result arrived, the inner one is the choice: 30 above, none
    // here. An empty outer one would mean the task gave nothing.
    EXPECT_EQ(dismissed->value, std::optional<std::optional<int>>(std::optional<int>()));
}

TEST_F(OptionsDialogTest, OpensWithTheCurrentRowScrolledToTheTop)
{
    QStringList labels;
    for (int i = 0; i < 40; ++i) {
        labels << QStringLiteral("Option %1").arg(i);
    }
    // Far down; and further, where the list cannot scroll that far.
    for (const int current : {30, 36}) {
        SCOPED_TRACE(current);
        start(showOptionsDialog(state, QStringLiteral("Pick"), labels, current));
        settle();
        auto* dialog = openDialog<OptionsDialog>();
        ASSERT_NE(dialog, nullptr);
        QScrollBar* bar = dialog->scrollArea()->verticalScrollBar();
        ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }));
        const ListItem* row = dialog->rows()[current];
        const int rowTop = row->mapTo(dialog->content(), QPoint(0, 0)).y();
        // Row 36 of 40 may start below the last scroll position, so the bar's maximum limits the
        // target too.
        EXPECT_LE(bar->value(), std::min(rowTop, bar->maximum()));
        EXPECT_LE(rowTop + row->height(), bar->value() + dialog->scrollArea()->viewport()->height()) << "in view";
        QList<int> tops;
        for (const ListItem* each : dialog->rows()) {
            tops << each->mapTo(dialog->content(), QPoint(0, 0)).y();
        }
        EXPECT_TRUE(tops.contains(bar->value())) << "a row cut in half under the title, at " << bar->value();
        root.handleBack();
        settle();
    }

    start(showOptionsDialog(state, QStringLiteral("Pick"), labels, 99));
    settle();
    auto* dialog = openDialog<OptionsDialog>();
    ASSERT_NE(dialog, nullptr);
    // Extra turns of the event loop let a late scroll show itself before 0 is expected.
    korvel::testing::settle(20);
    EXPECT_EQ(dialog->scrollArea()->verticalScrollBar()->value(), 0) << "a value not in the list scrolls nowhere";
    for (const ListItem* row : dialog->rows()) {
        EXPECT_FALSE(row->radioControl()->isChecked());
    }
}

} // namespace
} // namespace korvel::widgets
