// The account screens' widgets over stand-in services: typing, clicking and what the page shows.

#include "pages/account/auth_widgets.h"
#include "pages/account/change_password_page.h"
#include "pages/account/email_code_row.h"
#include "pages/account/login_controller.h"
#include "pages/account/login_page.h"
#include "pages/account/login_toolbar.h"
#include "pages/account/password_controllers.h"
#include "pages/account/reset_password_page.h"

#include "async/clock.h"
#include "async/completion.h"
#include "l10n/app_localizations.h"
#include "panel/panel_error.h"
#include "state/container.h"
#include "support/event_wait.h"
#include "ui/progress.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace korvel::account {
namespace {

using l10n::texts;

// Builds services for a host that is already known, with a login that records itself and then
// succeeds or throws. Both log and failure are captured by reference, so they must outlive the
// page and its controller; failure is read at each call, so a test can change the outcome between
// two attempts.
LoginServices readyServices(QStringList& log, std::optional<QString>& failure)
{
    LoginServices s;
    s.isHostReady = [] { return true; };
    s.hasApiBaseUrl = [] { return true; };
    s.login = [&log, &failure](QString e, QString p, std::optional<QString>) -> QCoro::Task<> {
        // Logged before the failure check, so a refused sign-in leaves its entry too.
        log << QStringLiteral("login %1/%2").arg(e, p);
        if (failure) {
            throw panel::MessageError(*failure);
        }
        co_return;
    };
    s.completeLogin = [&log]() -> QCoro::Task<> {
        log << QStringLiteral("complete");
        co_return;
    };
    return s;
}

TEST(LoginPage, TypingAndEnterSignIn)
{
    ManualClock clock;
    QStringList log;
    std::optional<QString> failure;
    LoginPage page(new LoginController(readyServices(log, failure), clock), false);
    page.resize(1000, 700);
    page.show();
    EXPECT_FALSE(page.statusCorner()->isVisible()) << "the host is known: no status corner";
    QTest::keyClicks(page.emailField()->field()->lineEdit(), QStringLiteral("ann@example.com"));
    QTest::keyClicks(page.passwordField()->field()->lineEdit(), QStringLiteral("secret1"));
    QTest::keyClick(page.passwordField()->field()->lineEdit(), Qt::Key_Return);
    // "complete" is logged by completeLogin, which has to follow login, so waiting for it covers
    // the whole sign-in; log.first() then shows that the login came first, with the typed values.
    ASSERT_TRUE(testing::waitUntil([&] { return log.contains(QStringLiteral("complete")); }));
    EXPECT_EQ(log.first(), QStringLiteral("login ann@example.com/secret1"));
}

TEST(LoginPage, EmptyFormAndRefusalShowTheirTexts)
{
    ManualClock clock;
    QStringList log;
    // The banner is expected without the leading "Exception: ", so the prefix has to be cut
    // between the service's error and the page.
    std::optional<QString> failure = QStringLiteral("Exception: Incorrect email or password");
    LoginPage page(new LoginController(readyServices(log, failure), clock), true);
    page.resize(420, 720);
    page.show();
    QTest::mouseClick(page.loginButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return !page.emailField()->errorText().isEmpty(); }));
    EXPECT_EQ(page.emailField()->errorText(), texts().pleaseInputEmail());
    EXPECT_EQ(page.passwordField()->errorText(), texts().pleaseInputPassword());
    // Both fields were refused before the service was called; otherwise log would hold a login
    // entry with empty values.
    EXPECT_TRUE(log.isEmpty());

    page.emailField()->setText(QStringLiteral("ann@example.com"));
    page.passwordField()->setText(QStringLiteral("wrong1"));
    QTest::mouseClick(page.loginButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return page.banner()->isVisible(); }));
    EXPECT_EQ(page.banner()->message(), QStringLiteral("Incorrect email or password"));
    EXPECT_TRUE(page.loginButton()->isEnabled());
}

TEST(LoginPage, TheCountdownChipIsAsWideAsItsText)
{
    // 1280 gives the wide form and 420 the narrow one, by the width <= 600 passed to the page
    // below.
    for (const int width : {1280, 420}) {
        SCOPED_TRACE(width);
        ManualClock clock;
        LoginServices s;
        s.isHostReady = [] { return false; };
        s.hasApiBaseUrl = [] { return false; };
        s.hasRemoteConfig = [] { return true; };
        s.checkAvailability = [](bool) -> QCoro::Task<bool> { co_return false; };
        LoginPage page(new LoginController(s, clock), width <= 600);
        // The load fails before the page is laid out, as on a start without a network.
        testing::awaitTask(page.controller()->loadConfig(true));
        page.resize(width, 720);
        page.show();
        QCoreApplication::processEvents();
        auto* chip = page.countdownChip();
        auto* text = page.countdownText();
        ASSERT_TRUE(chip && text && chip->isVisible());
        EXPECT_EQ(text->text(), page.controller()->countdownText()) << "all of it, never cut short";
        // The width the text needs on one line. The chip's upper limit takes the smaller of this
        // and the label's width: on one line a label stretched past its text is caught, and when
        // wrapped the label's narrower width counts. The last 4 px there are slack.
        const int shown = text->fontMetrics().horizontalAdvance(text->text());
        if (text->wordWrap()) {
            // Too long for the narrow window's row: on two lines, each whole.
            EXPECT_EQ(width, 420);
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "no line cut";
            EXPECT_GE(text->height(), 2 * text->fontMetrics().height());
        } else {
            EXPECT_GE(text->width(), shown) << "no letter cut";
        }
        // The ring (20), the gaps and the padding (8 + 6 + 14) and the text: no empty room after it.
        EXPECT_LE(chip->width(), std::min(shown, text->width()) + 20 + 8 + 6 + 14 + 4);
        EXPECT_LE(chip->mapTo(&page, QPoint(chip->width(), 0)).x(), width);
        EXPECT_GE(chip->mapTo(&page, QPoint(0, 0)).x(), 0);
    }
}

TEST(LoginPage, StatusCornerTurnsRingsOnItsBadgesWhileWaitingAndLoading)
{
    ManualClock clock;
    // Empty, it makes the availability check fail at once; once filled, it holds the next check
    // open until the test completes it. Declared before the page, so it outlives the page and its
    // controller.
    std::optional<Completer<bool>> held;
    LoginServices s;
    s.isHostReady = [] { return false; };
    s.hasApiBaseUrl = [] { return false; };
    s.hasRemoteConfig = [] { return true; };
    // held is looked at when the check runs, not when the lambda is made, so the same service
    // serves the failed load first and the held attempt later.
    s.checkAvailability = [&held](bool) -> QCoro::Task<bool> {
        if (!held) {
            co_return false;
        }
        const bool available = co_await held->future();
        co_return available;
    };
    LoginPage page(new LoginController(s, clock), false);
    page.resize(900, 640);
    page.show();
    auto* chip = page.countdownChip();
    auto* retry = page.retryButton();
    ASSERT_TRUE(chip && retry && page.countdownRing() && page.retryRing() && page.busyRing());
    const std::pair<const char*, ui::CircularProgress*> rings[] = {
        {"countdown", page.countdownRing()}, {"retry", page.retryRing()}, {"busy", page.busyRing()}};
    for (const auto& [name, shown] : rings) {
        EXPECT_EQ(shown->color(), ui::Theme::of(&page).onPrimary()) << name << ": seen on a primary badge";
    }

    // A failed load: the countdown chip with its ring and text, the retry button with its icon.
    testing::awaitTask(page.controller()->loadConfig(true));
    EXPECT_TRUE(chip->isVisible());
    EXPECT_TRUE(page.countdownRing()->isVisible());
    EXPECT_EQ(chip->toolTip(), page.controller()->countdownText());
    // chopped(1) drops the label's last character, so the check holds both for the whole text and
    // for a shortened one that ends in a single ellipsis character. The tool tip above has to
    // carry the full text either way.
    EXPECT_TRUE(page.controller()->countdownText().startsWith(page.countdownText()->text().chopped(1)));
    EXPECT_FALSE(page.retryRing()->isVisible());
    auto* retryIcon = page.retryIcon();
    ASSERT_TRUE(retryIcon);
    EXPECT_TRUE(retryIcon->isVisible());
    EXPECT_TRUE(retry->isEnabled());

    // The automatic attempt runs: the chip goes and the retry button turns its ring, disabled.
    held.emplace();
    // held has to be filled before the clock moves: the automatic attempt starts within this
    // advance, and with held empty its check would return false at once instead of staying in the
    // loading state.
    clock.advance(60'000);
    ASSERT_TRUE(page.controller()->configLoading());
    EXPECT_FALSE(chip->isVisible());
    EXPECT_TRUE(page.retryRing()->isVisible());
    EXPECT_FALSE(retryIcon->isVisible());
    EXPECT_FALSE(retry->isEnabled());
    held->complete(true);
}

// The most opaque pixel of an icon as drawn: its ink.
QColor inkOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor ink(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strictly greater keeps the first of several equally opaque pixels, so the same
            // picture gives the same ink each time; a fully clear icon gives transparent.
            if (c.alpha() > ink.alpha()) {
                ink = c;
            }
        }
    }
    return ink;
}

// The sign-in page with its toolbar, as the client shows it.
LoginPageToolbar* giveToolbar(LoginPage& page, state::Container& settings)
{
    // The toolbar takes the controller in its constructor, so the controller is made first and
    // becomes the toolbar's child afterwards, to be deleted with it. It is given the address of
    // settings, which the tests therefore declare before the page.
    auto* controller = new LoginToolbarController(&settings, [] { return true; });
    auto* toolbar = new LoginPageToolbar(controller, false);
    controller->setParent(toolbar);
    page.setToolbar(toolbar);
    return toolbar;
}

TEST(LoginPage, ANarrowWindowGivesTheFailedLoadsCornerARowUnderTheToolbar)
{
    ManualClock clock;
    LoginServices s;
    s.isHostReady = [] { return false; };
    s.hasApiBaseUrl = [] { return false; };
    s.hasRemoteConfig = [] { return true; };
    s.checkAvailability = [](bool) -> QCoro::Task<bool> { co_return false; };
    state::Container settings;
    LoginPage page(new LoginController(s, clock), true);
    LoginPageToolbar* toolbar = giveToolbar(page, settings);
    page.resize(420, 720);
    page.show();
    QCoreApplication::processEvents();
    // mapTo brings the toolbar, the corner and the title into page coordinates; their own
    // positions are relative to their parents and could not be compared.
    const QRect bar(toolbar->mapTo(&page, QPoint(0, 0)), toolbar->size());
    // Taken before the failed load, as the mark the form must have moved down from.
    const int emailTop = page.emailField()->mapTo(&page, QPoint(0, 0)).y();

    testing::awaitTask(page.controller()->loadConfig(true));
    QCoreApplication::processEvents();
    const QRect corner(page.statusCorner()->mapTo(&page, QPoint(0, 0)), page.statusCorner()->size());
    ASSERT_TRUE(page.statusCorner()->isVisible());
    EXPECT_TRUE(toolbar->isVisible()) << "the toolbar stays";
    EXPECT_GT(corner.top(), bar.bottom()) << "under the toolbar, not over it";
    EXPECT_LE(corner.right(), page.width() - 16);
    // The card moved down with the banner and the corner's row; nothing of it lies under the corner.
    EXPECT_GT(page.emailField()->mapTo(&page, QPoint(0, 0)).y(), emailTop);
    QWidget* title = page.frame()->titleLabel();
    ASSERT_TRUE(title);
    EXPECT_GT(title->mapTo(&page, QPoint(0, 0)).y(), corner.bottom());

    // Wide, the corner sits in the top right beside the toolbar again.
    page.resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.statusCorner()->mapTo(&page, QPoint(0, 0)).y(), 16);
}

TEST(LoginPage, SigningInKeepsTheToolbarButLocksTheLanguageAndFadesTheEye)
{
    ManualClock clock;
    QStringList log;
    std::optional<QString> failure;
    // Starts from the ready services and replaces only login, so that the sign-in stays open until
    // held is completed and the page can be looked at in between.
    LoginServices s = readyServices(log, failure);
    Completer<> held;
    s.login = [&held](QString, QString, std::optional<QString>) -> QCoro::Task<> {
        const Future<> wait = held.future();
        co_await wait;
    };
    state::Container settings;
    LoginPage page(new LoginController(s, clock), true);
    LoginPageToolbar* toolbar = giveToolbar(page, settings);
    page.resize(420, 720);
    page.show();
    auto* eye = page.passwordField()->eyeButton();
    ASSERT_TRUE(eye);
    // Read while the field is enabled, to compare with the faded eye during the sign-in and with
    // the restored one after it.
    const QColor bright = inkOf(eye->icon());

    page.emailField()->setText(QStringLiteral("ann@example.com"));
    page.passwordField()->setText(QStringLiteral("secret12"));
    QTest::mouseClick(page.loginButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return page.controller()->loginRunning(); }));
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_TRUE(toolbar->themeButton()->isEnabled());
    // A new language would build the page again and drop the sign-in that runs.
    EXPECT_FALSE(toolbar->languageButton()->isEnabled());
    EXPECT_FALSE(eye->isEnabled());
    EXPECT_LT(inkOf(eye->icon()).alpha(), bright.alpha()) << "the eye fades with its field";

    held.complete();
    ASSERT_TRUE(testing::waitUntil([&] { return !page.controller()->loginRunning(); }));
    EXPECT_TRUE(toolbar->languageButton()->isEnabled());
    EXPECT_EQ(inkOf(eye->icon()), bright);
}

TEST(AuthPageFrame, OnAShortPhoneWindowTheHeadersCircleThenTheHeaderGiveWayToTheCard)
{
    AuthPageFrame::Texts texts;
    texts.icon = QStringLiteral("person_add");
    texts.title = QStringLiteral("Create account");
    texts.subtitle = QStringLiteral("Join us");
    texts.brandTitle = true;
    texts.headerSubtitle = QStringLiteral("Start here");
    AuthPageFrame frame(texts);
    auto* form = new QWidget;
    // A fixed form height keeps the column's size the same from case to case, apart from the
    // header.
    form->setFixedHeight(300);
    frame.content()->addWidget(form);
    frame.setMobile(true);
    // Tall enough to show everything, so the full height measured below includes both the header
    // and its circle.
    frame.resize(420, 1200);
    frame.show();
    QCoreApplication::processEvents();
    QWidget* header = frame.brandHeader();
    QWidget* circle = frame.headerIcon();
    ASSERT_TRUE(header && circle);
    EXPECT_TRUE(header->isVisible() && circle->isVisible()) << "room for all of it";
    // The column's height with all of it shown.
    const int full = frame.titleLabel()->parentWidget()->parentWidget()->sizeHint().height();
    struct Case {
        const char* name;
        int height;
        bool header;
        bool circle;
    };
    // The heights are worked out before the loop hides anything, so a missing circle cannot change
    // them. With 10 px too few only the circle goes; with the circle's height, the header's height
    // and 10 px taken away, the header goes as well. The last case grows the window from that
    // state, so it shows that the hiding is undone.
    const Case cases[] = {
        {"just enough", full, true, true},
        {"a little short: the circle goes", full - 10, true, false},
        {"short: the whole header goes", full - circle->height() - 10 - header->sizeHint().height(), false, false},
        {"tall again: all back", full + 40, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame.resize(420, c.height);
        QCoreApplication::processEvents();
        EXPECT_EQ(header->isVisible(), c.header);
        EXPECT_EQ(circle->isVisible(), c.header && c.circle);
    }
}

TEST(LoginPage, PasswordEyeShowsAndHidesTheText)
{
    AuthTextField field(QStringLiteral("Password"), QString(), true);
    EXPECT_EQ(field.field()->lineEdit()->echoMode(), QLineEdit::Password);
    // setObscured alone has to switch the line edit's echo mode; the field starts hidden because
    // of the true passed above.
    field.setObscured(false);
    EXPECT_EQ(field.field()->lineEdit()->echoMode(), QLineEdit::Normal);
}

TEST(ResetPasswordPage, ResetsAndReports)
{
    ManualClock clock;
    QStringList log;
    ResetPasswordServices services;
    services.resetPassword = [&](QString e, QString c, QString p) -> QCoro::Task<> {
        log << QStringLiteral("reset %1/%2/%3").arg(e, c, p);
        co_return;
    };
    // The message goes into the same log as the request, so two entries mean a finished run, and
    // their order shows that success is reported after the reset.
    services.finished = [&](const QString& message) { log << message; };
    ResetPasswordPage page(new ResetPasswordController(services, clock), false);
    page.resize(1000, 700);
    page.show();
    QTest::keyClicks(page.emailField()->field()->lineEdit(), QStringLiteral("ann@example.com"));
    QTest::keyClicks(page.codeRow()->field()->field()->lineEdit(), QStringLiteral("1234"));
    // One letter is enough here: the page hands it to the service, while the change-password page
    // below refuses "12345" as shorter than 6.
    QTest::keyClicks(page.passwordField()->field()->lineEdit(), QStringLiteral("n"));
    QTest::keyClick(page.passwordField()->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (QStringList{"reset ann@example.com/1234/n", texts().resetPasswordSuccess()}));
}

TEST(ChangePasswordPage, ShowsEachFieldsMessage)
{
    // The services are left default-made, so the input below has to be refused by the form's own
    // checks before a service is needed.
    ChangePasswordPage page(new ChangePasswordController(ChangePasswordServices{}));
    page.resize(420, 720);
    page.show();
    // Five characters, one short of the minimum of 6; the other two fields stay empty.
    page.newField()->setText(QStringLiteral("12345"));
    QTest::mouseClick(page.confirmButton(), Qt::LeftButton);
    // Only the current field is waited for; the other two are read right after, so the messages of
    // all three have to be there by then.
    ASSERT_TRUE(testing::waitUntil([&] { return !page.currentField()->errorText().isEmpty(); }));
    EXPECT_EQ(page.currentField()->errorText(), texts().pleaseInputCurrentPassword());
    EXPECT_EQ(page.newField()->errorText(), texts().passwordLengthCannotBeLessThan6());
    EXPECT_EQ(page.confirmField()->errorText(), texts().confirmNewPassword());
}

} // namespace
} // namespace korvel::account
