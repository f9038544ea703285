/*
 * Checks the widgets and helpers that show empty, failed, disabled and loading states. Most widget
 * tests build one, give it a size, let the layout run and then measure the result, because
 * wrapping and insets exist only after layout. Tests that load pictures call assets::init() first.
 * Colour rules are checked on plain values, without drawing. Where time matters, a manual driver
 * is created before the widget and moved by hand.
 */
#include "widgets/status_view.h"

#include "assets/assets.h"
#include "ui/color_ext.h"
#include "ui/manual_animation_driver.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <gtest/gtest.h>

#include "support/event_wait.h"

namespace korvel::widgets {
namespace {

TEST(ThemeAwareSvgTest, EveryExactThemeColourTextIsReplacedAndLowerCaseIsLeft)
{
    const ui::Theme theme;
    // The same colour appears twice in upper case and once in lower case, which shows both that
    // repeated uses are replaced and that matching respects case.
    const QString svg = QStringLiteral("<a fill=\"#6750A4\"/><b fill=\"#6750A4\"/><c fill=\"#6750a4\"/>"
                                       "<d fill=\"#E8DEF8\"/><e fill=\"#FDF7FF\"/><f fill=\"#C4C7C5\"/>");
    // colorToHex() returns bare digits, so the hash sign is added here.
    const QString primary = QLatin1Char('#') + colorToHex(theme.primary());
    const QString out = recolorSvg(svg, theme);
    EXPECT_EQ(out.count(primary), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("#6750a4")));
    EXPECT_TRUE(out.contains(QLatin1Char('#') + colorToHex(theme.secondaryContainer())));
    EXPECT_TRUE(out.contains(QLatin1Char('#') + colorToHex(theme.surface())));
    EXPECT_TRUE(out.contains(QLatin1Char('#') + colorToHex(theme.outlineVariant())));
    // The alpha of 0x40 is dropped and the digits come out in lower case.
    EXPECT_EQ(colorToHex(QColor(0x12, 0xAB, 0xFF, 0x40)), QStringLiteral("12abff"));
}

TEST(ThemeAwareSvgTest, AMissingPictureFailsButTheCaptionStays)
{
    assets::init();
    ThemeAwareSvg missing(QStringLiteral(":/assets/images/empty/none.svg"));
    // The failure is already known when the constructor returns; no event loop is needed to learn
    // of it.
    EXPECT_TRUE(missing.failed());
    for (const EmptyIllustration kind :
         {EmptyIllustration::log, EmptyIllustration::proxy, EmptyIllustration::data, EmptyIllustration::script,
          EmptyIllustration::rule, EmptyIllustration::connection}) {
        // Goes through the kinds so that a picture path that does not load is caught here and not
        // as a blank view.
        EXPECT_FALSE(ThemeAwareSvg(illustrationLook(kind).picture).failed());
    }
    NullStatus empty(QString(), new IllustrationView(EmptyIllustration::data));
    EXPECT_NE(empty.findChild<IllustrationView*>(), nullptr);
}

TEST(ThemeAwareSvgTest, ThePictureSitsInsideItsBoxNotAcrossIt)
{
    assets::init();
    for (const EmptyIllustration kind :
         {EmptyIllustration::log, EmptyIllustration::rule, EmptyIllustration::connection}) {
        IllustrationView view(kind);
        // The view is not shown in this test, so styling and layout are forced by hand; without
        // them the picture's geometry would not be settled.
        view.ensurePolished();
        view.layout()->activate();
        auto* picture = view.findChild<ThemeAwareSvg*>();
        ASSERT_NE(picture, nullptr);
        const int inset = IllustrationView::kPictureInset;
        // The inset applies on each side: a view 100 wide with an inset of 10 would hold a picture
        // 80 wide.
        EXPECT_EQ(picture->geometry(), view.rect().adjusted(inset, inset, -inset, -inset));
    }
}

TEST(ThemeAwareSvgTest, EveryPicturesStrokesStandOutFromItsStarInBothThemes)
{
    for (const bool dark : {false, true}) {
        ui::ThemeSettings settings;
        settings.dark = dark;
        const ui::Theme theme(settings);
        for (const EmptyIllustration kind :
             {EmptyIllustration::log, EmptyIllustration::proxy, EmptyIllustration::data, EmptyIllustration::script,
              EmptyIllustration::rule, EmptyIllustration::connection}) {
            SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + std::to_string(int(kind)));
            const IllustrationLook look = illustrationLook(kind);
            // Stroke and star are compared as theme roles, so a change to either role in the look
            // is caught without rendering the picture.
            EXPECT_GE(ui::color_ext::contrastRatio(theme.color(look.ink), theme.color(look.fill)), 3.0);
            // The third argument says which role replaces #6750A4; in the call without it, further
            // up, that colour became primary.
            const QString out = recolorSvg(QStringLiteral("<a stroke=\"#6750A4\"/>"), theme, look.ink);
            EXPECT_TRUE(out.contains(QLatin1Char('#') + colorToHex(theme.color(look.ink))));
        }
    }
}

TEST(StatusViewsTest, ALongCaptionWrapsAcrossTheWidthInsteadOfBeingCut)
{
    assets::init();
    const QString caption = QStringLiteral("No script at the moment, add one with the button above to begin");
    for (const int width : {200, 420, 1280}) {
        SCOPED_TRACE(width);
        NullStatus empty(caption, new IllustrationView(EmptyIllustration::script));
        empty.resize(width, 720);
        empty.show();
        QCoreApplication::processEvents();
        QLabel* label = empty.captionLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->width(), width);
        // Every line of the wrapped text has room.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_EQ(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
}

// The message keeps a readable measure on a wide window, wraps whole on a narrow one, and its action is there
// and acts.
TEST(StatusViewsTest, AStatusMessageWrapsWithinAReadableMeasureAndOffersItsAction)
{
    assets::init();
    const QString sentence =
        QStringLiteral("Failed to get the order list: the server did not answer in time, please try again later");
    for (const int width : {200, 420, 1280}) {
        SCOPED_TRACE(width);
        StatusMessage message(StatusTone::error, QStringLiteral("error_outline"), sentence);
        message.setDetail(QStringLiteral("Please try switching to another category"));
        int pressed = 0;
        QObject::connect(message.addAction(QStringLiteral("Retry"), QStringLiteral("refresh"), QStringLiteral("retry")),
                         &QPushButton::clicked, [&] { ++pressed; });
        message.resize(width, 720);
        message.show();
        QCoreApplication::processEvents();
        for (QLabel* label : {message.textLabel(), message.detailLabel()}) {
            ASSERT_NE(label, nullptr);
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            EXPECT_LE(label->width(), 560);
            // Together with the line above this fixes the range: at least 152 in a window of 200,
            // at least 372 in one of 420, and exactly 560 in one of 1280.
            EXPECT_GE(label->width(), std::min(560, width - 48));
        }
        ASSERT_EQ(message.buttons().size(), 1);
        QPushButton* retry = message.buttons().front();
        ASSERT_NE(retry, nullptr);
        // In the narrow window a button too wide for it would begin left of the edge and be cut.
        EXPECT_GE(retry->mapTo(&message, QPoint()).x(), 0);
        retry->click();
        EXPECT_EQ(pressed, 1);
        EXPECT_FALSE(message.iconLabel()->pixmap().isNull());
    }
}

TEST(StatusViewsTest, DisabledPixelsTurnGreyAndLighter)
{
    // Black has no brightness, so only the added 30 remains; the alpha of 128 passes through
    // unchanged.
    EXPECT_EQ(disabledPixel(qRgba(0, 0, 0, 128)), qRgba(30, 30, 30, 128));
    EXPECT_EQ(disabledPixel(qRgba(255, 0, 0, 255)), qRgba(84, 84, 84, 255)); // 54.2 + 30
    // White would come to 285 and is held at 255.
    EXPECT_EQ(disabledPixel(qRgba(255, 255, 255, 255)), qRgba(255, 255, 255, 255));
}

TEST(StatusViewsTest, MaskingKeepsTheChildAndItsState)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(42);
    DisabledMask mask(slider, false);
    mask.setDisabled(true);
    mask.setDisabled(false);
    // Ends in the disabled state after switching back and forth, which is why an effect is
    // expected below while the child is still the same object with its value.
    mask.setDisabled(true);
    EXPECT_EQ(mask.child(), slider);
    EXPECT_EQ(slider->value(), 42);
    EXPECT_NE(mask.graphicsEffect(), nullptr);
}

TEST(StatusViewsTest, OnlyWebAddressesAreImages)
{
    EXPECT_TRUE(isNetworkImageUrl(QStringLiteral("https://example.com/pay.png")));
    // Plain http and a numeric host count as well. The relative path, ftp and file cases below
    // must be refused.
    EXPECT_TRUE(isNetworkImageUrl(QStringLiteral("http://127.0.0.1/x.svg")));
    EXPECT_FALSE(isNetworkImageUrl(QStringLiteral("ftp://example.com/pay.png")));
    EXPECT_FALSE(isNetworkImageUrl(QStringLiteral("images/pay.png")));
    EXPECT_FALSE(isNetworkImageUrl(QStringLiteral("file:///etc/passwd")));
}

TEST(StatusViewsTest, LoadingMarkSwellsFromThreeToNinePoints)
{
    ui::ManualAnimationDriver driver;
    CommonCircleLoading loading;
    loading.show();
    QCoreApplication::processEvents();
    EXPECT_NEAR(loading.pointCount(), 3, 1e-9);
    driver.advance(1000);
    // The count rises from 3 to 9 in the first second and falls back to 3 in the next, so one full
    // swell takes two seconds.
    EXPECT_NEAR(loading.pointCount(), 9, 0.05);
    EXPECT_NEAR(loading.turns(), 1.0 / 3, 0.02);
    driver.advance(1000);
    EXPECT_NEAR(loading.pointCount(), 3, 0.05);
}

TEST(ScrollToEndBoxTest, SwitchingFollowOnScrollsToTheEndWithoutCallingTheUserCallback)
{
    ui::ManualAnimationDriver driver;
    QListWidget list;
    for (int i = 0; i < 200; ++i) {
        list.addItem(QString::number(i));
    }
    list.resize(200, 200);
    list.show();
    int userScrolls = 0;
    ScrollToEndBox box(&list, [&] { ++userScrolls; });
    box.setFollow(true);
    // Lets queued events run before the clock moves, so that the scroll started by setFollow() is
    // under way and the list knows its full range.
    korvel::testing::settle(10);
    driver.advance(300);
    QScrollBar* bar = list.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // The box's own scrolling must not be mistaken for the user's, or following would report
    // itself.
    EXPECT_EQ(userScrolls, 0);
    // A value set from outside the box counts as a user scroll and is reported once.
    bar->setValue(0);
    EXPECT_EQ(userScrolls, 1);
}

} // namespace
} // namespace korvel::widgets
