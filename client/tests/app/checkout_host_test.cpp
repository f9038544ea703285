/*
 * Drives a CheckoutHost against a recording dialog service and a recording browser opener, and
 * checks what reaches the user for each request. The fixture builds a global state on a manual
 * clock and installs the recorder in it; makeHost then ties a host to a plain widget that plays
 * the screen. Messages go to the screen hooks when a test supplies them and otherwise land in the
 * recorder. Some tests destroy the widget halfway to see what the host still does without its
 * screen.
 */
#include "app/checkout_host.h"

#include "async/completion.h"
#include "l10n/app_localizations.h"
#include "providers/services.h"
#include "support/event_wait.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::start;
using korvel::testing::waitUntil;

// Records what would have been shown; a dialog stays open until it finishes.
class RecordingDialogs : public DialogService {
public:
    struct Shown {
        // Turns null when the dialog is deleted, so a record can outlive its dialog and a test can
        // wait for the deletion.
        QPointer<QDialog> dialog;
        QWidget* context = nullptr;
        bool dismissible = true;
    };

    bool hasRoot() const override { return true; }
    void showNotifier(const QString& text, const std::optional<MessageActionState>& action, MessageTone) override
    {
        // Both lists grow together, so the same index in notifiers and actions describes one
        // message; a message without an action still adds an empty entry.
        notifiers << text;
        actions << action;
    }
    QCoro::Task<std::optional<int>> showCommonDialog(QDialog* dialog, QWidget* context, bool dismissible, bool) override
    {
        // Recorded before the answer is looked at, so dialogs that are answered at once count too.
        shown << Shown{dialog, context, dismissible};
        // With a preset answer the dialog is never shown. It is deleted here because this method
        // disposes of the dialog it was handed on both paths.
        if (answer) {
            delete dialog;
            co_return answer;
        }
        // The lambda takes a copy of the completer, and completing that copy ends the wait on this
        // one's future.
        const Completer<int> finished;
        QObject::connect(dialog, &QDialog::finished, dialog, [finished](int code) { finished.complete(code); });
        const int code = co_await finished.future();
        // Deletion is left to the event loop, because the dialog's finished signal may still be on
        // the stack when the coroutine resumes.
        dialog->deleteLater();
        co_return code;
    }

    // Set: every dialog answers at once with it; none: dialogs stay open until they finish.
    std::optional<int> answer;
    QStringList notifiers;
    QList<std::optional<MessageActionState>> actions;
    QList<Shown> shown;
};

class CheckoutHostTest : public ::testing::Test {
protected:
    CheckoutHostTest() : globalState(clock)
    {
        // The language is fixed to English because tests compare against translated texts such as
        // "Orders".
        korvel::l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        // The container gets the same manual clock as the global state, so that both follow one
        // time.
        globalState.initContainer(AppState{}, Config{}, {providers::clockProvider.overrideWithValue(&clock)});
        globalState.setDialogService(&dialogs);
    }

    std::shared_ptr<CheckoutHost> makeHost(CheckoutScreens screens = {})
    {
        // The host gets a plain pointer; the fixture keeps ownership of the screen, which lets a
        // test destroy it while the host lives on.
        auto host = std::make_shared<CheckoutHost>(screen.get(), globalState, std::move(screens));
        // Replaces the opener so that no real browser starts. Each address handed over is logged,
        // and browserOpens is what the opener reports back.
        host->openUrl = [this](const QUrl& url) {
            opened << url;
            return browserOpens;
        };
        return host;
    }

    // The clock and the dialogs come before globalState, which is given the address of both, so
    // they are destroyed after it.
    ManualClock clock;
    RecordingDialogs dialogs;
    GlobalState globalState;
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
    QList<QUrl> opened;
    bool browserOpens = true;
};

TEST_F(CheckoutHostTest, MountedWhileTheScreenLives)
{
    const auto host = makeHost();
    EXPECT_TRUE(host->isMounted());
    host->showSnackBar(QStringLiteral("one"));
    // From here on the host has no screen: both later messages are dropped, and the recorder keeps
    // only "one".
    screen.reset();
    EXPECT_FALSE(host->isMounted());
    host->showSnackBar(QStringLiteral("two"));
    host->showErrorSnackBar(QStringLiteral("three"), false);
    EXPECT_EQ(dialogs.notifiers, QStringList{"one"});
}

TEST_F(CheckoutHostTest, OnlyWebAddressesReachTheBrowser)
{
    const auto host = makeHost();
    EXPECT_TRUE(awaitTask(host->openExternal(QUrl(QStringLiteral("https://pay.example/o/1")))));
    EXPECT_TRUE(awaitTask(host->openExternal(QUrl(QStringLiteral("http://127.0.0.1:8080/pay")))));
    // A refused link must give false without reaching the opener; the count of two after the loop
    // shows that only the web addresses got there.
    for (const char* link : {"file:///C:/Windows/System32/calc.exe", "javascript:alert(1)", "ms-settings:network"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(awaitTask(host->openExternal(QUrl(QString::fromLatin1(link)))));
    }
    EXPECT_EQ(opened.size(), 2);
    // The address itself is acceptable now, so the false result can only come from the opener's
    // own report.
    browserOpens = false;
    EXPECT_FALSE(awaitTask(host->openExternal(QUrl(QStringLiteral("https://pay.example/o/2")))));
}

TEST_F(CheckoutHostTest, ErrorSnackBarOffersTheOrders)
{
    QList<QWidget*> ordersShownFor;
    CheckoutScreens screens;
    screens.showOrders = [&](QWidget* context) { ordersShownFor << context; };
    const auto host = makeHost(screens);
    host->showErrorSnackBar(QStringLiteral("Unpaid order"), true);
    host->showErrorSnackBar(QStringLiteral("Sold out"), false);
    ASSERT_EQ(dialogs.actions.size(), 2);
    // The second argument of showErrorSnackBar decides: true attaches the orders action, false
    // leaves it empty.
    ASSERT_TRUE(dialogs.actions[0]);
    EXPECT_EQ(dialogs.actions[0]->actionText, u"Orders");
    EXPECT_FALSE(dialogs.actions[1]);
    dialogs.actions[0]->action();
    EXPECT_EQ(ordersShownFor, QList<QWidget*>{screen.get()});
    // The action of a screen that has gone does nothing.
    const MessageActionState action = *dialogs.actions[0];
    screen.reset();
    // The action was copied out beforehand and is run without its screen. The count stays at one,
    // so the hook is not handed a destroyed widget.
    action.action();
    EXPECT_EQ(ordersShownFor.size(), 1);
}

TEST_F(CheckoutHostTest, ScreenHooksGetTheScreen)
{
    struct Seen {
        QString text;
        qint64 durationMs = 0;
        bool error = false;
    };
    QList<Seen> snackBars;
    QList<panel::PaymentPageRequest> pages;
    QList<QWidget*> contexts;
    CheckoutScreens screens;
    screens.snackBar = [&](QWidget* context, const QString& text, qint64 durationMs, bool error,
                           const std::optional<MessageActionState>&) {
        contexts << context;
        snackBars << Seen{text, durationMs, error};
    };
    screens.paymentPage = [&](QWidget* context, panel::PaymentPageRequest request) -> QCoro::Task<> {
        contexts << context;
        pages << request;
        co_return;
    };
    screens.paymentWebView = [&](QWidget* context, QUrl) -> QCoro::Task<bool> {
        contexts << context;
        co_return true;
    };
    const auto host = makeHost(screens);
    // The duration is passed on to the hook unchanged, which is checked below as 2000 ms.
    host->showSnackBar(QStringLiteral("Opening"), 2'000);
    host->showErrorSnackBar(QStringLiteral("Failed"), false);
    panel::PaymentPageRequest page;
    page.tradeNo = QStringLiteral("T1");
    awaitTask(host->openPaymentPage(page));
    EXPECT_TRUE(awaitTask(host->openPaymentWebView(QUrl(QStringLiteral("https://pay.example")))));
    ASSERT_EQ(snackBars.size(), 2);
    EXPECT_EQ(snackBars[0].durationMs, 2'000);
    EXPECT_FALSE(snackBars[0].error);
    EXPECT_TRUE(snackBars[1].error);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].tradeNo, u"T1");
    // Four entries: two messages, one payment page and one web view, each called with the host's
    // own screen.
    EXPECT_EQ(contexts, QList<QWidget*>(4, screen.get()));
    // With a snackBar hook in place the dialog service gets no message, so nothing is shown twice.
    EXPECT_TRUE(dialogs.notifiers.isEmpty());

    // Without the commerce screens' hooks nothing is shown and nothing counts as paid.
    const auto bare = makeHost();
    EXPECT_FALSE(awaitTask(bare->openPaymentWebView(QUrl(QStringLiteral("https://pay.example")))));
    awaitTask(bare->openPaymentPage(page));
}

TEST_F(CheckoutHostTest, ConfirmationAndLoadingDialog)
{
    const auto host = makeHost();
    // The preset code stands in for the pressed button: Accepted becomes true and kCancelCode
    // becomes false.
    dialogs.answer = QDialog::Accepted;
    EXPECT_TRUE(awaitTask(host->confirm(QStringLiteral("Reset traffic"), QStringLiteral("Sure?"))));
    dialogs.answer = kCancelCode;
    EXPECT_FALSE(awaitTask(host->confirm(QStringLiteral("Reset traffic"), QStringLiteral("Sure?"))));
    // Without a preset answer the loading dialog stays open until closeLoading, as it needs to for
    // the checks below.
    dialogs.answer.reset();

    host->showLoading(QStringLiteral("Loading..."));
    // Two confirmations came before it, so the loading dialog is the third record.
    ASSERT_EQ(dialogs.shown.size(), 3);
    const RecordingDialogs::Shown loading = dialogs.shown.back();
    ASSERT_TRUE(loading.dialog);
    EXPECT_FALSE(loading.dismissible);
    EXPECT_EQ(loading.context, screen.get());
    EXPECT_NE(loading.dialog->findChild<QProgressBar*>(), nullptr);
    EXPECT_EQ(loading.dialog->findChild<QLabel*>()->text(), u"Loading...");
    host->closeLoading();
    // The recorder deletes the dialog through the event loop, so the null pointer has to be waited
    // for rather than checked straight away.
    ASSERT_TRUE(waitUntil([&] { return loading.dialog.isNull(); }));
    host->closeLoading(); // once only
}

} // namespace
} // namespace korvel::app
