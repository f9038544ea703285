/*
 * Pins down the colour rules of cards and selection tiles, then checks that live widgets obey
 * them. The first tests call free functions that turn a theme plus state flags into borders, fills
 * and text colours, so they need no widget. Later tests build a card, a header, a tooltip text or
 * a chip, send it synthetic events or new sizes, and compare what it reports with those functions
 * or with font metrics. Expected colours come from the theme and not from literals, so a palette
 * change does not break them, though a drop in contrast does.
 */
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/tooltip_text.h"

#include "ui/color_ext.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cmath>

namespace korvel::widgets {
namespace {

using namespace ui::color_ext;

// Leaves the type at its default. The border test further down relies on that default being plain,
// because a filled card without an error has no border to compare.
CommonCardOptions selectedOptions()
{
    CommonCardOptions options;
    options.selected = true;
    return options;
}

CommonCardOptions filledOptions()
{
    CommonCardOptions options;
    options.type = CommonCardType::filled;
    return options;
}

// Contrast is measured against whatever lies behind the colour: the chosen text against its own
// fill, the unselected text against the page surface, since the unselected fill is fully
// transparent. The border has the lower limit of 3.0, the text 4.5.
TEST(SelectionLookTest, TheChosenOneStandsOutAndEveryTextReadsInBothThemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ui::ThemeSettings settings;
        settings.dark = dark;
        const ui::Theme theme(settings);
        const SelectionLook chosen = selectionLook(theme, true);
        const SelectionLook other = selectionLook(theme, false);
        EXPECT_GT(chosen.borderWidth, other.borderWidth);
        // The chosen fill is the plain card's selected one, so a picked tile and a picked card look alike.
        EXPECT_EQ(chosen.fill, cardBackground(theme, CommonCardType::plain, true));
        EXPECT_GE(contrastRatio(chosen.border, theme.surface()), 3.0);
        EXPECT_GE(contrastRatio(chosen.text, chosen.fill), 4.5);
        EXPECT_GE(contrastRatio(chosen.quiet, chosen.fill), 4.5);
        // Unselected draws on the page's own ground.
        EXPECT_EQ(other.fill.alpha(), 0);
        EXPECT_GE(contrastRatio(other.text, theme.surface()), 4.5);
        EXPECT_GE(contrastRatio(other.quiet, theme.surface()), 4.5);
    }
}

// Type decides first: a filled card has no border unless it is in error. On a plain card error
// replaces primary as the base colour, and selection and activity then choose the strength.
// Activity lightens a selected border (primary to 80 percent) but strengthens the unselected and
// the error ones, for example 30 to 38 percent for an unselected error.
TEST(CommonCardTest, BorderFollowsTypeErrorSelectionAndActivity)
{
    const ui::Theme theme;
    const struct {
        const char* name;
        CommonCardType type;
        bool selected, error, active;
        // An empty optional means no border at all, which differs from a transparent colour.
        std::optional<QColor> border;
    } cases[] = {
        {"filled at rest", CommonCardType::filled, true, false, false, std::nullopt},
        {"filled hovered", CommonCardType::filled, false, false, true, std::nullopt},
        {"filled error", CommonCardType::filled, false, true, false, theme.error()},
        {"plain selected at rest", CommonCardType::plain, true, false, false, theme.primary()},
        {"plain selected hovered", CommonCardType::plain, true, false, true, opacity80(theme.primary())},
        {"plain at rest", CommonCardType::plain, false, false, false, theme.surfaceContainerHighest()},
        {"plain hovered", CommonCardType::plain, false, false, true, opacity60(theme.primary())},
        {"plain error selected at rest", CommonCardType::plain, true, true, false, opacity60(theme.error())},
        {"plain error selected hovered", CommonCardType::plain, true, true, true, opacity80(theme.error())},
        {"plain error at rest", CommonCardType::plain, false, true, false, opacity30(theme.error())},
        {"plain error hovered", CommonCardType::plain, false, true, true, opacity38(theme.error())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cardBorder(theme, c.type, c.selected, c.error, c.active), c.border);
    }
}

TEST(CommonCardTest, FillsAndTextColoursFollowTheState)
{
    const ui::Theme theme;
    EXPECT_EQ(cardBackground(theme, CommonCardType::plain, true), theme.secondaryContainer());
    EXPECT_EQ(cardBackground(theme, CommonCardType::plain, false), theme.surfaceContainerLow());
    // A selected filled card uses the same container colour as a selected plain one, only at 80
    // percent.
    EXPECT_EQ(cardBackground(theme, CommonCardType::filled, true), opacity80(theme.secondaryContainer()));
    EXPECT_EQ(cardBackground(theme, CommonCardType::filled, false), theme.surfaceContainerHigh());
    EXPECT_EQ(cardForeground(theme, true, true), theme.error()) << "error wins over selection";
    EXPECT_EQ(cardForeground(theme, true, false), theme.onSecondaryFixed());
    EXPECT_EQ(cardForeground(theme, false, false), theme.onSurfaceVariant());
    EXPECT_EQ(cardIconColor(theme, false), theme.primary());
}

// A selected card's text reads on its fill under the pointer's and the press's layer, in either theme.
TEST(CommonCardTest, ASelectedCardsTextReadsUnderEveryLayer)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ui::Theme theme{ui::ThemeSettings{.dark = dark}};
        const QColor ink = cardForeground(theme, true, false);
        // The layer is tinted with the text's own colour, so a stronger layer pulls the fill
        // towards the ink and lowers the contrast. 0.0 is the card at rest, and 0.10 is the
        // hardest case here.
        for (const double layer : {0.0, 0.08, 0.10}) {
            const QColor under = ui::color_ext::blend(theme.secondaryContainer(), ink, layer);
            EXPECT_GE(ui::color_ext::contrastRatio(ink, under), 4.5) << layer;
        }
    }
}

// No enter event is sent: the press alone must put the card in its active state and lighten the
// border. The callback may run only once the release arrives, and the count of one shows that the
// press did not run it as well.
TEST(CommonCardTest, ASelectedPlainCardTurnsItsBorderLighterOnHoverAndPressCalls)
{
    int presses = 0;
    CommonCard card(
        new QLabel(QStringLiteral("tile")), selectedOptions(), [&] { ++presses; }, new SelectIcon);
    card.resize(160, 80);
    // isVisible() is true only when the ancestors are shown too, so without this call the overlay
    // check below would fail for a selected card.
    card.show();
    EXPECT_EQ(card.borderColor(), ui::Theme::of(&card).primary());
    EXPECT_TRUE(card.selectionOverlay()->isVisible());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), card.mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the border can be read on the next line without running
    // the event loop.
    QApplication::sendEvent(&card, &press);
    EXPECT_EQ(card.borderColor(), opacity80(ui::Theme::of(&card).primary()));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), card.mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &release);
    EXPECT_EQ(presses, 1);
    // Clearing the selection in code must hide the overlay at once, without a pointer event.
    card.setSelected(false);
    EXPECT_FALSE(card.selectionOverlay()->isVisible());
}

// The info header brings an icon, whose colour is primary. The label handed in as content must get
// the card's foreground through its palette instead, both selected and unselected.
TEST(CommonCardTest, ContentTextTakesTheCardsForegroundNotTheIconColour)
{
    for (const bool selected : {false, true}) {
        auto* text = new QLabel(QStringLiteral("12 ms"));
        CommonCardOptions options;
        options.selected = selected;
        options.info = Info{QStringLiteral("Delay"), QStringLiteral("network_check")};
        CommonCard card(text, options, [] {});
        const ui::Theme& theme = ui::Theme::of(&card);
        EXPECT_EQ(text->palette().color(text->foregroundRole()), cardForeground(theme, selected, false))
            << "selected " << selected;
    }
}

// The callback argument is left out here, and that alone disables the card. The missing border
// comes from the filled type, not from the disabled state.
TEST(CommonCardTest, ACardWithoutCallbackIsDisabled)
{
    CommonCard card(new QLabel(QStringLiteral("tile")), filledOptions());
    EXPECT_FALSE(card.isEnabled());
    EXPECT_EQ(card.borderColor(), std::nullopt);
}

// Only top and bottom shrink, from 16 to 8; the sides stay at 16 with or without actions.
TEST(InfoHeaderTest, ActionsShrinkTheVerticalPaddingByEight)
{
    const InfoHeader plain(Info{QStringLiteral("Network"), QStringLiteral("wifi")});
    EXPECT_EQ(plain.padding(), QMargins(16, 16, 16, 16));
    const InfoHeader withActions(Info{QStringLiteral("Network"), QStringLiteral("wifi")},
                                 {new QLabel(QStringLiteral("x"))});
    EXPECT_EQ(withActions.padding(), QMargins(16, 8, 16, 8));
}

TEST(TooltipTextTest, OnlyATextThatDoesNotFitGetsATooltip)
{
    TooltipText text(QStringLiteral("A rather long node name"));
    // Widget widths are whole pixels, so the measured width is rounded up. Rounded down, the label
    // could be a fraction too narrow and would already count as cut.
    const int needed = static_cast<int>(std::ceil(text.measuredWidth()));
    text.resize(needed, 20);
    text.show(); // a hidden widget hears of its size only when shown
    EXPECT_FALSE(text.hasTooltip());
    // One pixel below the rounded-up width is always less than the measured width, so this is the
    // narrowest possible miss.
    text.resize(needed - 1, 20);
    EXPECT_TRUE(text.hasTooltip());
    // Margins around the text leave it less room than the label's own width.
    text.setContentsMargins(12, 0, 12, 0);
    // Side margins take 24 pixels in total, so needed + 12 leaves the text 12 short, while needed
    // + 24 below gives it exactly the room it had at first.
    text.resize(needed + 12, 20);
    EXPECT_TRUE(text.hasTooltip());
    text.resize(needed + 24, 20);
    EXPECT_FALSE(text.hasTooltip());
}

// Two lines allowed: the text keeps its own font on one line while it fits, wraps in the smaller font once it does
// not, and is cut (with its tooltip) only at the end of the second line.
TEST(TooltipTextTest, ATwoLineTextWrapsInItsSmallerFontBeforeItIsCut)
{
    const QString words = QStringLiteral("Campus network mode");
    QFont own;
    own.setPixelSize(14);
    QFont small;
    small.setPixelSize(12);
    // Measured in the label's own 14 pixel font, since the one-line case must not switch to the
    // smaller font. The wrapping width is measured in the 12 pixel font, because that is the one
    // used once the text wraps.
    const double oneLine = QFontMetricsF(own).horizontalAdvance(words);
    // Room for "Campus network" on the first small line, "mode" on the second.
    const double twoLines = std::ceil(QFontMetricsF(small).horizontalAdvance(QStringLiteral("Campus network"))) + 1;
    // The smaller flag goes with two lines and the cut flag with lost text. The last case has no
    // space to break at, so the word itself must be split over both lines before the ellipsis ends
    // the second.
    const struct {
        const char* label;
        QString text;
        double width;
        int lines;
        bool smaller;
        bool cut;
    } cases[] = {
        {"fits", words, std::ceil(oneLine) + 1, 1, false, false},
        {"wraps", words, twoLines, 2, true, false},
        {"too long for two lines", words.repeated(4), twoLines, 2, true, true},
        {"a word longer than the line", QStringLiteral("Netzwerkerkennungsdienst"), 40, 2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TooltipText text(c.text);
        text.setFont(own);
        text.setMaxLines(2, small);
        text.resize(static_cast<int>(c.width), 40);
        text.show();
        const QStringList lines = text.linesAt(c.width);
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(text.fontAt(c.width).pixelSize(), c.smaller ? 12 : 14);
        // U+2026 is the ellipsis character. It must appear exactly when text was lost, and so must
        // the tooltip.
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut);
        EXPECT_EQ(text.hasTooltip(), c.cut);
        if (!c.cut) {
            // Spaces are removed on both sides because a wrap may drop the one at the break; the
            // remaining characters must all survive in order.
            EXPECT_EQ(lines.join(QString()).remove(u' '), QString(c.text).remove(u' ')) << "nothing lost";
        }
        for (const QString& line : lines) {
            EXPECT_LE(QFontMetricsF(text.fontAt(c.width)).horizontalAdvance(line), c.width);
        }
        // The height follows from the lines and the font chosen for that width: the wrapping case
        // asks for twice the small font's height, the fitting case for one line of the own font.
        EXPECT_EQ(text.heightForWidth(static_cast<int>(c.width)),
                  c.lines * QFontMetrics(text.fontAt(c.width)).height());
    }
    // Before a layout gives it a width the text asks for one line in its own font.
    TooltipText unplaced(words);
    unplaced.setFont(own);
    unplaced.setMaxLines(2, small);
    // Width 0 must not be taken for a very narrow label, which would ask for two small lines.
    EXPECT_EQ(unplaced.heightForWidth(0), QFontMetrics(own).height());
    EXPECT_EQ(unplaced.sizeHint().height(), QFontMetrics(own).height());
}

TEST(TooltipTextTest, TheTooltipOpensAboveTheTextNotOverIt)
{
    QWidget window;
    window.resize(300, 200);
    TooltipText text(QStringLiteral("A rather long node name"), &window);
    // One pixel too narrow on purpose: a text that fits has no tooltip to open.
    text.setGeometry(20, 120, static_cast<int>(std::ceil(text.measuredWidth())) - 1, 20);
    window.show();
    ASSERT_TRUE(text.hasTooltip());
    const QPoint inside(4, 10);
    QHelpEvent ask(QEvent::ToolTip, inside, text.mapToGlobal(inside));
    QCoreApplication::sendEvent(&text, &ask);
    QWidget* tip = nullptr;
    // QToolTip shows its text in a private top-level label that has no public accessor, so it is
    // looked up by class name among the visible windows.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible()) {
            tip = top;
        }
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(tip)->text(), text.text());
    // The tip is a top-level window, so its geometry is in screen coordinates and the label's
    // corner has to be mapped to the screen before the two can be compared.
    EXPECT_LE(tip->geometry().bottom(), text.mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(tip->x(), text.mapToGlobal(QPoint(0, 0)).x());
    // The tooltip is shared by the whole application and would otherwise outlive this test's
    // window.
    QToolTip::hideText();
}

// One callback serves both kinds, and the type decides which signal runs it: a click for an action
// chip, the remove request for a deletable one. The chips are created without a parent, so the
// test deletes them itself.
TEST(CommonChipTest, ActionChipsRunOnPressDeletableOnesOnRemove)
{
    int runs = 0;
    ui::Chip* action = commonChip(
        QStringLiteral("TCP"), [&] { ++runs; }, ChipType::action);
    action->click();
    EXPECT_EQ(runs, 1);
    ui::Chip* deletable = commonChip(
        QStringLiteral("TCP"), [&] { ++runs; }, ChipType::delete_);
    EXPECT_EQ(deletable->kind(), ui::ChipKind::input);
    emit deletable->removeRequested();
    EXPECT_EQ(runs, 2);
    delete action;
    delete deletable;
}

} // namespace
} // namespace korvel::widgets
