// The account tab offscreen over stand-in account records: the cards and their presses, the support entries and
// their badges, the error view's Retry and the logout card.

#include "app/message_dialog.h"
#include "async/completion.h"
#include "l10n/app_localizations.h"
#include "pages/home/profile_controller.h"
#include "pages/home/profile_fragment.h"
#include "pages/home/profile_screen.h"
#include "pages/home/support_card.h"
#include "pages/home/tone_button.h"
#include "pages/home/user_card.h"
#include "pages/support/ticket_unread_state.h"
#include "providers/core_derived_state.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "support/event_wait.h"
#include "support/pull_gesture.h"
#include "ui/manual_animation_driver.h"
#include "ui/material_style.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

// Answers with a fixed record in place of the real notifier's own build(), so the tab shows what
// the test chose. An empty optional stands for an account that has not been loaded.
class StandInUser : public providers::UserInfoState {
public:
    explicit StandInUser(std::optional<UserInfo> user) : _user(std::move(user)) {}
    std::optional<UserInfo> build(state::Ref&) override { return _user; }

private:
    std::optional<UserInfo> _user;
};

// An empty optional means no subscription record at all, which together with a missing user leads
// to the error view. A record without a plan is different: the cards are shown, with the offer to
// buy.
class StandInSubscription : public providers::SubscribeInfoState {
public:
    explicit StandInSubscription(std::optional<SubscribeInfo> info) : _info(std::move(info)) {}
    std::optional<SubscribeInfo> build(state::Ref&) override { return _info; }

private:
    std::optional<SubscribeInfo> _info;
};

class StandInSymbol : public providers::CurrencySymbolState {
public:
    QString build(state::Ref&) override { return QStringLiteral("$"); }
};

QCoro::Task<> nothing() { co_return; }
// Throws inside the coroutine, so the error travels in the task and reaches the controller when it
// awaits the refresh. The text names a socket failure, which the error view turns into its
// connection message.
QCoro::Task<> failing()
{
    throw Error(QStringLiteral("SocketException: refused"));
    co_return;
}
QCoro::Task<bool> yes() { co_return true; }

// Each test calls build() with the account records it wants, then presses the real widgets and
// reads the outcome from log, entries and refreshes. Members are destroyed in reverse order, so
// the fragment goes before the container it reads from, and the container before the badges it
// points to.
class ProfileFragmentTest : public ::testing::Test {
protected:
    // The records are captured by value, since the container calls these factories on its own
    // later and the parameters are gone once build() returns.
    void build(std::optional<UserInfo> user, std::optional<SubscribeInfo> info)
    {
        container = std::make_unique<state::Container>(QList<state::Override>{
            providers::userInfoStateProvider.overrideWith([user] { return std::make_unique<StandInUser>(user); }),
            providers::subscribeInfoStateProvider.overrideWith(
                [info] { return std::make_unique<StandInSubscription>(info); }),
            providers::currencySymbolStateProvider.overrideWith([] { return std::make_unique<StandInSymbol>(); }),
            providers::remoteConfigProvider.overrideWith([](state::Ref&) { return std::optional<RemoteConfig>(); }),
            support::ticketUnreadStateProvider.overrideWithValue(&badges),
        });
        ProfileHooks hooks;
        // Counted before the outcome is chosen, so failed refreshes count too. fail is read at
        // each call, and a test that wants the first load to fail must set it before build().
        hooks.refreshPanel = [this](bool, bool, bool) {
            ++refreshes;
            return fail ? failing() : nothing();
        };
        // Agrees at once, so the logout test needs no dialog.
        hooks.confirmLogout = [] { return yes(); };
        hooks.replaceWithLogin = [this] { log << QStringLiteral("login"); };
        hooks.toPlans = [this] { log << QStringLiteral("plans"); };
        auto* controller = new ProfileController(*container, clock, std::move(hooks));
        ProfileEnv env;
        env.container = container.get();
        const QDateTime now = clock.now();
        // The time is copied once, so the card's expiry is measured from a fixed moment, the same
        // one the renew test counts its three days from.
        env.now = [now] { return now; };
        env.openEntry = [this](SupportEntry entry, QWidget*) { entries << entry; };
        fragment = std::make_unique<ProfileFragment>(controller, std::move(env));
        fragment->resize(900, 1400);
        fragment->show();
        // Waits for the first load, so tests start from a settled tab and not from its loading
        // state.
        korvel::testing::awaitTask(controller->loadDataIfNeeded());
    }

    const UserCard::Parts& card() const { return fragment->userCard()->parts(); }

    ManualClock clock{1'000'000};
    support::TicketUnreadState badges;
    std::unique_ptr<state::Container> container;
    std::unique_ptr<ProfileFragment> fragment;
    QStringList log;
    QList<SupportEntry> entries;
    // build() already causes refreshes of its own, so tests compare with a count taken just before
    // the action.
    int refreshes = 0;
    bool fail = false;
};

TEST_F(ProfileFragmentTest, ShowsTheCardsAndTheirPressesReachTheirTargets)
{
    UserInfo user{QStringLiteral("alice@example.com"), QStringLiteral("u"), 1250, 300};
    // There is a quota but no plan id; the checks below show that a quota alone does not bring up
    // the usage bar.
    SubscribeInfo info;
    info.transferEnable = 100;
    build(user, info);
    EXPECT_EQ(fragment->bodyState(), QStringLiteral("content"));
    ASSERT_TRUE(card().balance);
    EXPECT_EQ(card().balance->text(), QStringLiteral("$12.50"));

    // No plan: only the offer to buy one; no expiry, usage or plan mark that would contradict it.
    EXPECT_EQ(card().plan->text(), QStringLiteral("No subscription"));
    EXPECT_EQ(card().expiry, nullptr);
    EXPECT_EQ(card().usage, nullptr);
    EXPECT_EQ(card().usageBar, nullptr);
    EXPECT_EQ(card().devices, nullptr);
    // The buy button switches to the plans tab.
    QAbstractButton* buy = card().buy;
    ASSERT_TRUE(buy);
    buy->click();
    EXPECT_EQ(log, QStringList{QStringLiteral("plans")});

    // The eye masks the e-mail.
    card().eye->click();
    // The tooltip carries the whole address as shown, while the label's own text may be shortened
    // to fit.
    EXPECT_EQ(card().email->toolTip(), QStringLiteral("a****e.com"));

    // The ticket entry clears the dot before it opens; the order badge follows the counts.
    badges.updateFromStat({150, 2});
    const SupportCard::Row orders = fragment->supportCard()->rowOf(SupportEntry::orders);
    ASSERT_TRUE(orders.badge);
    // 150 orders exceed the cap of 99.
    EXPECT_EQ(orders.badge->text(), QStringLiteral("99+"));
    QWidget* tickets = fragment->supportCard()->rowOf(SupportEntry::myTickets).row;
    ASSERT_TRUE(tickets);
    QTest::mouseClick(tickets, Qt::LeftButton);
    EXPECT_EQ(entries, QList<SupportEntry>{SupportEntry::myTickets});

    // The logout card runs the sequence to the login screen.
    QTest::mouseClick(fragment->logoutCard(), Qt::LeftButton);
    // Logout is a chain of awaited steps, so the login screen may come after the click has
    // returned.
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return log.contains(QStringLiteral("login")); }));
}

TEST_F(ProfileFragmentTest, TheUserCardFitsAPhoneAndRenewsInTheErrorContainerColours)
{
    UserInfo user{QStringLiteral("a.rather.long.address.of.alice@mail.example.com"), QStringLiteral("u"), 0, 0};
    SubscribeInfo info;
    info.transferEnable = 100;
    info.plan.id = 7;
    info.plan.name = QStringLiteral("Premium");
    // Three days is close enough to the end for the renew button to appear.
    info.expiredAt = clock.now().addDays(3).toSecsSinceEpoch();
    build(user, info);
    const ui::Theme& theme = ui::Theme::of(fragment.get());

    EXPECT_NE(card().expiry, nullptr);
    EXPECT_NE(card().usage, nullptr);
    EXPECT_NE(card().usageBar, nullptr);
    EXPECT_EQ(card().plan->text(), QStringLiteral("✓ Premium"));
    ToneButton* renew = card().renew;
    ASSERT_TRUE(renew);
    EXPECT_EQ(renew->colors().container, theme.color(ui::ColorRole::errorContainer));
    EXPECT_EQ(renew->colors().content, theme.color(ui::ColorRole::onErrorContainer));
    // Painted in them: the middle of the button's left half is the container colour.
    const QImage shot = renew->grab().toImage();
    // Twelve pixels from the left edge at half height lies on the button's fill, clear of its
    // text, so the pixel shows the painted colour and not merely the one that was set.
    EXPECT_EQ(QColor(shot.pixel(12, shot.height() / 2)).rgb(), theme.color(ui::ColorRole::errorContainer).rgb());

    QLabel* email = card().email;
    QWidget* eye = card().eye;
    ASSERT_TRUE(email && eye);
    // Wide: the whole address, the eye right after it.
    EXPECT_EQ(email->text(), user.email);
    EXPECT_LE(eye->x() - (email->x() + email->width()), 8);

    // At the phone width the address is cut with an ellipsis and still ends before the eye.
    fragment->resize(380, 1400);
    // Delivers the resize and layout events first; the new text may still follow later, hence the
    // wait.
    QCoreApplication::processEvents();
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return email->text() != user.email; }));
    EXPECT_TRUE(email->text().endsWith(QStringLiteral("…")));
    // The shortened text has to fit the label in its own font, otherwise it would be clipped after
    // the ellipsis had been worked out.
    EXPECT_LE(email->fontMetrics().horizontalAdvance(email->text()), email->width());
    EXPECT_LE(email->x() + email->width(), eye->x());
    EXPECT_EQ(email->toolTip(), user.email);
}

TEST_F(ProfileFragmentTest, PullingTheCardsDownRefreshesThemOnce)
{
    // Created before the tab, so that the pull indicator's animation can be moved on by hand
    // further down.
    ui::ManualAnimationDriver driver;
    build(UserInfo{QStringLiteral("alice@example.com"), QStringLiteral("u"), 1250, 300}, SubscribeInfo{});
    const int before = refreshes;
    // A QPointer turns null when the widget is deleted, and the refresh may replace it. That is
    // why the wait and the final check both allow for a missing indicator.
    QPointer<widgets::PullToRefresh> pull = korvel::testing::shownPull(fragment.get());
    ASSERT_TRUE(pull);
    EXPECT_EQ(pull->area(), fragment->contentArea());
    ASSERT_TRUE(korvel::testing::pullDown(pull));
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return !pull || !pull->isRefreshing(); }));
    EXPECT_EQ(refreshes, before + 1);
    QCoreApplication::processEvents();
    // Goes 100 ms past the closing animation, so the ring must be gone by then.
    driver.advance(widgets::PullToRefresh::kFinishMs + 100);
    if (pull) {
        EXPECT_FALSE(pull->ring()->isVisible());
    }
    EXPECT_EQ(fragment->bodyState(), QStringLiteral("content"));
}

TEST_F(ProfileFragmentTest, TheErrorViewRetries)
{
    // Set before build(), whose own first load has to fail for the error view to appear.
    fail = true;
    build(std::nullopt, std::nullopt);
    EXPECT_EQ(fragment->bodyState(), QStringLiteral("error"));
    ASSERT_TRUE(fragment->errorText());
    EXPECT_EQ(fragment->errorText()->text(), l10n::currentAppLocalizations().networkConnectionFailed());
    const int before = refreshes;
    fragment->retryButton()->click();
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return refreshes == before + 1; }));
    EXPECT_EQ(fragment->bodyState(), QStringLiteral("error"));
}

// The gift card is a component of its own with an outline: it stands between the rows without dividers beside it,
// inset so that its edges keep clear of the card's, and it is kept (with what was typed) across redraws.
TEST(SupportCardGiftCard, TheComponentSitsInsetWithoutDividersAndSurvivesRedraws)
{
    SupportCard card;
    int builds = 0;
    card.setGiftCardBuilder([&builds](QWidget* parent) {
        ++builds;
        auto* panel = new QLabel(QStringLiteral("gift"), parent);
        panel->setObjectName(QStringLiteral("panel"));
        // A fixed height gives the panel a definite place to measure, and it cannot be mistaken
        // for a divider, which is one pixel high.
        panel->setFixedHeight(46);
        return panel;
    });
    const auto entry = [](SupportEntry which, const char* icon, const char* title) {
        SupportRowValues values;
        values.entry = which;
        values.icon = QString::fromUtf8(icon);
        values.title = QString::fromUtf8(title);
        return values;
    };
    // The gift card stands in the middle, so it has a neighbour on both sides where a divider
    // could wrongly appear.
    const QList<SupportRowValues> rows{
        entry(SupportEntry::knowledgeCenter, "book", "Usage documentation"),
        entry(SupportEntry::giftCard, "card_giftcard", "Redeem gift card"),
        entry(SupportEntry::changePassword, "lock_reset", "Change password"),
    };
    card.setRows(rows);
    card.resize(400, card.sizeHint().height());
    card.show();
    QCoreApplication::processEvents();
    QWidget* panel = card.giftCard();
    ASSERT_TRUE(panel);
    const QWidget* before = card.rowOf(SupportEntry::knowledgeCenter).row;
    const QWidget* after = card.rowOf(SupportEntry::changePassword).row;
    ASSERT_TRUE(before && after);
    EXPECT_GT(panel->x(), 1) << "inset from the card's edge";
    EXPECT_LT(panel->geometry().right(), card.width() - 2);
    // In Qt bottom() is the last row of pixels inside a rectangle, so bottom() + 1 is the first
    // one below it. Being greater than that demands a real gap.
    EXPECT_GT(panel->y(), before->geometry().bottom() + 1);
    EXPECT_LT(panel->geometry().bottom() + 1, after->y());
    // Nothing but gap between the rows and the panel: no divider lines.
    for (const QFrame* line : card.findChildren<QFrame*>()) {
        // QLabel derives from QFrame, so the search also finds labels; the height of one pixel
        // picks out the divider lines. The rectangle below covers just the gap: with the upper row
        // ending at pixel 47 and the lower one starting at 110, it spans 48 to 109.
        if (line->isVisible() && line->height() == 1) {
            EXPECT_FALSE(line->geometry().intersects(
                QRect(0, before->geometry().bottom() + 1, card.width(), after->y() - before->geometry().bottom() - 1)));
        }
    }

    // Setting the same rows again forces a redraw; the same pointer and a single build prove that
    // the panel was reused, which is what keeps typed text.
    card.setRows(rows);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.giftCard(), panel);
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(panel->isVisible());
    card.setRows({rows[0], rows[2]});
    QCoreApplication::processEvents();
    EXPECT_EQ(card.giftCard(), panel);
    EXPECT_FALSE(panel->isVisible()) << "kept, hidden, while its entry is not shown";
}

TEST(LogoutConfirmation, YesStandsOnTheErrorColourAndAcceptsWhileCancelDoesNot)
{
    // A new dialog for each button, since a click finishes the dialog.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "Cancel");
        std::unique_ptr<app::MessageDialog> dialog(makeLogoutDialog());
        QPushButton* confirm = dialog->confirmButton();
        QPushButton* cancel = dialog->cancelButton();
        ASSERT_TRUE(confirm && cancel);
        EXPECT_EQ(confirm->text(), l10n::texts().confirmLogout());
        EXPECT_EQ(ui::buttonToneOf(confirm), ui::ButtonTone::error);
        EXPECT_EQ(ui::buttonToneOf(cancel), ui::ButtonTone::normal);
        (yes ? confirm : cancel)->click();
        // A QDialog's result starts as Rejected, so the Cancel pass checks that the click does not
        // accept, and the Yes pass that it changes the result.
        EXPECT_EQ(dialog->result() == QDialog::Accepted, yes);
    }
}

} // namespace
} // namespace korvel::home
