/*
 * Drives PanelHost over a GlobalState that runs on a manual clock and shows its dialogs through a
 * double which answers at once. The tests follow three paths: links that pass or fail the scheme
 * check, calls that go through the hooks before and after they are set, and dialogs whose result
 * code becomes a bool. Each test acts on the host and then compares what the doubles or the hook
 * lambdas kept.
 */
#include "app/panel_host.h"

#include "app/global_state.h"
#include "app/dialog_service.h"
#include "l10n/app_localizations.h"
#include "providers/services.h"
#include "support/event_wait.h"

#include <QDesktopServices>
#include <QDialog>
#include <QObject>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

using korvel::testing::awaitTask;

// Answers every dialog with answer and keeps its title.
class AnsweringDialogs : public DialogService {
public:
    bool hasRoot() const override { return true; }
    void showNotifier(const QString&, const std::optional<MessageActionState>&, MessageTone) override {}
    QCoro::Task<std::optional<int>> showCommonDialog(QDialog* dialog, QWidget*, bool, bool) override
    {
        // The title has to be read before the delete, which frees the dialog; a caller must not
        // use its pointer after the answer arrives.
        titles << dialog->windowTitle();
        delete dialog;
        co_return answer;
    }

    // May be empty, which the update test uses as a third answer beside accepted and rejected.
    std::optional<int> answer = QDialog::Accepted;
    QStringList titles;
};

// Takes the links the system would open, so none leaves the test.
class LinkRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this slot by the name given to setUrlHandler, so a new name here must
    // also go into that string.
    void open(const QUrl& url) { opened << url; }
};

class PanelHostTest : public ::testing::Test {
protected:
    PanelHostTest() : globalState(clock), host(globalState)
    {
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        // The container gets the same manual clock as globalState, so both read one time.
        globalState.initContainer(AppState{}, Config{}, {providers::clockProvider.overrideWithValue(&clock)});
        globalState.setDialogService(&dialogs);
    }

    // Members are built in this order: globalState needs the clock and host needs globalState. The
    // clock and the dialogs are therefore also destroyed after the two that point at them.
    ManualClock clock;
    AnsweringDialogs dialogs;
    GlobalState globalState;
    PanelHost host;
};

TEST_F(PanelHostTest, OnlyWebLinksGoToTheSystem)
{
    LinkRecorder recorder;
    // The refused schemes get a handler too, so a link that slips through lands in the recorder
    // instead of starting a program.
    const QStringList schemes{"http", "https", "file", "ftp", "javascript", "mailto"};
    for (const QString& scheme : schemes) {
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    }
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://panel.example/pay", true},
        {"HTTP://panel.example/", true},
        {"file:///etc/passwd", false},
        {"ftp://files.example/a", false},
        {"javascript:alert(1)", false},
        {"mailto:help@example", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        recorder.opened.clear();
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(host.openUrl(url), c.opened);
        EXPECT_EQ(recorder.opened, c.opened ? QList<QUrl>{url} : QList<QUrl>{});
    }
    // Handlers are registered for the whole process, so they are taken back before other tests
    // run.
    for (const QString& scheme : schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

TEST_F(PanelHostTest, HooksNotGivenYetDoNothing)
{
    host.showSnackBar(QStringLiteral("saved"));
    host.openLogin();
    host.resetSignInPrompts();
    host.updateTicketUnread({1, 2, 3});
    // Even without a hook the host has to return a task that can be awaited to its end.
    awaitTask(host.deleteProfile(7));
    EXPECT_TRUE(host.navigationItems(true, true, true).isEmpty());
    EXPECT_EQ(host.accentColor(), GlobalState::kDefaultAccentColor);
}

TEST_F(PanelHostTest, GivenHooksAreCalledWithWhatTheWiringPasses)
{
    QStringList calls;
    PanelHost::Hooks& hooks = host.hooks();
    hooks.showSnackBar = [&](const QString& text) { calls << "snack " + text; };
    hooks.openLogin = [&] { calls << QStringLiteral("login"); };
    hooks.resetSignInPrompts = [&] { calls << QStringLiteral("prompts"); };
    // Only the size is noted, so {2, 1, 0} becomes "badge 3".
    hooks.updateTicketUnread = [&](const QList<qint64>& stat) { calls << QStringLiteral("badge %1").arg(stat.size()); };
    hooks.deleteProfile = [&](qint64 id) -> QCoro::Task<> {
        calls << QStringLiteral("delete %1").arg(id);
        co_return;
    };
    hooks.navigationItems = [&](bool openLogs, bool, bool) {
        calls << QStringLiteral("items %1").arg(openLogs);
        return QList<NavigationItem>{NavigationItem{}};
    };
    host.setAccentColor(0xFF112233);

    host.showSnackBar(QStringLiteral("saved"));
    host.openLogin();
    host.resetSignInPrompts();
    host.updateTicketUnread({2, 1, 0});
    awaitTask(host.deleteProfile(7));
    EXPECT_EQ(host.navigationItems(true, false, false).size(), 1);
    EXPECT_EQ(calls, QStringList({"snack saved", "login", "prompts", "badge 3", "delete 7", "items 1"}));
    EXPECT_EQ(host.accentColor(), 0xFF112233);
}

TEST_F(PanelHostTest, TheUpdateOfferGoesToDownloadOnlyWhenAccepted)
{
    providers::UpdateOffer offer;
    offer.version = QStringLiteral("2.4.0");
    offer.body = QStringLiteral("Faster start");
    for (const std::optional<int> answer :
         {std::optional<int>(QDialog::Accepted), std::optional<int>(QDialog::Rejected), std::optional<int>()}) {
        SCOPED_TRACE(answer.value_or(-1));
        dialogs.titles.clear();
        dialogs.answer = answer;
        // An empty optional never equals a value, so of the three answers only Accepted expects
        // true.
        EXPECT_EQ(awaitTask(host.askToUpdate(offer)), answer == QDialog::Accepted);
        EXPECT_EQ(dialogs.titles, QStringList{l10n::texts().discoverNewVersion()});
    }
}

TEST_F(PanelHostTest, AMessageIsShownAsADialogWithItsTitle)
{
    host.showMessage(QStringLiteral("Session ended"), QStringLiteral("Please sign in again."));
    // showMessage gives back nothing to await, so the title is polled for.
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return !dialogs.titles.isEmpty(); }));
    EXPECT_EQ(dialogs.titles, QStringList{QStringLiteral("Session ended")});
}

} // namespace
} // namespace korvel::app

#include "panel_host_test.moc"
