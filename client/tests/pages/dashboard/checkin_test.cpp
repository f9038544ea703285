/*
 * Drives the check-in controller, by itself and under its dialog, against a scripted panel and a
 * clock moved by hand. A typical test queues answers, builds a controller from panel(),
 * preferences, kKey and a clock, then awaits doCheckIn() or clicks the dialog's button. A request
 * takes one answer off the queue, after the gate if one is set, and its value or exception decides
 * the flags, the text, the widgets and whether a date is stored. Storing is checked by polling, as
 * the date need not be on record when the result text appears.
 */
#include "pages/dashboard/checkin_controller.h"
#include "pages/dashboard/checkin_dialog.h"

#include "async/completion.h"
#include "l10n/app_localizations.h"
#include "pages/screen/readable_colour.h"
#include "panel/panel_error.h"
#include "storage/preferences.h"
#include "support/event_wait.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

const QString kKey = QStringLiteral("checkin_last_shown_date_ann@example.com");

// The panel's answers in order; each request waits until the test lets it through when `gate` is set.
class CheckinTest : public ::testing::Test {
protected:
    CheckinTest() : preferences(dir.filePath(QStringLiteral("shared_preferences.json")))
    {
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    }

    CheckinController::CheckIn panel()
    {
        // A coroutine lambda reads its captured this from the closure object, not from the
        // coroutine frame, so the closure and the fixture must both outlive a running request.
        return [this]() -> QCoro::Task<QString> {
            // Counted before the gate, so a held request already shows up in requests.
            ++requests;
            if (gate) {
                // The frame keeps its own copy through the wait. Completing the one in gate has to
                // wake it, so the copies must share one state.
                const Completer<> waitFor = *gate;
                co_await waitFor.future();
            }
            // The answer leaves the queue before it runs, so one that throws is used up too.
            // takeFirst() needs a non-empty list: queue at least one answer per expected request.
            const std::function<QString()> answer = answers.takeFirst();
            co_return answer();
        };
    }

    std::optional<QString> stored() { return awaitTask(preferences.getString(kKey)); }

    // Declared before preferences, because the constructor derives the file path from it and
    // members are built in this order. They are destroyed in reverse, so the directory outlives
    // preferences.
    QTemporaryDir dir;
    storage::Preferences preferences;
    ManualClock clock{0, QDateTime(QDate(2025, 3, 7), QTime(12, 0))};
    QList<std::function<QString()>> answers;
    std::optional<Completer<>> gate;
    int requests = 0;
};

// Throws and never returns; the QString return type lets a lambda written as return refuse(...)
// deduce the type that the answers list holds. The controller shows the text, stores no date and
// lets the user try again.
QString refuse(const QString& text) { throw panel::MessageError(text); }
// This error type closes the day instead: its text is shown, the date is stored as after a
// success, and a later doCheckIn() sends nothing.
QString refuseForGood(const QString& text) { throw panel::RefusalError(text); }

TEST_F(CheckinTest, SuccessStoresTodayUnderTheKeyAndShowsThePanelsText)
{
    answers << [] { return QStringLiteral("You got 512 MB"); };
    CheckinController c(panel(), preferences, kKey, clock);
    awaitTask(c.doCheckIn());
    EXPECT_TRUE(c.done());
    EXPECT_FALSE(c.busy());
    EXPECT_EQ(c.resultText(), QStringLiteral("You got 512 MB"));
    EXPECT_TRUE(waitUntil([&] { return stored().has_value(); }));
    EXPECT_EQ(stored(), QStringLiteral("2025-03-07"));
    EXPECT_EQ(awaitTask(preferences.getString(QStringLiteral("checkin_last_shown_date"))), std::nullopt);

    // Done: no second request.
    awaitTask(c.doCheckIn());
    EXPECT_EQ(requests, 1);
}

TEST_F(CheckinTest, FailureTextsAndNothingStored)
{
    const struct {
        const char* name;
        std::function<QString()> answer;
        QString shown;
    } cases[] = {
        {"the panel's refusal", [] { return refuse(QStringLiteral("Already checked in today")); },
         QStringLiteral("Already checked in today")},
        {"signed out", [] { return refuse(QStringLiteral("Please login first")); },
         QStringLiteral("Please login first")},
        {"a refusal without words", [] { return refuse(QString()); }, QStringLiteral("Check-in failed")},
        // Never a raw technical text.
        {"a reply that cannot be read",
         []() -> QString { throw TypeError(QStringLiteral("check-in message is number")); },
         QStringLiteral("Check-in failed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning replaces the whole queue. The controller is new for each case too, while
        // preferences is shared, so the one check after the loop covers all four cases.
        answers = {c.answer};
        CheckinController controller(panel(), preferences, kKey, clock);
        awaitTask(controller.doCheckIn());
        EXPECT_FALSE(controller.done());
        EXPECT_FALSE(controller.busy());
        EXPECT_EQ(controller.resultText(), c.shown);
    }
    // Absence cannot be polled for, so pending work gets its chance first; an immediate read could
    // miss a date written late.
    korvel::testing::settle();
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(CheckinTest, APanelRefusalSettlesTheDayAndOffersOnlyClose)
{
    answers << [] { return refuseForGood(QStringLiteral("You have already checked in today")); };
    CheckinController controller(panel(), preferences, kKey, clock);
    CheckinDialog dialog(&controller);
    dialog.show();
    QTest::mouseClick(dialog.checkinButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return controller.resultText().has_value(); }));
    EXPECT_TRUE(controller.refused());
    EXPECT_FALSE(controller.done());
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("You have already checked in today"));
    EXPECT_FALSE(dialog.checkinButton()->isVisible()) << "no check-in offered after the panel said it is made";
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(waitUntil([&] { return stored().has_value(); }));
    EXPECT_EQ(stored(), QStringLiteral("2025-03-07"));
    awaitTask(controller.doCheckIn());
    EXPECT_EQ(requests, 1);
}

// A made check-in is news, a refusal for today is no fault of the user's, and only a real failure is in error red.
TEST_F(CheckinTest, TheResultBoxTakesTheColoursOfItsOutcome)
{
    struct Case {
        const char* name;
        std::function<QString()> answer;
        std::function<QColor(const ui::Theme&)> fill;
        bool errorRed;
    };
    const QList<Case> cases = {
        {"made", [] { return QStringLiteral("Check-in successful, you got 768 MB"); },
         [](const ui::Theme& t) { return screen::primaryBlock(t).fill; }, false},
        {"refused for today", [] { return refuseForGood(QStringLiteral("You have already checked in today")); },
         [](const ui::Theme& t) { return t.surfaceContainerHighest(); }, false},
        {"failed", [] { return refuse(QStringLiteral("Server busy")); },
         [](const ui::Theme& t) { return screen::errorBlock(t).fill; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers = {c.answer};
        CheckinController controller(panel(), preferences, kKey, clock);
        CheckinDialog dialog(&controller);
        dialog.show();
        QTest::mouseClick(dialog.checkinButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return controller.resultText().has_value(); }));
        const ui::Theme& theme = ui::Theme::of(&dialog);
        const QColor fill = dialog.resultBox()->palette().color(QPalette::Window);
        EXPECT_EQ(fill, c.fill(theme));
        // Compares with the error fill a second time: if a theme gave the refusal the same colour
        // as an error, the line above would pass and this one would fail.
        EXPECT_EQ(fill == screen::errorBlock(theme).fill, c.errorRed);
    }
}

TEST_F(CheckinTest, AnEmptySuccessTextReadsCheckinSuccessful)
{
    // Two spaces, not an empty string: text that is only whitespace must also fall back to the
    // standard words.
    answers << [] { return QStringLiteral("  "); };
    CheckinController c(panel(), preferences, kKey, clock);
    awaitTask(c.doCheckIn());
    EXPECT_EQ(c.resultText(), QStringLiteral("Check-in successful"));
}

TEST_F(CheckinTest, BusyRefusesASecondRequestAndTheDateIsTheOneWhenTheAnswerArrives)
{
    gate.emplace();
    // This is 100 ms before midnight, so the 200 ms added below lead to 00:00:00.100 on 8 March.
    ManualClock late{0, QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59, 900))};
    answers << [] { return QStringLiteral("ok"); };
    CheckinController c(panel(), preferences, kKey, late);
    auto first = korvel::testing::start(c.doCheckIn());
    EXPECT_TRUE(c.busy());
    EXPECT_FALSE(c.canClose());
    // This returns while the first request is still held. Had it sent a request of its own, it
    // would wait on the same gate and requests would be 2.
    awaitTask(c.doCheckIn());
    EXPECT_EQ(requests, 1);

    // The answer comes after midnight.
    late.advance(200);
    gate->complete();
    EXPECT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_TRUE(waitUntil([&] { return stored().has_value(); }));
    EXPECT_EQ(stored(), QStringLiteral("2025-03-08"));
}

// The description's break stays only while both its lines fit: else its first line would leave its last word alone.
TEST_F(CheckinTest, TheDescriptionKeepsItsBreakOnlyWhileBothLinesFit)
{
    CheckinController controller(panel(), preferences, kKey, clock);
    CheckinDialog dialog(&controller);
    const QString text = l10n::texts().checkinDesc();
    ASSERT_TRUE(text.contains(u'\n'));
    QFont font = dialog.descriptionLabel()->font();
    // The large size comes first: at 40 px the break turns into a space, and at 6 px it must come
    // back, so the label cannot work from its own already flattened text.
    for (const int pixels : {40, 6}) {
        SCOPED_TRACE(pixels);
        font.setPixelSize(pixels);
        dialog.descriptionLabel()->setFont(font);
        dialog.resize(dialog.sizeIn(QSize(1280, 800)));
        EXPECT_EQ(dialog.descriptionLabel()->text(), pixels == 6 ? text : QString(text).replace(u'\n', u' '));
    }
}

TEST_F(CheckinTest, DialogOffersLaterAndCheckInThenOnlyClose)
{
    answers << [] { return refuse(QStringLiteral("Server busy")); } << [] { return QStringLiteral("+1 GB"); };
    CheckinController controller(panel(), preferences, kKey, clock);
    CheckinDialog dialog(&controller);
    dialog.resize(dialog.sizeIn(QSize(1280, 800)));
    dialog.show();
    EXPECT_EQ(dialog.sizeIn(QSize(1280, 800)).width(), 360);
    // At 1280 there is room for the full 360; at 400 the width gives way to 328, leaving 72 for
    // both sides together.
    EXPECT_EQ(dialog.sizeIn(QSize(400, 800)).width(), 328);
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Later"));
    EXPECT_EQ(dialog.checkinButton()->text(), QStringLiteral("Check In Now"));
    EXPECT_TRUE(dialog.descriptionLabel()->isVisible());
    EXPECT_FALSE(dialog.resultBox()->isVisible());

    // A failure: the error box, both buttons remain.
    QTest::mouseClick(dialog.checkinButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return controller.resultText().has_value(); }));
    EXPECT_TRUE(dialog.resultBox()->isVisible());
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("Server busy"));
    EXPECT_FALSE(dialog.descriptionLabel()->isVisible());
    EXPECT_TRUE(dialog.checkinButton()->isVisible());

    // A retry that succeeds replaces the box; only Close remains.
    QTest::mouseClick(dialog.checkinButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return controller.done(); }));
    // The amount is held to its unit, so a wrapped line never leaves "GB" alone.
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("+1\u00A0GB"));
    EXPECT_FALSE(dialog.checkinButton()->isVisible());
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Close"));

    QSignalSpy closed(&dialog, &CheckinDialog::closeRequested);
    QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(CheckinTest, DialogButtonsAreDisabledWhileTheRequestRuns)
{
    gate.emplace();
    answers << [] { return QStringLiteral("ok"); };
    CheckinController controller(panel(), preferences, kKey, clock);
    CheckinDialog dialog(&controller);
    dialog.show();
    QSignalSpy closed(&dialog, &CheckinDialog::closeRequested);
    QTest::mouseClick(dialog.checkinButton(), Qt::LeftButton);
    EXPECT_TRUE(controller.busy());
    EXPECT_FALSE(dialog.closeButton()->isEnabled());
    EXPECT_FALSE(dialog.checkinButton()->isVisible());
    // A click on a disabled button must not emit closeRequested, so the dialog stays until the
    // answer is in.
    QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 0);
    gate->complete();
    EXPECT_TRUE(waitUntil([&] { return controller.done(); }));
    EXPECT_TRUE(dialog.closeButton()->isEnabled());
}

} // namespace
} // namespace korvel::dashboard
