/*
 * Exercises the styles, email field, register page and login toolbar of the account pages on real
 * widgets. The style tests watch caches shared by the whole process, so they compare growth and
 * addresses, not totals. The field tests take one widget through its suffix list, typed text and
 * menu; the register test then follows a suffix from the fetched flags to the field and back to
 * the controller. The toolbar's menu holds its caller until it closes, so each check on it is
 * queued before the menu opens.
 */
#include "pages/account/auth_styles.h"
#include "pages/account/auth_whitelist_email_field.h"
#include "pages/account/login_toolbar.h"
#include "pages/account/register_controller.h"
#include "pages/account/register_page.h"

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "state/container.h"
#include "support/event_wait.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvel::account {
namespace {

ui::ThemeSettings themeOf(bool dark, material::Argb seed)
{
    ui::ThemeSettings settings;
    settings.dark = dark;
    settings.seed = seed;
    return settings;
}

TEST(AuthStyles, BuiltOncePerThemeColoursAndReused)
{
    const ui::Theme light(themeOf(false, 0xFF13579B));
    const ui::Theme dark(themeOf(true, 0xFF13579B));
    const ui::Theme otherSeed(themeOf(false, 0xFF8A2BE2));

    // Other tests in the process may have filled the cache already, so only growth is compared.
    // The counts hold as long as nothing earlier asked for these same colours.
    const int toolbars = AuthToolbarStyle::cacheSize();
    const ToolbarDecoration& desktop = AuthToolbarStyle::decoration(light, true);
    EXPECT_EQ(&AuthToolbarStyle::decoration(light, true), &desktop);
    EXPECT_EQ(AuthToolbarStyle::cacheSize(), toolbars + 1);
    // The desktop reference is read again after this call, so adding an entry must not move the
    // ones already stored.
    const ToolbarDecoration& mobile = AuthToolbarStyle::decoration(light, false);
    EXPECT_NE(&mobile, &desktop);
    // Alpha is out of 255: the fills 51 and 56 are about 0.20 and 0.22, the shadows 26 and 15
    // about 0.10 and 0.06.
    EXPECT_EQ(desktop.fill, QColor(255, 255, 255, 51));
    EXPECT_EQ(mobile.fill, QColor(255, 255, 255, 56));
    EXPECT_EQ(desktop.shadow.alpha(), 26);
    EXPECT_EQ(mobile.shadow.alpha(), 15);
    EXPECT_EQ(desktop.radius, 12);
    (void)AuthToolbarStyle::decoration(dark, true);
    (void)AuthToolbarStyle::decoration(otherSeed, true);
    // Four new entries: light desktop, light mobile, dark desktop and the other seed's desktop.
    // The repeated light desktop call added none.
    EXPECT_EQ(AuthToolbarStyle::cacheSize(), toolbars + 4);

    const int fields = AuthFormFieldStyle::cacheSize();
    const FieldBorders& lightBorders = AuthFormFieldStyle::borders(light);
    EXPECT_EQ(&AuthFormFieldStyle::borders(light), &lightBorders);
    const FieldBorders& darkBorders = AuthFormFieldStyle::borders(dark);
    EXPECT_EQ(AuthFormFieldStyle::cacheSize(), fields + 2);
    // The tolerance leaves room for 8-bit rounding, where 0.28 becomes 71/255, about 0.278.
    EXPECT_NEAR(lightBorders.enabled.color.alphaF(), 0.28, 0.01);
    EXPECT_NEAR(darkBorders.enabled.color.alphaF(), 0.35, 0.01);
    EXPECT_EQ(lightBorders.focused.color, light.primary());
    EXPECT_EQ(lightBorders.focused.width, 2);
    EXPECT_EQ(lightBorders.enabled.width, 1);
    EXPECT_NEAR(lightBorders.error.color.alphaF(), 0.75, 0.01);
    EXPECT_EQ(lightBorders.errorFocused.color, light.error());
    EXPECT_EQ(lightBorders.errorFocused.radius, 12);
    EXPECT_NEAR(AuthFormFieldStyle::fill(light).alphaF(), 0.05, 0.01);
    EXPECT_NEAR(AuthFormFieldStyle::fill(dark).alphaF(), 0.35, 0.01);
}

TEST(AuthWhitelistEmailField, SlotWidthFollowsTheWidestSuffix)
{
    QFont font;
    font.setPixelSize(15);
    const QFontMetrics metrics(font);
    EXPECT_EQ(AuthWhitelistEmailField::measureSlotWidth({}, font), 96);
    // Only the widest entry counts, plus a fixed 34 pixels. The expected width is measured with
    // the same font, so it holds whichever font the machine substitutes.
    EXPECT_EQ(
        AuthWhitelistEmailField::measureSlotWidth({QStringLiteral("@a.io"), QStringLiteral("@university.edu")}, font),
        metrics.horizontalAdvance(QStringLiteral("@university.edu")) + 34);
}

TEST(AuthWhitelistEmailField, InitialSuffixWhenListedElseTheFirst)
{
    struct Case {
        const char* name;
        QStringList suffixes;
        std::optional<QString> initial;
        QString selected;
    };
    const Case cases[] = {
        {"no initial", {"@a.com", "@b.org"}, std::nullopt, "@a.com"},
        {"listed initial", {"@a.com", "@b.org"}, QStringLiteral("@b.org"), "@b.org"},
        {"unlisted initial", {"@a.com", "@b.org"}, QStringLiteral("@c.net"), "@a.com"},
        {"blank entries dropped", {"", " ", "@b.org"}, std::nullopt, "@b.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthWhitelistEmailField field(QStringLiteral("Email"), QString());
        QStringList heard;
        // Attached before setSuffixes(), so that the announcement of the first selection is
        // caught.
        QObject::connect(&field, &AuthWhitelistEmailField::suffixChanged, [&](const QString& s) { heard << s; });
        field.setSuffixes(c.suffixes, c.initial);
        EXPECT_EQ(field.selectedSuffix(), c.selected);
        // Exactly one signal per list, also after a fallback: with "", " " and "@b.org" only
        // "@b.org" is reported, never a blank.
        EXPECT_EQ(heard, QStringList{c.selected});
        EXPECT_EQ(field.field()->trailing(), field.selector());
    }
}

TEST(AuthWhitelistEmailField, TypedPartAndResolvedAddress)
{
    AuthWhitelistEmailField field(QStringLiteral("Email"), QString());
    field.setSuffixes({QStringLiteral("@a.com"), QStringLiteral("@b.org")});
    field.show();
    QLineEdit* edit = field.field()->lineEdit();
    EXPECT_EQ(field.resolvedEmail(), QString()); // not the suffix alone

    // A pasted address keeps only its name part, the cursor at its end.
    edit->setFocus();
    // Everything from the "@" on is dropped, which leaves three characters and the cursor at 3.
    // Otherwise the resolved address would carry two domains.
    edit->insert(QStringLiteral("ann@elsewhere.net"));
    EXPECT_EQ(edit->text(), QStringLiteral("ann"));
    EXPECT_EQ(edit->cursorPosition(), 3);
    // Typing an "@" is cut the same way.
    QTest::keyClicks(edit, QStringLiteral("@"));
    EXPECT_EQ(edit->text(), QStringLiteral("ann"));

    field.setText(QStringLiteral("  bob "));
    EXPECT_EQ(field.resolvedEmail(), QStringLiteral("bob@a.com"));
    field.selectSuffix(QStringLiteral("@b.org"));
    EXPECT_EQ(field.resolvedEmail(), QStringLiteral("bob@b.org"));
    field.selectSuffix(QStringLiteral("@not.listed"));
    EXPECT_EQ(field.selectedSuffix(), QStringLiteral("@b.org"));

    // Without suffixes it is a plain address field.
    field.setSuffixes({});
    EXPECT_EQ(field.field()->trailing(), nullptr);
    edit->clear();
    edit->insert(QStringLiteral("ann@example.com"));
    // Without a list the "@" cut is off too, and the "@b.org" chosen earlier is no longer
    // appended.
    EXPECT_EQ(edit->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(field.resolvedEmail(), QStringLiteral("ann@example.com"));
}

TEST(AuthWhitelistEmailField, MenuMarksTheSelectedSuffixAndChoosingAnotherSelectsIt)
{
    AuthWhitelistEmailField field(QStringLiteral("Email"), QString());
    field.setSuffixes({QStringLiteral("@a.com"), QStringLiteral("@b.org")});
    field.resize(320, 90);
    field.show();
    QStringList heard;
    // Attached after setSuffixes(), so the list holds only what the menu actions cause and not the
    // initial selection.
    QObject::connect(&field, &AuthWhitelistEmailField::suffixChanged, [&](const QString& s) { heard << s; });

    QTest::mouseClick(field.selector(), Qt::LeftButton);
    // The click has returned with the menu still open, so the selector must show it without
    // waiting for a choice.
    QMenu* menu = field.selector()->openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions().at(0)->icon().isNull()); // the check mark
    EXPECT_TRUE(menu->actions().at(1)->icon().isNull());
    EXPECT_TRUE(menu->actions().at(0)->font().bold());

    // The selected one again changes nothing.
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(heard.isEmpty());
    // trigger() runs the action without the mouse click that would dismiss a menu, so the same
    // menu serves both choices until close() below.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(heard, QStringList{"@b.org"});
    EXPECT_EQ(field.selectedSuffix(), QStringLiteral("@b.org"));

    // Enter toggles the menu from the keyboard.
    menu->close();
    field.selector()->setFocus();
    QTest::keyClick(field.selector(), Qt::Key_Return);
    EXPECT_NE(field.selector()->openMenu(), nullptr);
    field.selector()->toggleMenu();
    EXPECT_EQ(field.selector()->openMenu(), nullptr);
}

TEST(RegisterPage, WhitelistSuffixReachesTheController)
{
    ManualClock clock;
    RegisterServices services;
    services.apiBaseUrl = [] { return std::optional<QString>(QStringLiteral("http://127.0.0.1:9/api/v1/")); };
    services.fetchSiteFlags = []() -> QCoro::Task<Json> {
        co_return Json{{"email_whitelist_suffix", Json::array({"@a.com", "@b.org"})}};
    };
    auto* controller = new RegisterController(services, clock);
    RegisterPage page(controller, false);
    page.resize(1280, 800);
    page.show();
    // The page is already built when the flags arrive, so the suffixes have to reach an existing
    // field. Awaiting the task ensures they have before the field is read.
    testing::awaitTask(controller->initConfig());
    EXPECT_EQ(page.emailField()->suffixes(), (QStringList{"@a.com", "@b.org"}));
    EXPECT_EQ(page.emailField()->selectedSuffix(), QStringLiteral("@a.com"));
    page.emailField()->selectSuffix(QStringLiteral("@b.org"));
    page.emailField()->setText(QStringLiteral("ann"));
    // The way back: the choice made in the field has to show in the controller, whose own resolved
    // address joins "ann" and "@b.org".
    EXPECT_EQ(controller->selectedSuffix, QStringLiteral("@b.org"));
    EXPECT_EQ(controller->resolvedEmail(), QStringLiteral("ann@b.org"));
}

// Runs check on the toolbar's menu once it is open, then closes it.
void inspectMenu(std::function<void(QMenu*)> check)
{
    // Call this before showThemeMenu(), which returns only once its menu closes: the zero timer
    // then fires inside that wait. It fires once, so every opening needs a new call. check is
    // copied because this function has returned by then.
    QTimer::singleShot(0, [check] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Fallback for when the active popup is no menu: takes the first visible top-level menu.
        // If there is none either, check receives null.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!menu && widget->isVisible()) {
                menu = qobject_cast<QMenu*>(widget);
            }
        }
        check(menu);
        // Closing is what lets showThemeMenu() return; the test would hang without it.
        if (menu) {
            menu->close();
        }
    });
}

// Whether the menu offers the theme settings: its entry titled "Theme", as the user reads it.
bool offersThemeSettings(QMenu* menu)
{
    if (menu) {
        for (QAction* action : menu->actions()) {
            if (action->text() == l10n::currentAppLocalizations().theme()) {
                return true;
            }
        }
    }
    return false;
}

TEST(LoginToolbar, ThemeSettingsEntryOnlyWhileTheViewExists)
{
    state::Container container;
    LoginToolbarController controller(&container, {});
    LoginPageToolbar toolbar(&controller, true);
    toolbar.show();

    bool opened = false;
    inspectMenu([&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        // Reached only with a menu, because a failed ASSERT_NE leaves just the lambda. The flag
        // carries that result out to the test.
        opened = true;
        EXPECT_FALSE(offersThemeSettings(menu));
    });
    toolbar.showThemeMenu();
    EXPECT_TRUE(opened);

    // A library that offers no view answers null: still no entry.
    int builds = 0;
    toolbar.buildThemeView = [&](QWidget*) -> QWidget* {
        ++builds;
        return nullptr;
    };
    opened = false;
    inspectMenu([&](QMenu* menu) {
        opened = true;
        EXPECT_FALSE(offersThemeSettings(menu));
    });
    toolbar.showThemeMenu();
    EXPECT_TRUE(opened);
    EXPECT_EQ(builds, 1);

    // Once it exists the entry shows; a view not chosen goes with the menu.
    QPointer<QWidget> built;
    toolbar.buildThemeView = [&](QWidget* parent) -> QWidget* {
        // The QPointer turns null when the widget is deleted, which is how the test sees the
        // view's end.
        built = new QLabel(QStringLiteral("theme"), parent);
        return built;
    };
    opened = false;
    inspectMenu([&](QMenu* menu) {
        opened = true;
        EXPECT_TRUE(offersThemeSettings(menu));
    });
    toolbar.showThemeMenu();
    EXPECT_TRUE(opened);
    // Read as soon as the call returns, so the unused view must be gone by then, not merely
    // scheduled for deletion.
    EXPECT_TRUE(built.isNull());
}

} // namespace
} // namespace korvel::account
