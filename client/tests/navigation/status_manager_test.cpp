/*
 * Checks how the status manager queues, times and draws its messages over a shown window, with a
 * clock that the tests move by hand. The tests post messages through the fixture and then read
 * back the text, the card, its action button or the timers. Expiry follows clock.advance, so three
 * seconds are exact and need no real waiting. Focus, resizing and clicks go through Qt's own event
 * handling, so those steps need a real window and, in places, a wait.
 */
#include "navigation/status_manager.h"

#include "navigation/overlay_colors.h"

#include "support/event_wait.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvel::navigation {
namespace {

class StatusManagerTest : public ::testing::Test {
protected:
    StatusManagerTest() : messages(&window, clock)
    {
        window.resize(1000, 700);
        window.show();
    }

    QString shownText() const { return messages.shown() ? messages.shown()->text : QStringLiteral("<none>"); }

    // Members are built in this order and destroyed in reverse, so the clock and the window that
    // messages is given exist before it and outlive it.
    ManualClock clock;
    QWidget window;
    StatusManager messages;
};

TEST_F(StatusManagerTest, MessagesShowOneAfterAnotherForThreeSecondsEach)
{
    messages.message(QStringLiteral("one"));
    messages.message(QStringLiteral("two"));
    messages.message(QStringLiteral("three"));
    const struct {
        qint64 atMs;
        const char* shown;
    } timeline[] = {{0, "one"}, {2999, "one"}, {3000, "two"}, {5999, "two"}, {6000, "three"}, {9000, "<none>"}};
    qint64 now = 0;
    for (const auto& step : timeline) {
        // advance takes a distance, while the table holds absolute times: the step from 2999 to
        // 3000 moves the clock by 1 ms, which pins the change from "one" to "two" to that very
        // millisecond.
        clock.advance(step.atMs - now);
        now = step.atMs;
        EXPECT_EQ(shownText(), QString::fromLatin1(step.shown)) << step.atMs << " ms";
    }
    EXPECT_FALSE(messages.card()->isVisible());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(StatusManagerTest, ActionOrSwipeShowsTheNextMessageAtOnce)
{
    int undone = 0;
    messages.message(QStringLiteral("deleted"), MessageActionState{QStringLiteral("Undo"), [&] { ++undone; }});
    messages.message(QStringLiteral("second"));
    messages.message(QStringLiteral("third"));
    clock.advance(1000);
    messages.actionButton()->click();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(shownText(), "second");
    EXPECT_FALSE(messages.actionButton()->isVisibleTo(&window));

    QWidget* card = messages.card();
    // A swipe of 180 px to the left, from x = 200 to x = 20, with no move event between, so the
    // card has to judge it from the press and release alone. Both events go straight to the card,
    // without a hit test.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 20), card->mapToGlobal(QPointF(200, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), card->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(card, &press);
    QApplication::sendEvent(card, &release);
    EXPECT_EQ(shownText(), "third");
    // The third one has its own full 3 s.
    clock.advance(StatusManager::kMessageMs - 1);
    EXPECT_EQ(shownText(), "third");
    clock.advance(1);
    EXPECT_EQ(shownText(), "<none>");

    // From the keyboard: Escape dismisses the message on show, and only while one shows.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    messages.message(QStringLiteral("fourth"));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(shownText(), "<none>");
}

TEST_F(StatusManagerTest, CancelTakesAPendingMessageOut)
{
    messages.message(QStringLiteral("one"));
    messages.message(QStringLiteral("two"));
    messages.message(QStringLiteral("three"));
    // The message on show is not counted: of three posted, one is shown and two wait.
    EXPECT_EQ(messages.pendingCount(), 2);
    messages.cancel(QStringLiteral("no such id"));
    EXPECT_EQ(messages.pendingCount(), 2);
    // Ids are fresh UUIDs; cancel the shown one and let the second run out, leaving only the third.
    messages.cancel(messages.shown()->id);
    // Cancelling the shown message brings up the next at once, with no time passed on the clock.
    EXPECT_EQ(shownText(), "two");
    clock.advance(StatusManager::kMessageMs);
    EXPECT_EQ(shownText(), "three");
}

TEST_F(StatusManagerTest, CardStaysAtTheTopRightAtMost500WideWithThreeLines)
{
    // 2000 letters become 400 times "word ", which is far more than three lines and has spaces to
    // wrap at.
    messages.message(QString(2000, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("word ")));
    QWidget* card = messages.card();
    EXPECT_EQ(card->width(), StatusManager::kMaxWidth);
    // QRect::right() is x + width - 1, hence the extra 1.
    EXPECT_EQ(card->geometry().right(), window.width() - StatusManager::kMargin - 1);
    EXPECT_EQ(card->y(), StatusManager::kTopGap);
    messages.setTopOffset(96);
    EXPECT_EQ(card->y(), 96 + StatusManager::kTopGap) << "below the pages' top bars";
    EXPECT_LE(card->height(), 3 * card->fontMetrics().lineSpacing() + 40);

    window.resize(380, 400);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return window.width() == 380; }));
    EXPECT_EQ(card->width(), 380 - 2 * StatusManager::kMargin) << "follows the window";
}

TEST_F(StatusManagerTest, AnErrorMessageStandsOnTheErrorContainerAndTheNextOneOnTheInverseSurface)
{
    messages.message(QStringLiteral("renewal failed"), std::nullopt, app::MessageTone::error);
    messages.message(QStringLiteral("saved"));
    // Inside the card's body, away from the text: the colour the card is filled with.
    auto fill = [&] { return messages.card()->grab().toImage().pixelColor(messages.card()->width() - 24, 8); };
    EXPECT_EQ(messages.shownTone(), app::MessageTone::error);
    // grab() paints the card into a pixmap, so this compares the painted colour, not a stored one.
    EXPECT_EQ(fill(), overlayColors(messages.card()).errorContainer);
    EXPECT_TRUE(messages.errorIcon()->isVisibleTo(messages.card()));

    clock.advance(StatusManager::kMessageMs);
    EXPECT_EQ(shownText(), "saved");
    EXPECT_EQ(messages.shownTone(), app::MessageTone::normal);
    EXPECT_EQ(fill(), overlayColors(messages.card()).inverseSurface);
    EXPECT_FALSE(messages.errorIcon()->isVisibleTo(messages.card()));
}

TEST_F(StatusManagerTest, OnlyTheActionButtonTakesAClickOverTheCard)
{
    auto* beneath = new QPushButton(QStringLiteral("first"), &window);
    beneath->setGeometry(window.width() - 200, StatusManager::kTopGap + 4, 100, 30);
    beneath->show();
    int clicked = 0;
    QObject::connect(beneath, &QPushButton::clicked, [&] { ++clicked; });
    int undone = 0;
    messages.message(QStringLiteral("deleted"), MessageActionState{QStringLiteral("Undo"), [&] { ++undone; }});
    // Without this overlap the clicks below would prove nothing about the card.
    ASSERT_TRUE(messages.card()->geometry().contains(beneath->geometry().center()));
    EXPECT_EQ(window.childAt(beneath->geometry().center()), beneath);
    // The click goes to the window's handle, so Qt itself picks the widget under the point; a
    // click sent to the button would reach it whatever lay above.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, beneath->geometry().center());
    EXPECT_EQ(clicked, 1);
    QPushButton* action = messages.actionButton();
    // The action's geometry is read as window coordinates, which fits only a direct child of the
    // window, not of the card.
    EXPECT_EQ(window.childAt(action->geometry().center()), action);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, action->geometry().center());
    EXPECT_EQ(undone, 1);
}

} // namespace
} // namespace korvel::navigation
