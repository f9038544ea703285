/*
 * Shows real dialogs and status bar messages over a visible main window, plays the user by
 * clicking buttons and sending key events, and checks what the caller gets back. A dialog test
 * starts showCommonDialog, acts on the open dialog, and only then awaits the task; awaiting it
 * first would leave nobody to answer.
 */
#include "app/dialog_service.h"

#include "support/event_wait.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

class QtDialogServiceTest : public ::testing::Test {
protected:
    QtDialogServiceTest() : dialogs(&window) { window.show(); }

    // The open dialog over the window, once it is there.
    QDialog* openDialog()
    {
        // The lookup finds a dialog only once it is a descendant of the window. If the wait runs
        // out, the last lookup is returned, null included.
        QDialog* found = nullptr;
        waitUntil([&] {
            found = window.findChild<QDialog*>();
            return found && found->isVisible();
        });
        return found;
    }

    // Declared before the service, which takes its address, so the window is built first and
    // destroyed last.
    QMainWindow window;
    QtDialogService dialogs;
};

TEST_F(QtDialogServiceTest, MessageDialogAnswersWithItsButtons)
{
    // A cancel button answers with kCancelCode, not with an empty value, which is kept for a
    // dialog that was dismissed.
    for (auto [button, expected] : {std::pair{"confirm", std::optional<int>(QDialog::Accepted)},
                                    std::pair{"cancel", std::optional<int>(kCancelCode)}}) {
        SCOPED_TRACE(button);
        QDialog* dialog = makeMessageDialog(QStringLiteral("tip"), QStringLiteral("Delete?"), true,
                                            QStringLiteral("Cancel"), QStringLiteral("Confirm"));
        QCoro::Task<std::optional<int>> shown = dialogs.showCommonDialog(dialog, nullptr, true, true);
        QDialog* open = openDialog();
        ASSERT_EQ(open, dialog);
        EXPECT_EQ(open->findChild<QLabel*>(QStringLiteral("message"))->text(), "Delete?");
        open->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        EXPECT_EQ(awaitTask(std::move(shown)), expected);
    }
}

TEST_F(QtDialogServiceTest, EscapeDismissesOnlyADismissibleDialog)
{
    // False together with an empty cancel text gives a dialog that has only the confirm button.
    QDialog* dialog = makeMessageDialog(QStringLiteral("tip"), QStringLiteral("text"), false, {}, QStringLiteral("OK"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("cancel")), nullptr);
    QCoro::Task<std::optional<int>> shown = dialogs.showCommonDialog(dialog, nullptr, false, true);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(openDialog(), &escape);
    // Escape must leave this dialog open; its button still closes it with the usual answer.
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    EXPECT_EQ(awaitTask(std::move(shown)), QDialog::Accepted);

    QDialog* dismissible = makeMessageDialog(QStringLiteral("tip"), QStringLiteral("text"), true,
                                             QStringLiteral("Cancel"), QStringLiteral("OK"));
    QCoro::Task<std::optional<int>> dismissed = dialogs.showCommonDialog(dismissible, nullptr, true, true);
    QApplication::sendEvent(openDialog(), &escape);
    // Dismissal gives an empty answer, so a caller can tell it from a pressed cancel button.
    EXPECT_EQ(awaitTask(std::move(dismissed)), std::nullopt);
}

TEST_F(QtDialogServiceTest, NotifierShowsInTheStatusBarWithItsAction)
{
    int pressed = 0;
    const MessageActionState undo{QStringLiteral("Undo"), [&pressed] { ++pressed; }};
    dialogs.showNotifier(QStringLiteral("Saved"), undo);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Saved");
    auto* button = window.statusBar()->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(pressed, 1);
    // Pressing the action also takes the message away, so the same action is not left on offer.
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
}

TEST(QtDialogServiceWithoutRoot, FailsToShowADialog)
{
    QtDialogService dialogs(nullptr);
    EXPECT_FALSE(dialogs.hasRoot());
    // Without a root the caller gets an error, since an empty answer would read as a dismissal.
    EXPECT_THROW(awaitTask(dialogs.showCommonDialog(new QDialog, nullptr, true, true)), StateError);
}

} // namespace
} // namespace korvel::app
