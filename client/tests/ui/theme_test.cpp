/*
 * Drives the application theme, subtree overrides, installed themes and the system appearance
 * through real widgets. Settings go in through apply, overrideFor or an AppTheme, and most
 * expected colours are built from the same settings with buildScheme, so the widget tests check
 * that a scheme reaches palettes and pixels rather than which colours it holds. Theme::app() is
 * shared by the whole process, which is why tests that change it use the ThemeTest fixture.
 */
#include "ui/system_appearance.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace korvel::ui {
namespace {

constexpr material::Argb kGreen = 0xFF2E7D32;
constexpr material::Argb kRed = 0xFFC62828;

// Works from the settings alone, so the expected colour does not depend on what Theme::app() holds
// at that moment. fromRgba also keeps the alpha byte, which the QColor constructor taking a QRgb
// would ignore.
QColor surfaceOf(const ThemeSettings& s) { return QColor::fromRgba(buildScheme(s).surface); }

// The application's theme is the test main's for the whole executable: every test starts from and returns to the
// defaults.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { Theme::app().apply({}); }
    void TearDown() override { Theme::app().apply({}); }
};

// An open window with a label inside a panel.
struct Window {
    // Only the window is owned here; panel and label are deleted through their Qt parents. Members
    // are initialised in declaration order, so window must stay first for panel to receive a valid
    // parent.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* panel = new QWidget(window.get());
    QLabel* label = new QLabel(QStringLiteral("text"), panel);

    Window()
    {
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(panel);
        (new QVBoxLayout(panel))->addWidget(label);
        window->resize(120, 80);
        window->show();
    }
};

TEST_F(ThemeTest, NewSettingsRestyleEveryOpenWindow)
{
    Window first;
    Window second;
    QSignalSpy changed(&Theme::app(), &Theme::changed);

    const ThemeSettings next{.seed = kGreen, .dark = true};
    Theme::app().apply(next);

    EXPECT_EQ(changed.count(), 1);
    const QColor surface = surfaceOf(next);
    for (Window* w : {&first, &second}) {
        EXPECT_EQ(w->window->palette().color(QPalette::Window), surface);
        EXPECT_EQ(w->label->palette().color(QPalette::WindowText), Theme::app().onSurface());
        // What the user sees: the window repainted in the new surface colour.
        EXPECT_EQ(w->window->grab().toImage().pixelColor(2, 2), surface);
    }
}

TEST_F(ThemeTest, EqualSettingsChangeNothing)
{
    QSignalSpy changed(&Theme::app(), &Theme::changed);
    // SetUp has already applied the defaults, so these settings equal the current ones and no
    // signal may follow.
    Theme::app().apply({});
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ThemeTest, SubtreeOverrideShowsItsSeedAndFollowsTheApplicationsBrightness)
{
    Window w;
    Theme& local = Theme::overrideFor(w.panel, kRed);

    EXPECT_EQ(&Theme::of(w.label), &local);
    EXPECT_EQ(&Theme::of(w.window.get()), &Theme::app());

    // Only the brightness crosses into the override: the panel's subtree ends up with kRed and
    // dark, while the window around it takes kGreen and dark.
    Theme::app().apply({.seed = kGreen, .dark = true});

    const ThemeSettings expected{.seed = kRed, .dark = true};
    EXPECT_EQ(local.settings(), expected);
    EXPECT_EQ(w.label->palette().color(QPalette::Window), surfaceOf(expected));
    EXPECT_EQ(w.window->palette().color(QPalette::Window), surfaceOf({.seed = kGreen, .dark = true}));

    Theme::clearOverride(w.panel);
    EXPECT_EQ(&Theme::of(w.label), &Theme::app());
    EXPECT_EQ(w.label->palette().color(QPalette::Window), Theme::app().surface());
}

TEST_F(ThemeTest, OverrideEndsWithItsWidget)
{
    auto panel = std::make_unique<QWidget>();
    auto* child = new QWidget(panel.get());
    Theme::overrideFor(panel.get(), kRed);
    Theme::overrideFor(panel.get(), kGreen); // a second call changes the seed of the same override
    EXPECT_EQ(Theme::of(child).settings().seed, kGreen);
    // There is no clearOverride call here: deleting the widget has to end its override by itself.
    panel.reset();

    QWidget other;
    EXPECT_EQ(&Theme::of(&other), &Theme::app());
}

TEST_F(ThemeTest, TextScaleIsClampedAndScalesTheTypeScale)
{
    struct Case {
        const char* name;
        double scale;
        double applied;
        int bodyMediumPx;
        int titleLargePx;
    };
    // Pixel sizes are the default 14 and 22 times the applied scale, rounded to the nearest whole
    // pixel. A scale of 2.0 is held to 1.4, so 14 × 1.4 = 19.6 gives 20 and 22 × 1.4 = 30.8 gives
    // 31; 0.5 is raised to 0.8, so 11.2 gives 11 and 17.6 gives 18.
    const Case cases[] = {
        {"above the range", 2.0, 1.4, 20, 31},
        {"below the range", 0.5, 0.8, 11, 18},
        {"inside the range", 1.2, 1.2, 17, 26},
        {"back to the default", 1.0, 1.0, 14, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Theme::app().apply({.textScale = c.scale});
        EXPECT_DOUBLE_EQ(Theme::app().textScale(), c.applied);
        EXPECT_EQ(Theme::app().font(TextRole::bodyMedium).pixelSize(), c.bodyMediumPx);
        EXPECT_EQ(Theme::app().font(TextRole::titleLarge).pixelSize(), c.titleLargePx);
        // Widgets without a font of their own start from the application font, so it has to follow
        // bodyMedium at each scale.
        EXPECT_EQ(QApplication::font().pixelSize(), c.bodyMediumPx);
    }
}

TEST_F(ThemeTest, AnInstalledThemeIsTheApplicationsUntilItGoesAndTheOneBeforeComesBack)
{
    Window w;
    Theme& outer = Theme::app();
    const QColor outerSurface = outer.surface();
    // Constructing an AppTheme installs it and destroying it removes it, so the scopes below
    // decide which theme is current.
    auto root = std::make_unique<AppTheme>(ThemeSettings{.seed = kGreen, .dark = true, .textScale = 1.2});
    EXPECT_EQ(&Theme::app(), &root->theme());
    EXPECT_EQ(&Theme::of(w.label), &root->theme());
    // A theme that differs re-styles the open windows as it comes and as it goes.
    EXPECT_EQ(w.window->palette().color(QPalette::Window), surfaceOf({.seed = kGreen, .dark = true}));
    EXPECT_DOUBLE_EQ(Theme::app().textScale(), 1.2);

    // Overrides are the installed theme's; the one a root leaves on a widget forgets it when the root goes first.
    auto panel = std::make_unique<QWidget>();
    Theme::overrideFor(panel.get(), kRed);
    {
        AppTheme later;
        EXPECT_EQ(&Theme::app(), &later.theme());
        root.reset(); // ended before the later one: the later one stays the application's
        EXPECT_EQ(&Theme::app(), &later.theme());
    }
    panel.reset();
    // root ended out of turn, so when later ends the application must skip the destroyed theme and
    // fall back to outer.
    EXPECT_EQ(&Theme::app(), &outer);
    EXPECT_EQ(w.window->palette().color(QPalette::Window), outerSurface);
    EXPECT_DOUBLE_EQ(Theme::app().textScale(), 1.0);
}

TEST_F(ThemeTest, PureBlackTurnsOnlyTheDarkSurfaceBlack)
{
    EXPECT_EQ(buildScheme({.dark = true, .pureBlack = true}).surface, 0xFF000000u);
    // Whole schemes are compared here, not just surfaces: with dark off, pureBlack may not alter
    // any colour.
    EXPECT_EQ(buildScheme({.dark = false, .pureBlack = true}), buildScheme({.dark = false}));
    EXPECT_EQ(buildScheme({.dark = true, .pureBlack = false}),
              material::schemeFromSeed(kFallbackSeed, material::Variant::content, true));
}

TEST(SystemAppearanceTest, AccentFallsBackToTheDefaultSeed)
{
    FixedSystemAppearance system;
    EXPECT_EQ(system.accentOrFallback(), 0xFF1976D2u);

    QSignalSpy changed(&system, &SystemAppearance::changed);
    system.set(true, 0xFF00897Bu);
    // The same values again: the single signal counted below belongs to the first call.
    system.set(true, 0xFF00897Bu);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(system.isDark());
    EXPECT_EQ(system.accentOrFallback(), 0xFF00897Bu);

    // The platform's own implementation answers without failing; here it is the stand-in.
    const auto platform = SystemAppearance::create();
    EXPECT_NE(platform->accentOrFallback(), 0u);
}

} // namespace
} // namespace korvel::ui
