// The theme page's rules over a container made from a fresh configuration, its dialogs played by queues of
// answers, and the page itself offscreen.

#include "pages/settings/theme_controller.h"
#include "pages/settings/theme_view.h"

#include "l10n/app_localizations.h"
#include "providers/setting_providers.h"
#include "support/event_wait.h"
#include "ui/theme.h"
#include "widgets/card.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace korvel::settings {
namespace {

using korvel::testing::awaitTask;

constexpr qint64 kBlue = ThemeController::kDefaultSeed;
// Written as alpha, red, green, blue with full alpha. The value is above the 32-bit signed
// maximum, hence qint64. It is also the first swatch of the default list, which the tests for
// deleting and for duplicates rely on.
constexpr qint64 kBrown = 0xFF795548;

// Stands in for the user: a test queues its answers, runs an action of the controller, and then
// looks at what the dialogs were given and what the container holds.
class ThemeTest : public ::testing::Test {
protected:
    ThemeTest() : container(providers::buildConfigOverrides(Config{}))
    {
        // Labels and questions are compared as English text, so the language is set here rather
        // than taken from whichever test ran before.
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    }

    // Each dialog records its argument and then takes the first queued answer. An empty queue
    // answers nullopt, the same as a dismissal, so an unexpected dialog does not hang the test.
    // The callables reach the queues through `this`, so a controller that holds them must not
    // outlive the fixture.
    ThemeDialogs dialogs()
    {
        ThemeDialogs d;
        d.confirm = [this](QString message) -> QCoro::Task<std::optional<bool>> {
            asked << message;
            // Three outcomes are possible: true confirms, false declines and nullopt is a
            // dismissal.
            const std::optional<bool> answer = confirms.isEmpty() ? std::nullopt : confirms.takeFirst();
            co_return answer;
        };
        d.palette = [this](qint64 start) -> QCoro::Task<std::optional<qint64>> {
            starts << start;
            const std::optional<qint64> answer = picks.isEmpty() ? std::nullopt : picks.takeFirst();
            co_return answer;
        };
        d.variant = [this](ColorSchemeVariant current) -> QCoro::Task<std::optional<ColorSchemeVariant>> {
            variantsShown << current;
            const std::optional<ColorSchemeVariant> answer = variants.isEmpty() ? std::nullopt : variants.takeFirst();
            co_return answer;
        };
        // A plain call without a result, so unlike the other three it is no coroutine and the
        // controller has no answer to wait for.
        d.notify = [this](const QString& text) { notes << text; };
        return d;
    }

    // Reads the container rather than the controller, so the checks see what was really written.
    ThemeProps theme() { return container.read(providers::themeSettingProvider); }

    state::Container container;
    // The lists come in pairs: `asked`, `starts` and `variantsShown` record what the dialogs
    // received, while `confirms`, `picks` and `variants` hold the answers still to be given.
    // `notes` has no queue beside it.
    QStringList asked;
    QList<std::optional<bool>> confirms;
    QList<qint64> starts;
    QList<std::optional<qint64>> picks;
    QList<ColorSchemeVariant> variantsShown;
    QList<std::optional<ColorSchemeVariant>> variants;
    QStringList notes;
};

TEST_F(ThemeTest, AFreshConfigurationIsTheFactoryThemeWithTheBlueSeedSelected)
{
    ThemeController controller(container, dialogs());
    EXPECT_TRUE(controller.isFactory());
    EXPECT_EQ(controller.props().themeMode, AppThemeMode::system);
    EXPECT_EQ(controller.highlight(), kBlue);
    EXPECT_TRUE(controller.isSelected(kBlue));
    EXPECT_FALSE(controller.isSelected(std::nullopt));
    EXPECT_FALSE(controller.showsReset());
    EXPECT_TRUE(controller.showsAddCell());
    EXPECT_EQ(ThemeController::variantLabel(controller.props().schemeVariant), QStringLiteral("Content"));
    EXPECT_EQ(ThemeController::percentText(controller.props().textScale.scale), QStringLiteral("100%"));
    const QList<std::optional<qint64>> cells = controller.cells();
    // Seven default swatches and the empty choice make eight; the add cell is not part of this
    // list.
    ASSERT_EQ(cells.size(), 8);
    EXPECT_EQ(cells[0], std::nullopt) << "the empty choice comes first";
    EXPECT_EQ(cells[1], kBrown);
}

TEST_F(ThemeTest, TappingAnotherSwatchShowsResetAndTheBlueOneHidesItAgain)
{
    ThemeController controller(container, dialogs());
    controller.tap(kBrown);
    EXPECT_EQ(theme().primaryColor, kBrown);
    EXPECT_TRUE(controller.showsReset());
    EXPECT_TRUE(controller.isSelected(kBrown));
    controller.tap(std::nullopt);
    EXPECT_EQ(theme().primaryColor, std::nullopt);
    // Two states count as factory: no seed at all, as here, and the blue default that a fresh
    // configuration starts with.
    EXPECT_TRUE(controller.isFactory()) << "an empty seed is the factory theme";
    controller.tap(kBlue);
    EXPECT_FALSE(controller.showsReset());
}

TEST_F(ThemeTest, DeletingTheSelectedColourFallsBackToBlueOrToNone)
{
    ThemeController controller(container, dialogs());
    controller.tap(kBrown);
    // Marking is separate from selecting. The mark picks the colour to delete, and while it stands
    // both the add cell and the reset are hidden.
    controller.longPress(kBrown);
    EXPECT_EQ(controller.marked(), kBrown);
    EXPECT_FALSE(controller.showsAddCell());
    EXPECT_FALSE(controller.showsReset());

    // A refusal must leave the swatch and its mark alone, so the same deletion can be asked for
    // again just below.
    confirms << false;
    awaitTask(controller.deleteMarked());
    EXPECT_EQ(controller.marked(), kBrown) << "anything but a confirmation keeps the mark";
    EXPECT_TRUE(theme().primaryColors.contains(kBrown));
    EXPECT_EQ(asked.last(), QStringLiteral("Are you sure you want to delete the current Color schemes?"));

    confirms << true;
    awaitTask(controller.deleteMarked());
    EXPECT_FALSE(theme().primaryColors.contains(kBrown));
    // Brown was the seed in force, so removing it needs a replacement. Blue is still among the
    // swatches and takes over.
    EXPECT_EQ(theme().primaryColor, kBlue);
    EXPECT_EQ(controller.marked(), std::nullopt);

    controller.longPress(kBlue);
    confirms << true;
    awaitTask(controller.deleteMarked());
    EXPECT_EQ(theme().primaryColor, std::nullopt) << "blue itself is gone, so no seed stays";
    // Seven swatches less brown and blue.
    EXPECT_EQ(theme().primaryColors.size(), 5);
}

TEST_F(ThemeTest, ALongPressOnTheEmptyCellMarksNothingAndBackClearsAMarkFirst)
{
    ThemeController controller(container, dialogs());
    controller.longPress(std::nullopt);
    EXPECT_EQ(controller.marked(), std::nullopt);
    controller.longPress(kBrown);
    // False means the step back was used up by clearing the mark; the next call finds no mark and
    // returns true.
    EXPECT_FALSE(controller.back());
    EXPECT_EQ(controller.marked(), std::nullopt);
    EXPECT_TRUE(controller.back());
    controller.longPress(kBrown);
    controller.tap(kBlue);
    EXPECT_EQ(controller.marked(), std::nullopt) << "a tap clears the mark";
}

TEST_F(ThemeTest, ThePaletteStartsOpaqueAtTheSeedInForceAndAddsOnlyNewColours)
{
    ThemeController controller(container, dialogs());
    // Queues a dismissed palette: the starting colour is still recorded, but no swatch may be
    // added.
    picks << std::nullopt;
    awaitTask(controller.addColor());
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0], kBlue) << "not transparent black";
    EXPECT_EQ(theme().primaryColors.size(), 7);

    // Brown is in the default list, so picking it must leave the count at seven and give one
    // notice.
    picks << qint64(0xFF795548);
    awaitTask(controller.addColor());
    EXPECT_EQ(notes, QStringList({QStringLiteral("Current Color schemes already exists")}));
    EXPECT_EQ(theme().primaryColors.size(), 7);

    // Changes the seed first, so that the palette's next starting colour can be told apart from
    // the blue default.
    controller.tap(qint64(0xFFABD397));
    picks << qint64(0xFF00AA00);
    awaitTask(controller.addColor());
    EXPECT_EQ(starts.last(), qint64(0xFFABD397));
    EXPECT_EQ(theme().primaryColors.last(), qint64(0xFF00AA00)) << "appended as the last swatch";
    EXPECT_EQ(theme().primaryColor, qint64(0xFFABD397)) << "adding does not change the seed";
}

TEST_F(ThemeTest, ResetAndTheVariantDialogWriteOnlyTheirFields)
{
    ThemeController controller(container, dialogs());
    // The dark mode and pure black are set as bystanders: the reset further down must leave both
    // as they are.
    controller.setThemeMode(AppThemeMode::dark);
    controller.setPureBlack(true);
    controller.tap(kBrown);
    variants << ColorSchemeVariant::vibrant;
    awaitTask(controller.chooseVariant());
    EXPECT_EQ(variantsShown, QList<ColorSchemeVariant>({ColorSchemeVariant::content}));
    EXPECT_EQ(theme().schemeVariant, ColorSchemeVariant::vibrant);
    variants << std::nullopt;
    awaitTask(controller.chooseVariant());
    EXPECT_EQ(theme().schemeVariant, ColorSchemeVariant::vibrant) << "a dismissal writes nothing";

    // A dismissed question counts as a no, so brown stays the seed.
    confirms << std::nullopt;
    awaitTask(controller.reset());
    EXPECT_EQ(theme().primaryColor, kBrown);
    confirms << true;
    awaitTask(controller.reset());
    EXPECT_EQ(asked.last(), QStringLiteral("Make sure to reset"));
    EXPECT_EQ(theme().primaryColor, kBlue);
    EXPECT_EQ(theme().schemeVariant, ColorSchemeVariant::content);
    // Compared with a default record, since the reset covers the list of swatches as well as the
    // seed and the variant.
    EXPECT_EQ(theme().primaryColors, ThemeProps().primaryColors);
    EXPECT_TRUE(controller.isFactory());
    EXPECT_EQ(theme().themeMode, AppThemeMode::dark);
    EXPECT_TRUE(theme().pureBlack);
}

TEST_F(ThemeTest, TextScaleIsClampedAndShownAsAWholePercentage)
{
    ThemeController controller(container, dialogs());
    controller.setTextScaleEnabled(true);
    controller.setTextScale(2.0);
    // An exact comparison works because the clamped result is the bound itself: 2.0 becomes 1.4,
    // and 0.1 becomes 0.8 below.
    EXPECT_EQ(theme().textScale.scale, 1.4);
    EXPECT_TRUE(theme().textScale.enable);
    controller.setTextScale(0.1);
    EXPECT_EQ(theme().textScale.scale, 0.8);
    struct Case {
        double scale;
        const char* text;
    };
    // Halves round up: 1.145 is 114.5 percent and shows as 115%, where rounding to the even number
    // would give 114%.
    for (const Case& c : {Case{0.8, "80%"}, Case{1.145, "115%"}, Case{1.155, "116%"}, Case{1.4, "140%"}}) {
        EXPECT_EQ(ThemeController::percentText(c.scale), QString::fromUtf8(c.text)) << c.scale;
    }
}

TEST(ThemeGrid, ColumnsAndCellSides)
{
    struct Case {
        int width;
        int columns;
        int side;
    };
    // The pair 288 and 289 marks the width at which a fourth column appears, and 100 shows that a
    // narrow page still has three. The sides agree with 16 px gaps and rounding down: (400 - 4 *
    // 16) / 5 is 67.2, which gives 67.
    for (const Case& c : {Case{100, 3, 22}, Case{288, 3, 85}, Case{289, 4, 60}, Case{400, 5, 67}}) {
        EXPECT_EQ(ThemeController::columnsFor(c.width), c.columns) << c.width;
        EXPECT_EQ(ThemeController::cellSide(c.width), c.side) << c.width;
    }
}

TEST_F(ThemeTest, ThePageShowsTheRecordAndWritesWhatIsClicked)
{
    // The page gets a container but a null state pointer, so nothing it does here may rely on the
    // latter.
    ThemeView view(PageEnv{&container, nullptr}, dialogs());
    view.resize(400, 900);
    view.show();
    ASSERT_EQ(view.modeCards().size(), 3);
    EXPECT_TRUE(view.modeCards()[0]->isSelected());
    // A real mouse click on the last card, to cover the path from the widget to the container;
    // further down the controller is called directly.
    QTest::mouseClick(view.modeCards()[2], Qt::LeftButton);
    EXPECT_EQ(theme().themeMode, AppThemeMode::dark);
    EXPECT_TRUE(view.modeCards()[2]->isSelected());
    EXPECT_FALSE(view.modeCards()[0]->isSelected());

    // Seven swatches, the empty one and the add cell; no reset on the factory theme.
    EXPECT_EQ(view.grid()->cells().size(), 9);
    ASSERT_EQ(view.colorActions().size(), 1);
    // The one action left on the factory theme is the variant button, which carries the name of
    // the current variant.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(view.colorActions()[0])->text(), QStringLiteral("Content"));

    view.controller()->tap(kBrown);
    // Lets the work posted by the change run before the actions and cells are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.colorActions().size(), 2);
    ASSERT_NE(view.resetColorsButton(), nullptr);
    // Reset comes after the variant button, so its appearing does not move the first action.
    EXPECT_EQ(view.colorActions()[1], view.resetColorsButton());

    view.controller()->longPress(kBrown);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.grid()->cells().size(), 8) << "no add cell while a colour is marked";
    ASSERT_NE(view.cancelMarkButton(), nullptr);
    // While a colour is marked, the first place goes to the button that cancels the mark.
    EXPECT_EQ(view.colorActions()[0], view.cancelMarkButton());
    QAbstractButton* remove = view.deleteColorButton();
    ASSERT_NE(remove, nullptr);
    {
        // Round, centred on its swatch and wholly inside it, in the app's error colour rather than the swatch's
        // own primary (which it would melt into).
        QWidget* swatch = remove->parentWidget();
        // Runs pending layout work first, as the sizes and positions below would otherwise be read
        // too early.
        QCoreApplication::processEvents();
        EXPECT_EQ(remove->width(), remove->height());
        // geometry() is given in the parent's coordinates, and the parent is the swatch, so it can
        // be compared with the swatch's own rect().
        EXPECT_TRUE(swatch->rect().contains(remove->geometry()));
        // One pixel of leeway, because QRect::center() rounds to a whole pixel when a side is
        // even.
        EXPECT_NEAR(remove->geometry().center().x(), swatch->rect().center().x(), 1);
        EXPECT_NEAR(remove->geometry().center().y(), swatch->rect().center().y(), 1);
        // The badge alone, without what lies behind it.
        QImage picture(remove->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared first; the test of the corner
        // pixel needs an alpha of 0 wherever nothing is painted.
        picture.fill(Qt::transparent);
        // DrawChildren alone leaves out the DrawWindowBackground flag, so no background is painted
        // into the corners.
        remove->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        // Between the ring (the outer 2 px) and the icon (the middle 20 px).
        const QColor middle = picture.pixelColor(picture.width() / 2, 5);
        EXPECT_EQ(middle.rgb(), ui::Theme::app().error().rgb());
        // The corner of the square lies outside the circle drawn within it, so any alpha here
        // would mean a square badge.
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "nothing drawn outside the circle";
    }

    EXPECT_FALSE(view.slider()->isEnabled()) << "greyed while text scaling is off";
    EXPECT_EQ(view.percentLabel()->text(), QStringLiteral("100%"));
    view.controller()->setTextScaleEnabled(true);
    EXPECT_TRUE(view.slider()->isEnabled());
    // Moves to the slider's own maximum, so the check does not depend on its units; that end must
    // stand for the upper bound of 1.4.
    view.slider()->setValue(view.slider()->maximum());
    EXPECT_EQ(theme().textScale.scale, 1.4);
    EXPECT_EQ(view.percentLabel()->text(), QStringLiteral("140%"));
}

} // namespace
} // namespace korvel::settings
