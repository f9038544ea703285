/*
 * Shows dialogs and short messages through one service and checks what the caller gets back. The
 * service puts a DialogRoute on a navigator and hands messages to a StatusManager; the fixture
 * builds both over one window and drives them with a clock moved by hand. A shown dialog's task
 * yields an optional code: the code of the button pressed, or none when the dialog was dismissed.
 * Tests advance by kEnterMs before they act on a dialog and by kExitMs before they open the next,
 * and they wait on the event loop for the answer.
 */
#include "navigation/overlay_dialog_service.h"

#include "navigation/dialog_route.h"

#include "base/errors.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvel::navigation {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::start;
using korvel::testing::waitUntil;

// A blank first page, so there is something for the barrier to blur.
class HomePage : public Route {
protected:
    QWidget* createWidget(QWidget* host) override { return new QLabel(QStringLiteral("home"), host); }
};

class OverlayDialogServiceTest : public ::testing::Test {
protected:
    OverlayDialogServiceTest() : root(&window, clock), messages(&window, clock), dialogs(&root, &messages)
    {
        window.resize(800, 600);
        root.resize(800, 600);
        start(root.push(new HomePage));
        window.show();
        QApplication::setActiveWindow(&window);
    }

    // Null when the current route is not a dialog. The helpers below use the result unchecked, so
    // a dialog has to be open when they are called.
    DialogRoute* openRoute() const { return qobject_cast<DialogRoute*>(root.currentRoute()); }

    void clickBarrier()
    {
        ModalBarrier* barrier = openRoute()->barrier();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), barrier->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // Sent straight to the barrier, so what lies on top of it at that point plays no part.
        QApplication::sendEvent(barrier, &press);
    }

    void pressEscape(QWidget* target)
    {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &escape);
    }

    // Made without a parent, since the route places it. When it is not cancelable there is no
    // cancel button at all, and cancelButton() gives null.
    static app::MessageDialog* message(bool cancelable)
    {
        return app::makeMessageDialog(QStringLiteral("tip"), QStringLiteral("Delete?"), cancelable,
                                      QStringLiteral("Cancel"), QStringLiteral("Confirm"));
    }

    // The order matters: the service points to the navigator and the message manager, and these
    // use the window and the clock. Destruction runs backwards, so each goes before what it
    // depends on.
    ManualClock clock;
    QWidget window;
    Navigator root;
    StatusManager messages;
    OverlayDialogService dialogs;
};

TEST_F(OverlayDialogServiceTest, MessageDialogAnswersWithItsButtons)
{
    struct Answer {
        const char* name;
        // A pointer to the getter and not to a button, because every row makes a new dialog whose
        // buttons do not exist yet when the table is built.
        QPushButton* (app::MessageDialog::*button)() const;
        std::optional<int> expected;
    };
    for (const Answer& answer : {Answer{"confirm", &app::MessageDialog::confirmButton, QDialog::Accepted},
                                 Answer{"cancel", &app::MessageDialog::cancelButton, app::kCancelCode}}) {
        SCOPED_TRACE(answer.name);
        app::MessageDialog* dialog = message(true);
        // The arguments after the dialog are a widget that picks the navigator, whether the dialog
        // may be dismissed, and whether the barrier blurs. A null widget means the root navigator.
        auto shown = start(dialogs.showCommonDialog(dialog, nullptr, true, true));
        ASSERT_NE(openRoute(), nullptr);
        EXPECT_EQ(openRoute()->dialog(), dialog);
        clock.advance(DialogRoute::kEnterMs);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->messageLabel()->text(), "Delete?");
        (dialog->*answer.button)()->click();
        ASSERT_TRUE(waitUntil([&] { return shown->done; }));
        EXPECT_EQ(shown->value, answer.expected);
        clock.advance(DialogRoute::kExitMs);
        EXPECT_EQ(root.routes().size(), 1u);
    }
}

TEST_F(OverlayDialogServiceTest, OnlyADismissibleDialogYieldsToEscapeBackAndTheBarrier)
{
    enum Way { escape, back, barrier };
    for (Way way : {escape, back, barrier}) {
        SCOPED_TRACE(way);
        auto dismiss = [&](QDialog* dialog) {
            // The key goes to a button inside the dialog, as it would with real focus. QDialog by
            // itself rejects on Escape, so the forced dialog below also proves that this default
            // is held back.
            if (way == escape) {
                pressEscape(qobject_cast<app::MessageDialog*>(dialog)->confirmButton());
            } else if (way == back) {
                root.handleBack();
            } else {
                clickBarrier();
            }
        };

        app::MessageDialog* forced = message(false);
        EXPECT_EQ(forced->cancelButton(), nullptr);
        auto answered = start(dialogs.showCommonDialog(forced, nullptr, false, true));
        clock.advance(DialogRoute::kEnterMs);
        dismiss(forced);
        // The attempt must leave the same dialog open and still usable: its confirm button answers
        // as usual afterwards.
        EXPECT_EQ(openRoute()->dialog(), forced) << "still open";
        forced->confirmButton()->click();
        ASSERT_TRUE(waitUntil([&] { return answered->done; }));
        EXPECT_EQ(answered->value, std::optional<int>(QDialog::Accepted));
        clock.advance(DialogRoute::kExitMs);

        auto dismissed = start(dialogs.showCommonDialog(message(true), nullptr, true, true));
        clock.advance(DialogRoute::kEnterMs);
        dismiss(openRoute()->dialog());
        ASSERT_TRUE(waitUntil([&] { return dismissed->done; }));
        // The task has finished, and the code inside is empty. This keeps a dismissal apart from
        // the cancel button, which answers with kCancelCode.
        EXPECT_EQ(dismissed->value, std::optional<std::optional<int>>(std::optional<int>()));
        clock.advance(DialogRoute::kExitMs);
        EXPECT_EQ(root.routes().size(), 1u);
    }
}

TEST_F(OverlayDialogServiceTest, BarrierDimsAndBlursUnlessToldNot)
{
    for (bool filter : {true, false}) {
        auto shown = start(dialogs.showCommonDialog(message(true), nullptr, true, filter));
        ModalBarrier* barrier = openRoute()->barrier();
        EXPECT_EQ(barrier->color().rgba(), DialogRoute::kBarrierColor);
        // The flag switches the blurred backdrop alone; the dimming colour is the same in both
        // passes, and the barrier covers the whole navigator.
        EXPECT_EQ(barrier->hasBackdrop(), filter);
        EXPECT_EQ(barrier->geometry(), root.rect());
        root.pop();
        ASSERT_TRUE(waitUntil([&] { return shown->done; }));
        clock.advance(DialogRoute::kExitMs);
    }
}

TEST_F(OverlayDialogServiceTest, DialogStaysInsideASmallWindow)
{
    window.resize(320, 480);
    // No layout ties the navigator to the window in this fixture, so both are resized.
    root.resize(320, 480);
    ASSERT_TRUE(waitUntil([&] { return window.size() == QSize(320, 480); }));
    auto shown = start(dialogs.showCommonDialog(message(true), nullptr, true, true));
    clock.advance(DialogRoute::kEnterMs);
    const QRect card = openRoute()->content()->geometry();
    // The navigator's area is shrunk by kEdgeGap on all four sides, and the card has to fit into
    // what remains.
    EXPECT_TRUE(
        root.rect()
            .adjusted(DialogRoute::kEdgeGap, DialogRoute::kEdgeGap, -DialogRoute::kEdgeGap, -DialogRoute::kEdgeGap)
            .contains(card))
        << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
    root.pop();
}

TEST_F(OverlayDialogServiceTest, DialogOverANestedPageOpensOnThatPagesNavigator)
{
    auto* nested = new Navigator(root.currentRoute()->widget(), clock);
    nested->resize(300, 300);
    start(nested->push(new HomePage));
    nested->show();
    // The widget given belongs to the nested page, so the dialog lands there: the nested stack
    // grows to two while the root stays at one.
    auto shown = start(dialogs.showCommonDialog(message(true), nested->currentRoute()->widget(), true, false));
    EXPECT_EQ(nested->routes().size(), 2u);
    EXPECT_EQ(root.routes().size(), 1u);
    nested->pop();
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
}

TEST_F(OverlayDialogServiceTest, NotifierShowsTheMessageWithItsActionAndTone)
{
    int pressed = 0;
    dialogs.showNotifier(QStringLiteral("Saved"), MessageActionState{QStringLiteral("Undo"), [&pressed] { ++pressed; }},
                         app::MessageTone::error);
    ASSERT_TRUE(messages.shown());
    EXPECT_EQ(messages.shown()->text, "Saved");
    EXPECT_EQ(messages.shownTone(), app::MessageTone::error);
    QPushButton* action = messages.actionButton();
    EXPECT_EQ(action->text(), "Undo");
    // One click does both: it runs the action's callback and takes the message down.
    action->click();
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(messages.shown());
}

TEST(OverlayDialogServiceWithoutRoot, FailsToShowADialogAndShowsNoMessage)
{
    OverlayDialogService dialogs(nullptr, nullptr);
    EXPECT_FALSE(dialogs.hasRoot());
    // A message with nowhere to go is dropped quietly, while a dialog must fail, because its
    // caller waits for an answer that could not come. The error surfaces when the task is awaited.
    dialogs.showNotifier(QStringLiteral("nobody hears this"), std::nullopt, app::MessageTone::normal);
    EXPECT_THROW(awaitTask(dialogs.showCommonDialog(new QDialog, nullptr, true, true)), StateError);
}

} // namespace
} // namespace korvel::navigation
