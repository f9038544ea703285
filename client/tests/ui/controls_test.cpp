/*
 * Drives real widgets under the Material style with simulated mouse and keyboard input, then
 * checks their state, their geometry or the pixels they paint. The fixture supplies a window with
 * a vertical layout and a manual animation driver, so animations move when a test advances the
 * time and not by the clock. A test usually adds its controls, calls showActive() so that they are
 * laid out and can take focus, and then acts. Theme and style belong to the whole application: a
 * test that changes the theme has to put it back for those that follow.
 */
#include "ui/animation.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/dropdown_field.h"
#include "ui/manual_animation_driver.h"
#include "ui/material_style.h"
#include "ui/paint.h"
#include "ui/progress.h"
#include "ui/switch.h"
#include "ui/text_field.h"

#include "support/contrast.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QSignalSpy>
#include <QSlider>
#include <QSpacerItem>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvel::ui {
namespace {

// Controls in a shown, active window under the Material style, with animation time in the test's hands.
class ControlsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The default theme and the style are
    // process-wide, so the tests share them instead of setting them up again.
    static void SetUpTestSuite()
    {
        Theme::app().apply({});
        MaterialStyle::install();
    }

    void SetUp() override
    {
        // A layout built with a widget as its parent installs itself there and is owned by it, so
        // the pointer need not be kept.
        new QVBoxLayout(&window);
        window.resize(400, 300);
    }

    template <class W>
    W* add(W* widget)
    {
        // Adding to the layout makes the window the widget's parent, and the window deletes it.
        // Tests therefore pass in plain new objects and do not delete them.
        window.layout()->addWidget(widget);
        return widget;
    }

    // Focus and key handling depend on an active window, and activation arrives through the event
    // loop, so this waits for it. The function has to return void because ASSERT_TRUE leaves by a
    // plain return.
    void showActive()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Members are destroyed in reverse order, so the window and its animated widgets go while the
    // driver still exists. Keep the driver declared first.
    ManualAnimationDriver driver;
    QWidget window;
};

TEST_F(ControlsTest, SwitchTogglesByMouseAndKeyboardAndSlidesItsHandle)
{
    auto* sw = add(new Switch);
    showActive();
    QSignalSpy toggled(sw, &QAbstractButton::toggled);

    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_TRUE(sw->isChecked());
    // The state flips at once, but the handle stays where it was until time is advanced.
    EXPECT_EQ(sw->handlePosition(), 0.0);
    driver.advance(100);
    // Halfway through, the handle must be strictly between the ends; a jump to the final place
    // would fail here.
    EXPECT_GT(sw->handlePosition(), 0.0);
    EXPECT_LT(sw->handlePosition(), 1.0);
    driver.advance(100);
    EXPECT_EQ(sw->handlePosition(), 1.0);

    sw->setFocus();
    QTest::keyClick(sw, Qt::Key_Space);
    EXPECT_FALSE(sw->isChecked());
    driver.advance(200);
    EXPECT_EQ(sw->handlePosition(), 0.0);
    // One signal from the click and one from the space key; the handle's travel adds none.
    EXPECT_EQ(toggled.count(), 2);

    sw->setEnabled(false);
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_FALSE(sw->isChecked());
}

TEST_F(ControlsTest, SwitchSetBeforeItShowsStartsInPlace)
{
    Switch sw;
    // The switch is not shown yet, so there is nothing to animate: the position must be 1.0
    // without advancing the driver.
    sw.setChecked(true);
    EXPECT_EQ(sw.handlePosition(), 1.0);
}

TEST_F(ControlsTest, TextFieldLabelFloatsWithFocusOrText)
{
    auto* field = add(new TextField(QStringLiteral("E-mail")));
    // Gives the focus somewhere else to go, so the field can be looked at without it.
    auto* other = add(new QLineEdit);
    showActive();
    other->setFocus();
    EXPECT_FALSE(field->isLabelFloating());
    EXPECT_EQ(field->labelPosition(), 0.0);

    field->setFocus();
    // isLabelFloating() tells where the label is heading and changes with the focus, while
    // labelPosition() gets there after the animation, 150 ms later.
    EXPECT_TRUE(field->isLabelFloating());
    driver.advance(150);
    EXPECT_EQ(field->labelPosition(), 1.0);

    other->setFocus();
    EXPECT_FALSE(field->isLabelFloating());
    driver.advance(150);
    EXPECT_EQ(field->labelPosition(), 0.0);

    // Focus passing through before the label has moved leaves it down.
    field->setFocus();
    other->setFocus();
    driver.advance(150);
    EXPECT_EQ(field->labelPosition(), 0.0);

    // Text keeps it up without focus.
    field->setText(QStringLiteral("a@b.c"));
    EXPECT_TRUE(field->isLabelFloating());
    driver.advance(150);
    EXPECT_EQ(field->labelPosition(), 1.0);
}

TEST_F(ControlsTest, ScrollBarsHaveNoArrowsAndAThumbAsLongAsThePage)
{
    // Asks the style for the geometry directly, with an option filled in by hand, so no scroll bar
    // widget and no window size take part.
    QStyle* style = QApplication::style();
    QStyleOptionSlider bar;
    bar.orientation = Qt::Vertical;
    bar.rect = QRect(0, 0, style->pixelMetric(QStyle::PM_ScrollBarExtent), 400);
    bar.minimum = 0;
    bar.maximum = 300;
    bar.pageStep = 100;
    // Captures the option by reference: later changes to sliderPosition and maximum take effect at
    // the next call.
    const auto rect = [&](QStyle::SubControl sc) { return style->subControlRect(QStyle::CC_ScrollBar, &bar, sc); };
    EXPECT_LE(bar.rect.width(), 12);
    EXPECT_TRUE(rect(QStyle::SC_ScrollBarAddLine).isEmpty());
    EXPECT_TRUE(rect(QStyle::SC_ScrollBarSubLine).isEmpty());
    // A range of 300 plus a page of 100 makes 400 of content on a 400 long bar, so the thumb is
    // 400 * 100 / 400 = 100 long. That leaves 300 of travel for 300 steps, and the thumb's top
    // equals the position.
    const struct {
        const char* name;
        int position;
        int top;
    } cases[] = {{"start", 0, 0}, {"middle", 150, 150}, {"end", 300, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar.sliderPosition = c.position;
        // A quarter of the content is on screen: a quarter of the bar.
        EXPECT_EQ(rect(QStyle::SC_ScrollBarSlider), QRect(0, c.top, bar.rect.width(), 100));
        EXPECT_EQ(rect(QStyle::SC_ScrollBarSubPage).height(), c.top);
        EXPECT_EQ(rect(QStyle::SC_ScrollBarAddPage).height(), 300 - c.top);
    }
    // Long content still leaves a thumb that can be grabbed.
    bar.maximum = 1'000'000;
    // In proportion the thumb would be 400 * 100 / 1,000,100, far below one pixel, so the style's
    // minimum length takes over.
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSlider).height(), style->pixelMetric(QStyle::PM_ScrollBarSliderMin));
}

TEST_F(ControlsTest, TextFieldHintShowsOnlyWhileTheLabelIsUp)
{
    auto* field = add(new TextField(QStringLiteral("Server")));
    field->lineEdit()->setPlaceholderText(QStringLiteral("e.g. 1.2.3.4"));
    auto* bare = add(new TextField);
    bare->lineEdit()->setPlaceholderText(QStringLiteral("Search"));
    auto* other = add(new QLineEdit);
    showActive();
    // The hint is hidden through the alpha of the placeholder colour, not by removing its text.
    // repaint() paints at once, so the palette read after it already holds what painting sets.
    const auto hintAlpha = [](TextField* f) {
        f->repaint();
        return f->lineEdit()->palette().color(QPalette::PlaceholderText).alpha();
    };
    other->setFocus();
    EXPECT_EQ(hintAlpha(field), 0);
    // Without a label nothing covers the hint.
    EXPECT_GT(hintAlpha(bare), 0);
    field->setFocus();
    EXPECT_GT(hintAlpha(field), 0);
    other->setFocus();
    EXPECT_EQ(hintAlpha(field), 0);
}

TEST_F(ControlsTest, TextFieldSupportingLineShowsErrorOverHelperAndCountsCharacters)
{
    auto* field = add(new TextField(QStringLiteral("Name")));
    showActive();
    // Height without a supporting line, kept to show that the helper text makes the field ask for
    // more room.
    const int bare = field->sizeHint().height();

    field->setHelperText(QStringLiteral("As on the card"));
    EXPECT_EQ(field->supportingText(), QStringLiteral("As on the card"));
    EXPECT_GT(field->sizeHint().height(), bare);
    EXPECT_EQ(field->counterText(), QString());

    field->setErrorText(QStringLiteral("Required"));
    EXPECT_TRUE(field->hasError());
    EXPECT_EQ(field->supportingText(), QStringLiteral("Required"));
    // Clearing the error brings the helper text back, so setting an error must not overwrite it.
    field->setErrorText({});
    EXPECT_EQ(field->supportingText(), QStringLiteral("As on the card"));

    field->setMaxLength(5);
    field->setFocus();
    // Eight characters are typed against a limit of five: the last three are dropped, and the
    // counter follows what was kept. Before a limit was set the counter was empty.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("abcdefgh"));
    EXPECT_EQ(field->text(), QStringLiteral("abcde"));
    EXPECT_EQ(field->counterText(), QStringLiteral("5/5"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(field->counterText(), QStringLiteral("4/5"));
}

// The unit sits inside the box after the input, which gives it room and keeps its own text.
TEST_F(ControlsTest, TextFieldSuffixTakesRoomInsideTheBox)
{
    auto* field = add(new TextField(QStringLiteral("Interval")));
    showActive();
    field->setText(QStringLiteral("30"));
    // Taken after the window is shown, when the layout has given the input its real width. The
    // widths below are read straight after setSuffixText(), without running the event loop, so the
    // field has to make room within that call.
    const int full = field->lineEdit()->width();
    field->setSuffixText(QStringLiteral("s"));
    EXPECT_EQ(field->suffixText(), QStringLiteral("s"));
    EXPECT_LT(field->lineEdit()->width(), full);
    EXPECT_GT(field->lineEdit()->width(), full / 2);
    // The unit is drawn beside the input and must not leak into the value that callers read.
    EXPECT_EQ(field->text(), QStringLiteral("30"));
    field->setSuffixText({});
    EXPECT_EQ(field->lineEdit()->width(), full);
}

// QLineEdit's own default would cut a paste at 32767 characters without a word; a limit once set and lifted again
// leaves none either.
TEST_F(ControlsTest, TextFieldWithoutALimitTakesALongPasteWhole)
{
    auto* field = add(new TextField(QStringLiteral("Reply")));
    showActive();
    // 102,400 characters, well over QLineEdit's default of 32,767.
    const QString pasted(100 * 1024, QLatin1Char('x'));
    // -1 stands for a field whose limit was not touched. 5 sets a limit and lifts it with 0, which
    // must give back the full length and not QLineEdit's default.
    for (const int limit : {-1, 5}) {
        SCOPED_TRACE(limit);
        if (limit >= 0) {
            field->setMaxLength(limit);
            field->setMaxLength(0);
        }
        field->setText(QString());
        // insert() goes through the line edit's own length check, as typed or pasted text does.
        field->lineEdit()->insert(pasted);
        EXPECT_EQ(field->text().size(), pasted.size());
        EXPECT_EQ(field->counterText(), QString());
    }
}

TEST_F(ControlsTest, TextFieldWrapsALongErrorAndGrowsToHoldIt)
{
    auto* field = add(new TextField(QStringLiteral("Port")));
    // The expanding spacer soaks up the spare height, so the field is as tall as it asks to be.
    // Without it the layout could stretch the field and the heights below would say nothing.
    window.layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    window.resize(240, 300);
    field->setErrorText(QStringLiteral("Required"));
    showActive();
    const int oneLine = field->height();

    // Cut to one line, the error would lose the range it asks for.
    field->setErrorText(QStringLiteral("Enter a port between 1024 and 65535 that no other program uses"));
    // A changed size hint reaches the layout through a posted event, so the field's real height is
    // read after that has run.
    QApplication::processEvents();
    // The same text needs more lines at 240 than at 1200, which shows that the height depends on
    // the width.
    EXPECT_GT(field->heightForWidth(240), field->heightForWidth(1200));
    EXPECT_GE(field->height(), field->heightForWidth(field->width()));
    EXPECT_GT(field->height(), oneLine);

    field->setErrorText({});
    QApplication::processEvents();
    // Lower than with a one-line error, because with no error and no helper the supporting line
    // goes away entirely.
    EXPECT_LT(field->height(), oneLine);
}

TEST_F(ControlsTest, ChipsSelectRemoveOrAct)
{
    auto* filter = add(new Chip(ChipKind::filter, QStringLiteral("Direct")));
    auto* input = add(new Chip(ChipKind::input, QStringLiteral("example.com")));
    auto* assist = add(new Chip(ChipKind::assist, QStringLiteral("Copy")));
    showActive();

    const int plainWidth = filter->sizeHint().width();
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_TRUE(filter->isSelected());
    EXPECT_GT(filter->sizeHint().width(), plainWidth); // the check mark takes room

    QSignalSpy removed(input, &Chip::removeRequested);
    QSignalSpy inputClicked(input, &QAbstractButton::clicked);
    // A press on the remove mark is a request to remove and must not count as a click on the chip
    // as well.
    QTest::mouseClick(input, Qt::LeftButton, {}, input->removeRect().center());
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inputClicked.count(), 0);
    // Near the left end, away from the remove mark, the same chip acts as an ordinary button. It
    // is still there after the first request: the chip asks to be removed and leaves the doing to
    // its owner.
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(12, input->height() / 2));
    EXPECT_EQ(inputClicked.count(), 1);
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Delete);
    EXPECT_EQ(removed.count(), 2);

    QSignalSpy assistClicked(assist, &QAbstractButton::clicked);
    QTest::mouseClick(assist, Qt::LeftButton);
    EXPECT_EQ(assistClicked.count(), 1);
    EXPECT_FALSE(assist->isSelected());
}

TEST_F(ControlsTest, IndeterminateProgressMovesOnlyWhileShownAndInAnActiveScope)
{
    auto* bar = add(new LinearProgress);
    auto* ring = add(new CircularProgress);
    auto* scope = new AnimationScope(&window);
    showActive();

    bar->setValue(0.4);
    // A set value fills from the start, so the segment runs from 0 to the value and nothing needs
    // to move.
    EXPECT_EQ(bar->segment(), std::make_pair(0.0, 0.4));
    EXPECT_FALSE(bar->isAnimating());

    // No value means indeterminate. The ring was given none and so is in that state from the
    // beginning.
    bar->setValue(std::nullopt);
    EXPECT_TRUE(bar->isAnimating());
    EXPECT_TRUE(ring->isAnimating());
    driver.advance(900);
    const auto [tail, head] = bar->segment();
    EXPECT_LT(tail, head);
    EXPECT_GT(head, 0.5);

    scope->setActive(false);
    // The phase must hold still while the scope is inactive, even though the driver's time moves
    // on by 500 ms.
    const double held = ring->phase();
    driver.advance(500);
    EXPECT_EQ(ring->phase(), held);
    EXPECT_FALSE(ring->isAnimating());
    // Switched on again, so that hiding the ring and setting the bar's value are what stop them
    // below.
    scope->setActive(true);

    ring->hide();
    EXPECT_FALSE(ring->isAnimating());
    // Values above 1 are held at 1, and having a value again ends the indeterminate movement.
    bar->setValue(1.5);
    EXPECT_EQ(bar->value(), 1.0);
    EXPECT_FALSE(bar->isAnimating());
}

TEST_F(ControlsTest, SliderJumpsToTheClickedPlaceAndRadioSelectsOnClick)
{
    auto* slider = add(new QSlider(Qt::Horizontal));
    slider->setRange(0, 100);
    auto* first = add(new QRadioButton(QStringLiteral("Rule")));
    auto* second = add(new QRadioButton(QStringLiteral("Global")));
    first->setChecked(true);
    showActive();

    // The handle travels between half a handle from each end.
    const int travel = slider->width() - 20;
    // With a slider 380 wide the travel is 360, so the click lands at 10 + 270 = 280, three
    // quarters of the way. Whole pixels do not fall exactly on whole values, hence the tolerance
    // of 1.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(10 + travel * 3 / 4, slider->height() / 2));
    EXPECT_NEAR(slider->value(), 75, 1);
    EXPECT_EQ(slider->sizeHint().height(), 40);

    // The two radio buttons share a parent and exclude each other, so choosing one must clear the
    // other without a button group.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(20, second->height() / 2));
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(first->isChecked());
    const QPoint ring(20 - 9, second->height() / 2); // on the 20 wide ring, left of the dot
    EXPECT_EQ(second->grab().toImage().pixelColor(ring), Theme::app().primary());
}

TEST_F(ControlsTest, StylePaintsTheMaterialLook)
{
    auto* filled = add(new Button(ButtonKind::filled, QStringLiteral("Connect")));
    auto* disabled = add(new Button(ButtonKind::filled, QStringLiteral("Connect")));
    disabled->setEnabled(false);
    auto* fab = add(new Button(ButtonKind::fab, QIcon(), QString()));
    auto* check = add(new QCheckBox(QStringLiteral("Remember")));
    check->setChecked(true);
    showActive();
    const Theme& t = Theme::app();

    EXPECT_EQ(filled->sizeHint().height(), 40);
    EXPECT_EQ(fab->sizeHint(), QSize(56, 56));
    EXPECT_EQ(buttonKindOf(filled), ButtonKind::filled);
    // A plain QPushButton carries no kind of its own; the flat flag is enough for the style to
    // treat it as a text button.
    QPushButton flat(QStringLiteral("Cancel"));
    flat.setFlat(true);
    EXPECT_EQ(buttonKindOf(&flat), ButtonKind::text);

    // Inside the pill's rounded end, clear of the label.
    const QPoint edge(6, filled->height() / 2);
    EXPECT_EQ(filled->grab().toImage().pixelColor(edge), t.primary());
    // The disabled container is on-surface at 12 % over the window's surface.
    const QColor painted = disabled->grab().toImage().pixelColor(edge);
    // Works out what a 12 % layer leaves on the surface. With a surface channel of 250 and an
    // on-surface channel of 30 it gives 250 - 220 * 0.12 = 223.6; the tolerance of 2 covers
    // rounding in the painter.
    auto blend = [](int under, int over) { return under + (over - under) * 0.12; };
    EXPECT_NEAR(painted.red(), blend(t.surface().red(), t.onSurface().red()), 2);
    EXPECT_NEAR(painted.green(), blend(t.surface().green(), t.onSurface().green()), 2);
    EXPECT_NEAR(painted.blue(), blend(t.surface().blue(), t.onSurface().blue()), 2);

    // The round check box: a primary disc centred in its 40 x 40 indicator.
    const QPoint disc(20 - 5, check->height() / 2 - 5);
    // Five left and five up is about 7 pixels from the centre: inside the disc, and off the middle
    // where the mark is drawn.
    EXPECT_EQ(check->grab().toImage().pixelColor(disc), t.primary());
}

TEST_F(ControlsTest, AnEmptyRoundCheckBoxKeepsAMarkARadioButtonDoesNot)
{
    auto* check = add(new QCheckBox);
    auto* radio = add(new QRadioButton);
    showActive();
    // Ink inside the ring, clear of the ring itself: the check box's faint mark, nothing in an empty radio.
    const auto inkInside = [](QWidget* control) {
        const QImage picture = control->grab().toImage();
        const QPoint centre(20, control->height() / 2);
        // Background sample from the corner, outside the 20 wide ring around the centre.
        const QColor surface = picture.pixelColor(2, 2);
        int ink = 0;
        // Looks at a 9 x 9 square in the middle. A pixel counts as ink when its three channel
        // differences add up to more than 24, so 8 in each channel is still background and 9 in
        // each is ink.
        for (int y = centre.y() - 4; y <= centre.y() + 4; ++y) {
            for (int x = centre.x() - 4; x <= centre.x() + 4; ++x) {
                const QColor c = picture.pixelColor(x, y);
                ink += std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green())
                                   + std::abs(c.blue() - surface.blue())
                               > 24
                           ? 1
                           : 0;
            }
        }
        return ink;
    };
    // A few pixels are enough, as the mark is meant to be faint; the radio button has to show none
    // at all.
    EXPECT_GT(inkInside(check), 3);
    EXPECT_EQ(inkInside(radio), 0);
}

TEST_F(ControlsTest, TextFieldTypesInTheInputColourWhereItsSurroundingsMuteTheirText)
{
    // A dialog's body sets its text to on-surface-variant; what the user types still reads as on-surface.
    auto* body = add(new QWidget);
    // Children inherit the palette of their parent, so the muted text colour would reach the line
    // edit unless the field sets its own.
    QPalette muted = body->palette();
    muted.setColor(QPalette::Text, Theme::app().onSurfaceVariant());
    body->setPalette(muted);
    auto* field = new TextField(QStringLiteral("Interval"), body);
    field->setText(QStringLiteral("30"));
    showActive();
    // Forces a paint before the palette is read, as the colour may be set while painting.
    field->repaint();
    EXPECT_EQ(field->lineEdit()->palette().color(QPalette::Text), Theme::app().onSurface());
}

TEST_F(ControlsTest, KeyboardFocusRingsAButtonInAColourThatStandsOutFromItsContainer)
{
    auto* filled = add(new Button(ButtonKind::filled, QStringLiteral("Connect")));
    auto* text = add(new Button(ButtonKind::text, QStringLiteral("Cancel")));
    showActive();
    const Theme& t = Theme::app();
    // Paints the widget into a picture and reads one pixel, which does not depend on what the
    // screen shows.
    const auto at = [](QWidget* w, const QPoint& point) { return w->grab().toImage().pixelColor(point); };
    // On the middle of the top edge: the ring's place (inside the filled pill by its width).
    const QPoint filledRing(filled->width() / 2, 3);
    const QPoint textRing(text->width() / 2, 1);
    filled->setFocus(Qt::MouseFocusReason);
    // The ring depends on the window's keyboard mark, not on focus alone. It is set and cleared by
    // hand because no real Tab key is pressed here.
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    EXPECT_EQ(at(filled, filledRing), t.primary());
    // What a Tab press leaves: the focus and the window's keyboard mark.
    filled->setFocus(Qt::TabFocusReason);
    window.setAttribute(Qt::WA_KeyboardFocusChange);
    // A primary ring would vanish on a primary container, so the filled button's ring takes the
    // content colour. The text button has no container and can use primary.
    EXPECT_EQ(at(filled, filledRing), t.onPrimary());
    text->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(at(text, textRing), t.primary());
}

TEST_F(ControlsTest, ControlsRepaintInANewThemeAndInTheirSubtreesOverride)
{
    auto* button = add(new Button(ButtonKind::filled, QStringLiteral("Connect")));
    auto* panel = add(new QWidget);
    auto* inPanel = new Button(ButtonKind::filled, QStringLiteral("Buy"), panel);
    // The panel has no layout, so the button inside it has to be given its size by hand.
    inPanel->resize(inPanel->sizeHint());
    showActive();
    const QPoint edge(6, button->height() / 2);

    Theme::app().apply({.seed = 0xFF2E7D32, .dark = true});
    // The override holds for the panel and what is inside it. The button outside keeps following
    // the application theme, although both are painted by the same style.
    const Theme& local = Theme::overrideFor(panel, 0xFFC62828);
    EXPECT_EQ(button->grab().toImage().pixelColor(edge), Theme::app().primary());
    EXPECT_EQ(inPanel->grab().toImage().pixelColor(edge), local.primary());
    // Guards the two checks above: were both primaries equal, they would pass without the override
    // having any effect.
    EXPECT_NE(local.primary(), Theme::app().primary());
    // The application theme outlives this test, and later ones expect the default.
    Theme::app().apply({});
}

// A tooltip is a window of its own: the style cuts its corners round instead of painting them over a backdrop.
TEST_F(ControlsTest, TooltipCornersAreCutRound)
{
    QWidget tip;
    QStyleOption option;
    option.initFrom(&tip);
    // Replaces the rectangle taken from the unshown widget, so the points below refer to a known
    // size of 120 x 24.
    option.rect = QRect(0, 0, 120, 24);
    QStyleHintReturnMask mask;
    // The style answers with true when it has filled in the mask. The region holds the pixels that
    // stay visible.
    ASSERT_TRUE(QApplication::style()->styleHint(QStyle::SH_ToolTip_Mask, &option, &tip, &mask));
    EXPECT_FALSE(mask.region.contains(QPoint(0, 0)));
    // The last pixel of the opposite corner, since coordinates run from 0 to 119 and from 0 to 23.
    EXPECT_FALSE(mask.region.contains(QPoint(119, 23)));
    EXPECT_TRUE(mask.region.contains(QPoint(8, 1))) << "only the corners";
    EXPECT_TRUE(mask.region.contains(QPoint(60, 12)));
    EXPECT_TRUE(mask.region.contains(QPoint(1, 12)));
}

TEST(ElideToFit, KeepsATextThatFitsExactlyEvenWithLetterSpacing)
{
    QFont font = Theme::app().font(TextRole::labelLarge);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("Help");
    // The width comes back in whole pixels, while four letters with 0.1 of spacing add 0.4. A
    // comparison that rounds differently could shorten a label that has exactly the room it asked
    // for.
    const int exact = metrics.horizontalAdvance(text);
    EXPECT_EQ(elideToFit(metrics, text, exact), text);
    EXPECT_NE(elideToFit(metrics, text, exact - 4), text);
    EXPECT_TRUE(elideToFit(metrics, text, exact - 4).endsWith(QChar(0x2026)));
}

TEST_F(ControlsTest, DropdownFieldChoosesFromItsListByMouseAndKeyboard)
{
    auto* field = add(new DropdownField(QStringLiteral("Protocol")));
    field->addItem(QStringLiteral("SOCKS5"), QStringLiteral("socks5"));
    field->addItem(QStringLiteral("HTTP"), QStringLiteral("http"));
    showActive();
    QSignalSpy changed(field, &DropdownField::currentIndexChanged);
    // The first entry added becomes the current one, before anything is chosen.
    EXPECT_EQ(field->currentData(), QVariant(QStringLiteral("socks5")));
    EXPECT_EQ(field->findData(QStringLiteral("http")), 1);

    // A click opens the list under the box; a click on an entry chooses it and closes the list.
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->isPopupVisible());
    QWidget* list = field->popup();
    EXPECT_EQ(list->width(), field->width());
    // Global coordinates are used because the list and the field need not share a window. The list
    // must start at least 56 below the field's top, clear of the box.
    EXPECT_GE(list->mapToGlobal(QPoint(0, 0)).y(), field->mapToGlobal(QPoint(0, 0)).y() + 56);
    // The middle of the second entry: the padding above the entries, one whole row, then half a
    // row.
    const int secondRow = DropdownField::kMenuPadding + DropdownField::kItemHeight + DropdownField::kItemHeight / 2;
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, secondRow));
    EXPECT_FALSE(field->isPopupVisible());
    EXPECT_EQ(field->currentText(), QStringLiteral("HTTP"));
    EXPECT_EQ(changed.count(), 1);

    // Escape leaves the choice alone; Up and Down choose without opening, and stop at the ends.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    ASSERT_TRUE(field->isPopupVisible());
    // Moves the highlight in the open list without choosing. Escape then drops it, and the index
    // stays at 1.
    QTest::keyClick(field->popup(), Qt::Key_Up);
    QTest::keyClick(field->popup(), Qt::Key_Escape);
    EXPECT_FALSE(field->isPopupVisible());
    EXPECT_EQ(field->currentIndex(), 1);
    // Already on the last entry, so this changes nothing and emits no signal.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->currentIndex(), 1);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->currentIndex(), 0);
    // One change came from the click on HTTP and one from the Up key; opening, Escape and the
    // stopped Down added none.
    EXPECT_EQ(changed.count(), 2);

    // Up then Enter in the open list chooses; a disabled field does not open.
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(field->isPopupVisible());
    // The list opens with the current entry, 0, highlighted; Down moves the highlight to 1 and
    // Return takes it.
    QTest::keyClick(field->popup(), Qt::Key_Down);
    QTest::keyClick(field->popup(), Qt::Key_Return);
    EXPECT_EQ(field->currentIndex(), 1);
    field->setEnabled(false);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_FALSE(field->isPopupVisible());
}

TEST_F(ControlsTest, DropdownFieldsChosenRowReadsWhenPointedAtInBothThemes)
{
    auto* field = add(new DropdownField(QStringLiteral("Protocol")));
    field->addItem(QStringLiteral("SOCKS5"), QStringLiteral("socks5"));
    field->addItem(QStringLiteral("HTTP"), QStringLiteral("http"));
    field->setCurrentIndex(1);
    showActive();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const korvel::testing::ThemeScope theme(dark);
        field->showPopup();
        QWidget* list = field->popup();
        ASSERT_NE(list, nullptr);
        // The second row, which is both the chosen entry and the one under the pointer. Its
        // background is then at its strongest, and the text has to stand out from that.
        const QRect row(0, DropdownField::kMenuPadding + DropdownField::kItemHeight, list->width(),
                        DropdownField::kItemHeight);
        QTest::mouseMove(list, row.center());
        const QImage picture = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor back = korvel::testing::commonColour(picture, row);
        // Equal colours have a ratio of 1, the lowest there is. The highest ratio in the row
        // belongs to the solid core of the letters, as their smoothed edges lie nearer to the
        // background.
        double best = 1;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = row.left(); x <= row.right(); ++x) {
                best = std::max(best, korvel::testing::contrastRatio(QColor(picture.pixel(x, y)), back));
            }
        }
        EXPECT_GE(best, 4.5);
        // Closes the list so that the next theme opens it afresh.
        QTest::keyClick(list, Qt::Key_Escape);
    }
}

TEST_F(ControlsTest, ABusyButtonTurnsARingInTheIconsPlaceKeepsItsLabelAndTakesNoPress)
{
    QPixmap square(18, 18);
    square.fill(Qt::black);
    const QIcon icon(square);
    auto* button = add(new Button(ButtonKind::filled, icon, QStringLiteral("Redeem")));
    // Without an alignment the layout would stretch the button to the window's width, and
    // comparing widths would prove nothing.
    window.layout()->setAlignment(button, Qt::AlignLeft);
    showActive();
    const int width = button->width();
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });

    setButtonBusy(button, true, QStringLiteral("Redeem"), icon);
    QCoreApplication::processEvents();
    EXPECT_TRUE(isButtonBusy(button));
    EXPECT_EQ(button->text(), QStringLiteral("Redeem"));
    EXPECT_FALSE(button->isEnabled());
    // The button may not shrink when it turns busy, or its neighbours would shift.
    EXPECT_GE(button->width(), width);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 0);
    const qint64 ringKey = button->icon().cacheKey();
    // The cache key identifies an icon's contents: a different key shows that the ring has taken
    // the icon's place.
    EXPECT_NE(ringKey, icon.cacheKey());
    const QImage before = button->icon().pixmap(18, 18).toImage();
    driver.advance(300);
    // The picture has to change with the driver's time, which proves that the ring turns and is
    // not a still image.
    EXPECT_NE(button->icon().pixmap(18, 18).toImage(), before);
    // Asking again while busy keeps the ring that turns.
    setButtonBusy(button, true, QStringLiteral("Redeem"), icon);
    EXPECT_EQ(button->icon().cacheKey(), ringKey);

    // The caller's own state rules after.
    button->setEnabled(true);
    setButtonBusy(button, false, QStringLiteral("Redeem"), icon);
    EXPECT_FALSE(isButtonBusy(button));
    EXPECT_EQ(button->icon().cacheKey(), icon.cacheKey());
    // No minimum width may stay behind from the busy time, or the button could not shrink for a
    // shorter label later.
    EXPECT_EQ(button->minimumWidth(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST_F(ControlsTest, ABusyButtonIsDrawnInItsEnabledColoursNotTheDisabledOnes)
{
    auto* idle = add(new Button(ButtonKind::filled, QStringLiteral("Pay")));
    auto* busy = add(new Button(ButtonKind::filled, QStringLiteral("Pay")));
    auto* off = add(new Button(ButtonKind::filled, QStringLiteral("Pay")));
    showActive();
    setButtonBusy(busy, true, QStringLiteral("Pay"));
    off->setEnabled(false);
    // Samples the middle of the width near the top: inside the fill and above the label, so text
    // pixels do not disturb the comparison.
    const auto fillOf = [](QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, 4); };
    EXPECT_EQ(fillOf(busy), fillOf(idle));
    // Shows that the sampled point can tell the two looks apart; without it the check above could
    // pass for nothing.
    EXPECT_NE(fillOf(busy), fillOf(off));
}

} // namespace
} // namespace korvel::ui
