// The flows of one user's session: a setting kept over a restart of the client, the language switched and back,
// signing out and in again.

#include "demo_fixture.h"

#include "l10n/app_localizations.h"
#include "pages/account/login_controller.h"
#include "l10n/message_keys.h"
#include "l10n/messages_all.h"
#include "pages/dashboard/subscription_card.h"
#include "pages/home/profile_fragment.h"
#include "pages/home/tools_controller.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/setting_providers.h"
#include "ui/switch.h"
#include "widgets/dialog.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTest>

namespace korvel::demo {
namespace {

// The plain texts of one catalogue that another catalogue says otherwise.
QSet<QString> textsOnlyIn(const QString& catalogue, const QString& other)
{
    const l10n::MessageLookup* mine = l10n::findExact(catalogue);
    const l10n::MessageLookup* theirs = l10n::findExact(other);
    QSet<QString> texts;
    for (const l10n::MessageKey& key : l10n::messageKeys()) {
        // A message with parameters has no fixed text, so it could not be found word for word on a
        // page.
        if (!key.parameters.isEmpty()) {
            continue;
        }
        const std::optional<QString> text = mine->message(key.name, {});
        // Empty texts stay out because visibleTexts can return empty strings, which would then
        // count as a match. A text both catalogues share says nothing about the language. Where
        // the other catalogue has no such message, the comparison is with nullopt, which differs
        // from a text, so the text is kept.
        if (text && !text->isEmpty() && text != theirs->message(key.name, {})) {
            texts.insert(*text);
        }
    }
    return texts;
}

// Every text a user sees in the window: labels, buttons, tabs and empty fields' hints.
QStringList visibleTexts(QWidget* window)
{
    QStringList texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // isVisible() is false as soon as one ancestor is hidden, so pages kept but not shown add
        // nothing here.
        if (!widget->isVisible()) {
            continue;
        }
        if (const auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (const auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                texts << tabs->tabText(i);
            }
        } else if (const auto* field = qobject_cast<QLineEdit*>(widget); field && field->text().isEmpty()) {
            texts << field->placeholderText();
        }
    }
    return texts;
}

// Steps shared by the tests below. User actions go through mouse and key events on the real
// widgets, while results are read both from the widgets and from the providers in container().
// Effects that arrive through the event loop are polled with waitUntil for up to kWaitMs; a check
// made without waiting means the effect must be there already.
class SessionFlowsTest : public DemoEndToEndTest {
protected:
    // The dashboard's subscription card shows the plan and its traffic.
    bool showsPlan(qint64 plan) const
    {
        // The cards are searched anew on each call, because signing out and in can replace the
        // pages. A card counts only in its data state and with a quota above zero, so one that
        // knows the plan but not its traffic is passed over.
        for (const dashboard::SubscriptionCard* card : window()->findChildren<dashboard::SubscriptionCard*>()) {
            if (card->isVisible() && card->shown() == dashboard::SubscriptionCard::Shown::data
                && card->view().planId == plan && card->view().quota > 0) {
                return true;
            }
        }
        return false;
    }

    // The switch of the settings row titled title, on the settings page the tools' row titled page opens.
    ui::Switch* settingSwitch(const QString& page, const QString& title)
    {
        openSettingsPage(page);
        // ASSERT macros need a void function, so this helper passes the failure on as null and the
        // caller's ASSERT_NE ends the test.
        if (HasFatalFailure()) {
            return nullptr;
        }
        widgets::ListItem* row = nullptr;
        waitUntil([&] { return (row = rowTitled(window(), title)) != nullptr; }, kWaitMs);
        return row ? row->findChild<ui::Switch*>() : nullptr;
    }

    // The language chosen as a user does: the tools page's language row, then the option in its dialog.
    void chooseLanguage(const std::optional<QString>& tag)
    {
        widgets::ListItem* row = toolsRow(home::ToolsEntry::language);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        widgets::OptionsDialog* dialog = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (dialog = window()->findChild<widgets::OptionsDialog*>()) != nullptr; }, kWaitMs));
        // The dialog's rows are taken to stand in the order of toolsLocaleTags(), where nullopt is
        // the entry for the default language. An unknown tag gives -1 and is stopped before at()
        // is reached.
        const qsizetype index = home::toolsLocaleTags().indexOf(tag);
        ASSERT_GE(index, 0);
        QTest::mouseClick(dialog->rows().at(index), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return container().read(providers::appSettingProvider).locale == tag; }, kWaitMs));
        // The pages are built again in the new language, and the home page is the only one left.
        ASSERT_TRUE(waitUntil([&] { return client->shell()->navigator().routes().size() == 1; }, kWaitMs));
    }
};

TEST_F(SessionFlowsTest, ASettingChangedInTheWindowIsAsLeftAfterARestart)
{
    signedIn();
    ui::Switch* toggle = settingSwitch(texts().application(), texts().onlyStatisticsProxy());
    ASSERT_NE(toggle, nullptr);
    // The target is the opposite of whatever the switch shows first, so the test does not depend
    // on the setting's default.
    const bool changed = !toggle->isChecked();
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_EQ(container().read(providers::appSettingProvider).onlyStatisticsProxy, changed);
    // Quit at once, as from the tray.
    awaitTask(application().systemAction().handleExit(), kWaitMs);
    // The client is destroyed only after the wait for the exit task. toggle points into the old
    // window from here on, which is why it is looked up again below.
    client.reset();

    launch();
    // Read straight after launch(), so the stored value has to be loaded by then, not when the
    // settings page opens.
    EXPECT_EQ(container().read(providers::appSettingProvider).onlyStatisticsProxy, changed);
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::home; }, kWaitMs))
        << currentRoute().text().toStdString();
    toggle = settingSwitch(texts().application(), texts().onlyStatisticsProxy());
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->isChecked(), changed);
}

TEST_F(SessionFlowsTest, LanguageSwitchedAndBackLeavesNoTextOfTheOtherLanguageOnThePages)
{
    signedIn();
    const QString first = QStringLiteral("en");
    const QString other = QStringLiteral("zh_CN");
    // Each step holds the texts that prove its language and those that would betray the other. The
    // step without a tag expects English, so the test needs a default language that resolves to
    // en. Chinese comes first, which makes the return to the default a real change.
    const struct {
        std::optional<QString> tag;
        QSet<QString> right;
        QSet<QString> wrong;
    } steps[] = {{other, textsOnlyIn(other, first), textsOnlyIn(first, other)},
                 {std::nullopt, textsOnlyIn(first, other), textsOnlyIn(other, first)}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tag.value_or(QStringLiteral("default")).toStdString());
        chooseLanguage(step.tag);
        for (const PageLabel page : {PageLabel::dashboard, PageLabel::profile, PageLabel::plans}) {
            SCOPED_TRACE(enumName(page).toStdString());
            ASSERT_NO_FATAL_FAILURE(openHomePage(page));
            QStringList wrong;
            bool right = false;
            // The result is not needed: right and wrong keep what the last poll saw, and the
            // checks below print it.
            waitUntil(
                [&] {
                    // Both start afresh on each poll, or a text seen before the page finished
                    // changing would count against it for good.
                    wrong.clear();
                    right = false;
                    for (const QString& text : visibleTexts(window())) {
                        right = right || step.right.contains(text);
                        if (step.wrong.contains(text)) {
                            wrong << text;
                        }
                    }
                    // An absence of wrong texts alone would also hold for a blank page, so one
                    // text of the right language is required as well.
                    return right && wrong.isEmpty();
                },
                kWaitMs);
            EXPECT_TRUE(right) << visibleTexts(window()).join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

TEST_F(SessionFlowsTest, SigningOutTakesTheAccountsDataAwayAndSigningInBringsItBack)
{
    signedIn();
    ASSERT_TRUE(waitUntil([&] { return container().read(providers::subscribeInfoProvider).has_value(); }, kWaitMs));
    const qint64 plan = container().read(providers::subscribeInfoProvider)->plan.id;
    ASSERT_NE(plan, 0);
    ASSERT_TRUE(waitUntil([&] { return showsPlan(plan); }, kWaitMs));

    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::profile));
    QWidget* logout = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* profile = visibleChild<home::ProfileFragment>(window());
            logout = profile ? profile->logoutCard() : nullptr;
            return logout && logout->isVisible();
        },
        kWaitMs));
    QTest::mouseClick(logout, Qt::LeftButton);
    QAbstractButton* confirm = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (confirm = visibleButton(window(), texts().confirmLogout())) != nullptr; }, kWaitMs));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::login; }, kWaitMs))
        << currentRoute().text().toStdString();
    // Checked without waiting: the account's data must be gone by the time the login page is
    // current.
    EXPECT_FALSE(container().read(providers::subscribeInfoProvider).has_value());
    EXPECT_TRUE(container().read(providers::profilesProvider).isEmpty());
    EXPECT_FALSE(showsPlan(plan));

    // The same client signs in again without a restart, so the emptied providers have to fill anew
    // in a running session.
    signInByTyping();
    awaitSubscription();
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<SubscribeInfo> shown = container().read(providers::subscribeInfoProvider);
            return shown && shown->plan.id == plan;
        },
        kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return showsPlan(plan); }, kWaitMs));
}

TEST_F(SessionFlowsTest, ASignInRunningLocksTheFormAndARefusalHandsItBack)
{
    launch();
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::login; }, kWaitMs));
    account::LoginPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = visibleChild<account::LoginPage>(window())) != nullptr; }, kWaitMs));
    // These pointers serve to the end of the test, so a refusal must leave this very page in place
    // and not build another.
    QLineEdit* email = page->emailField()->field()->lineEdit();
    QLineEdit* password = page->passwordField()->field()->lineEdit();
    QAbstractButton* registerLink = page->registerLink();
    QAbstractButton* forgotLink = page->forgotLink();
    ASSERT_TRUE(registerLink && forgotLink);
    ASSERT_TRUE(waitUntil([page] { return page->loginButton()->isEnabled(); }, kWaitMs));
    // Ctrl+A selects what the field holds, so the typed text replaces it. The email is not typed
    // in this test; both attempts use what the page already has.
    QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(password, QStringLiteral("not-the-password"));

    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    // While the request runs the button is busy and nothing that could change or leave the form is live.
    ASSERT_TRUE(page->controller()->loginRunning());
    EXPECT_TRUE(page->loginButton()->isBusy());
    for (QWidget* locked : {static_cast<QWidget*>(email), static_cast<QWidget*>(password),
                            static_cast<QWidget*>(registerLink), static_cast<QWidget*>(forgotLink)}) {
        EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
    }
    QTest::keyClicks(password, QStringLiteral("x"));
    EXPECT_EQ(password->text(), QStringLiteral("not-the-password"));

    // The panel refuses: the reason shows and the form is live again, on the same page.
    ASSERT_TRUE(waitUntil([page] { return !page->controller()->loginRunning(); }, kWaitMs));
    EXPECT_TRUE(page->banner()->message().contains(QStringLiteral("Incorrect email or password")))
        << page->banner()->message().toStdString();
    EXPECT_FALSE(page->loginButton()->isBusy());
    for (QWidget* live :
         {static_cast<QWidget*>(email), static_cast<QWidget*>(password), static_cast<QWidget*>(registerLink),
          static_cast<QWidget*>(forgotLink), static_cast<QWidget*>(page->loginButton())}) {
        EXPECT_TRUE(live->isEnabled()) << live->objectName().toStdString();
    }
    EXPECT_EQ(currentRoute(), screen::routes::login);

    // The form handed back works: the right password signs in.
    QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(password, QString::fromUtf8(kDemoPassword));
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::home; }, kWaitMs));
    awaitSubscription();
}

} // namespace
} // namespace korvel::demo
