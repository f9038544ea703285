// The rule dialog's rules as a table, and the added-rules page's controller and widget over a real database.

#include "pages/settings/added_rules_controller.h"
#include "pages/settings/added_rules_view.h"
#include "pages/settings/rule_dialog.h"
#include "pages/settings/rule_dialog_controller.h"

#include "app/global_state.h"
#include "app/recording_dialogs.h"
#include "async/clock.h"
#include "database/database.h"
#include "database/database_fixture.h"
#include "providers/database_providers.h"
#include "ui/color_ext.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "support/event_wait.h"
#include "util/snowflake.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvel::settings {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

// Some tests call this and drop the result: the dialogs and views they build are given no texts,
// so these have to be loaded beforehand.
const l10n::AppLocalizations& english()
{
    return l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
}

TEST(RuleDialogController, ANewRuleStartsAsDomainToDirect)
{
    RuleDialogController controller(std::nullopt, english());
    EXPECT_EQ(controller.action(), RuleAction::DOMAIN);
    EXPECT_EQ(controller.target().text(), QStringLiteral("DIRECT"));
    // The target is filled in from the start but the content is not, so the first submit gives no
    // rule and leaves its message on the content field.
    EXPECT_EQ(controller.submit(), std::nullopt);
    EXPECT_EQ(controller.content().error(), QStringLiteral("Content cannot be empty"));
    EXPECT_EQ(RuleDialogController::actions().size(), 30);
    // These are suggestions, not the only targets allowed: the next test has the name of a group
    // accepted.
    EXPECT_EQ(RuleDialogController::targets(), QStringList({"DIRECT", "REJECT", "MATCH"}));
}

// A rule is stored as one line with commas between its parts, such as
// "IP-CIDR6,2001:db8::/32,DIRECT". A comma inside a text would shift the parts: the content
// "a.com,REJECT" would bring its own target. A line break would start another line. Logic rules
// are the exception, as their content nests whole rules in brackets.
TEST(RuleDialogController, TextsAreTrimmedAndCannotChangeTheRuleLine)
{
    const auto& l = english();
    struct Case {
        const char* name;
        RuleAction action;
        QString content;
        QString target;
        std::optional<QString> contentError;
        std::optional<QString> targetError;
    };
    const QList<Case> cases{
        {"plain", RuleAction::DOMAIN_SUFFIX, QStringLiteral(" example.com "), QStringLiteral(" DIRECT "), std::nullopt,
         std::nullopt},
        {"comma in content", RuleAction::DOMAIN, QStringLiteral("a.com,REJECT"), QStringLiteral("DIRECT"),
         QStringLiteral("Content cannot contain a comma"), std::nullopt},
        {"comma in target", RuleAction::DOMAIN, QStringLiteral("a.com"), QStringLiteral("DIRECT,no-resolve"),
         std::nullopt, QStringLiteral("Rule target cannot contain a comma")},
        {"line break", RuleAction::DOMAIN, QStringLiteral("a.com\nMATCH"), QStringLiteral("DIRECT"),
         QStringLiteral("Content cannot contain a line break"), std::nullopt},
        {"logic rules nest with commas", RuleAction::AND, QStringLiteral("((DOMAIN,a.com),(NETWORK,UDP))"),
         QStringLiteral("REJECT"), std::nullopt, std::nullopt},
        {"blank target", RuleAction::DOMAIN, QStringLiteral("a.com"), QStringLiteral("   "), std::nullopt,
         QStringLiteral("Rule target cannot be empty")},
        {"a group name is accepted", RuleAction::GEOIP, QStringLiteral("CN"), QStringLiteral("Proxy"), std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleDialogController controller(std::nullopt, l);
        controller.setAction(c.action);
        controller.content().setText(c.content);
        controller.target().setText(c.target);
        const std::optional<Rule> rule = controller.submit();
        EXPECT_EQ(controller.content().error(), c.contentError);
        EXPECT_EQ(controller.target().error(), c.targetError);
        // A rule comes back exactly when neither field has an error.
        EXPECT_EQ(rule.has_value(), !c.contentError && !c.targetError);
        if (rule) {
            EXPECT_EQ(rule->content, c.content.trimmed());
            EXPECT_EQ(rule->ruleTarget, c.target.trimmed());
            // A new rule has no order yet, but already an id of its own.
            EXPECT_EQ(rule->order, std::nullopt);
            EXPECT_NE(rule->id, -1);
            // One line, and read back it is the same rule.
            const Rule read = Rule::parse(rule->rawValue(), rule->id);
            // The logic rule goes through this too, so reading must keep the commas inside its
            // brackets as part of the content.
            EXPECT_EQ(read.ruleAction, rule->ruleAction);
            EXPECT_EQ(read.content, rule->content);
            EXPECT_EQ(read.ruleTarget, rule->ruleTarget);
        }
    }
}

TEST(RuleDialogController, AnEditedRuleKeepsItsIdOrderAndFlags)
{
    Rule rule;
    rule.id = 42;
    rule.ruleAction = RuleAction::IP_CIDR;
    rule.content = QStringLiteral("10.0.0.0/8");
    rule.ruleTarget = QStringLiteral("REJECT");
    rule.noResolve = true;
    rule.order = QStringLiteral("a5");
    RuleDialogController controller(rule, english());
    EXPECT_TRUE(controller.showsParams());
    // Set while the action still shows the flags. The next line picks an action that hides them,
    // and the submitted rule must carry both all the same.
    controller.setSrc(true);
    controller.setAction(RuleAction::DOMAIN);
    EXPECT_FALSE(controller.showsParams());
    const std::optional<Rule> edited = controller.submit();
    ASSERT_TRUE(edited);
    // Id and order have to survive an edit: with them the rule is stored over its old entry and
    // stays in its place.
    EXPECT_EQ(edited->id, 42);
    EXPECT_EQ(edited->order, QStringLiteral("a5"));
    EXPECT_TRUE(edited->noResolve);
    EXPECT_TRUE(edited->src) << "flags keep their values while hidden";
}

// The content is checked against the action: an IPv6 range is wrong for IP_CIDR and right for
// IP_CIDR6. Once a message is shown, changing the action runs the check again, with no new submit
// needed to clear it.
TEST(RuleDialogController, AShownContentErrorFollowsTheActionChosenAfterIt)
{
    RuleDialogController controller(std::nullopt, english());
    controller.setAction(RuleAction::IP_CIDR);
    controller.content().setText(QStringLiteral("2001:db8::/32"));
    EXPECT_FALSE(controller.submit());
    EXPECT_TRUE(controller.content().error()->startsWith(QStringLiteral("Enter an IPv4 range")));
    // The right family's action: the message goes, and the rule is taken.
    controller.setAction(RuleAction::IP_CIDR6);
    EXPECT_EQ(controller.content().error(), std::nullopt);
    const std::optional<Rule> rule = controller.submit();
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->rawValue(), QStringLiteral("IP-CIDR6,2001:db8::/32,DIRECT"));
}

TEST(RuleDialog, ConfirmIsOffWhileAFieldShowsAnErrorAndTheTargetsOpenFromTheFieldsArrow)
{
    english();
    // The last argument stores the rule. It gives back a text when the rule is refused and no
    // value when it is stored, so here every rule goes through.
    RuleDialog dialog(std::nullopt, nullptr,
                      [](Rule) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    dialog.show();
    QPushButton* confirm = dialog.confirmButton();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isEnabled()) << "nothing checked yet: the first press shows what is missing";
    // The content is still empty. This press puts the error on the field, and the error is what
    // turns the button off.
    confirm->click();
    EXPECT_TRUE(dialog.contentField()->hasError());
    EXPECT_FALSE(confirm->isEnabled());
    QTest::keyClicks(dialog.contentField()->lineEdit(), QStringLiteral("a.com,DIRECT"));
    EXPECT_FALSE(confirm->isEnabled()) << "a comma is still an error";
    // Typed keys are added to what is there, so without clearing the field would hold
    // "a.com,DIRECTa.com".
    dialog.contentField()->lineEdit()->clear();
    QTest::keyClicks(dialog.contentField()->lineEdit(), QStringLiteral("a.com"));
    EXPECT_TRUE(confirm->isEnabled());

    QAction* open = dialog.openTargetsAction();
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(dialog.targetField()->lineEdit()->actions().contains(open));
    QMenu* menu = dialog.targetsMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* entry : menu->actions()) {
        entries << entry->text();
    }
    EXPECT_EQ(entries, QStringList({"DIRECT", "REJECT", "MATCH"}));
    // Opening must not block, as the test goes on to use the menu while it is visible.
    open->trigger();
    EXPECT_TRUE(menu->isVisible());
    // Index 1 is REJECT. Triggering the entry from code does not close the menu as a click would,
    // so it is hidden by hand.
    menu->actions()[1]->trigger();
    menu->hide();
    EXPECT_EQ(dialog.targetField()->text(), QStringLiteral("REJECT"));
    confirm->click();
    // Storing runs as a coroutine, so the result may arrive only after the click has returned.
    ASSERT_TRUE(waitUntil([&] { return dialog.result().has_value(); }));
    EXPECT_EQ(dialog.result()->ruleTarget, QStringLiteral("REJECT"));
}

TEST(RuleTargetState, FixedTargetsAnyCaseOthersInvalid)
{
    Rule rule;
    rule.ruleTarget = QStringLiteral("direct");
    EXPECT_EQ(ruleTargetState(rule), RuleTargetState::direct);
    rule.ruleTarget = QStringLiteral("REJECT");
    EXPECT_EQ(ruleTargetState(rule), RuleTargetState::reject);
    rule.ruleTarget = QStringLiteral("Match");
    EXPECT_EQ(ruleTargetState(rule), RuleTargetState::match);
    rule.ruleTarget = QStringLiteral("Proxy");
    EXPECT_EQ(ruleTargetState(rule), RuleTargetState::invalid);
    // A rule without any target counts as invalid, just like one with an unknown name.
    rule.ruleTarget.reset();
    EXPECT_EQ(ruleTargetState(rule), RuleTargetState::invalid);
    // The target goes back to DIRECT, which was valid above, so the action alone makes this rule
    // invalid.
    rule.ruleAction = RuleAction::SUB_RULE;
    rule.ruleTarget = QStringLiteral("DIRECT");
    EXPECT_EQ(ruleTargetState(rule), RuleTargetState::invalid);
}

// The controller over a real database; the rule dialog is played by a queue of answers.
class AddedRulesTest : public ::testing::Test {
protected:
    AddedRulesTest()
        : db(dir.filePath(QStringLiteral("database.sqlite")), flag.accessors()),
          container({providers::databaseProvider.overrideWithValue(&db)})
    {
        english();
        // An empty listener tied to owner watches the rules during the test. The first load
        // arrives later, so the constructor waits for it; otherwise a test could start on a list
        // that is still loading.
        container.value(providers::globalRulesProvider, &owner, [](const auto&) {});
        EXPECT_TRUE(waitUntil([this] { return container.read(providers::globalRulesProvider).hasData(); }));
    }

    // Plays the rule dialog. It notes the rule it was opened with and takes the next answer from
    // the queue; an empty answer or an empty queue is a dismissal. The queue has to be filled
    // before the controller opens the dialog.
    AddedRulesController::RuleDialog answers()
    {
        return [this](std::optional<Rule> rule, RuleSave save) -> QCoro::Task<std::optional<Rule>> {
            asked << rule;
            const std::optional<Rule> answer = queue.isEmpty() ? std::nullopt : queue.takeFirst();
            if (!answer) {
                co_return std::nullopt;
            }
            // As the real dialog: it finishes with the rule only once it is stored.
            QCoro::Task<std::optional<QString>> saving = save(*answer);
            // Storing gives a text when it was refused. The dialog then ends without a rule, so
            // the controller sees the same as after a dismissal.
            const std::optional<QString> refused = co_await saving;
            co_return refused ? std::nullopt : answer;
        };
    }

    // As a full disk would: every new row is refused.
    void refuseNewRules()
    {
        // A second connection to the file the database already has open, hence the busy timeout:
        // it waits up to ten seconds for a lock instead of failing at once.
        SQLite::Database handle(dir.filePath(QStringLiteral("database.sqlite")).toStdString(), SQLite::OPEN_READWRITE);
        handle.setBusyTimeout(10000);
        // The trigger stays in the file for the rest of the test, so rules a test needs have to be
        // stored before this is called. The text given to RAISE is the message the caller gets to
        // see.
        handle.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON rules BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }

    // The database is left to settle after the task as well, so a test can read the controller's
    // rules straight afterwards.
    void run(QCoro::Task<> task)
    {
        awaitTask(std::move(task));
        awaitTask(db.settle());
    }

    static Rule rule(const char* content, const char* target = "DIRECT")
    {
        Rule r;
        // Each rule needs its own id, as a rule with an id already in the list would replace that
        // one. The order stays empty until the rule is stored.
        r.id = Snowflake::next();
        r.ruleAction = RuleAction::DOMAIN;
        r.content = QString::fromUtf8(content);
        r.ruleTarget = QString::fromUtf8(target);
        return r;
    }

    // Keeps the order of the list, which is what most callers check. A rule without content shows
    // up as an empty text instead of being skipped.
    QStringList contents(const QList<Rule>& rules)
    {
        QStringList list;
        for (const Rule& r : rules) {
            list << r.content.value_or(QString());
        }
        return list;
    }

    // The order of these members matters. The database opens a file in dir and uses flag, and the
    // container holds a pointer to the database. Members are destroyed in reverse, so the
    // listener's owner goes first, then the container, then the database, and the directory after
    // them.
    QTemporaryDir dir;
    database::testing::FlagStore flag;
    database::Database db;
    state::Container container;
    QObject owner;
    QList<std::optional<Rule>> asked;
    QList<std::optional<Rule>> queue;
};

TEST_F(AddedRulesTest, NewRulesGoFirstEditsStayInPlaceAndADismissalStoresNothing)
{
    AddedRulesController controller(container, nullptr, answers());
    // Three answers for three calls: two rules and a dismissal. Each new rule goes to the top, so
    // b.com ends above a.com, and the third call adds nothing.
    queue << rule("a.com") << rule("b.com") << std::nullopt;
    run(controller.addOrUpdate(std::nullopt));
    run(controller.addOrUpdate(std::nullopt));
    run(controller.addOrUpdate(std::nullopt));
    EXPECT_EQ(contents(controller.rules()), QStringList({"b.com", "a.com"}));

    Rule edited = controller.rules()[1];
    edited.ruleTarget = QStringLiteral("REJECT");
    // The answer is a changed copy with the same id, so it replaces a.com at index 1 and does not
    // move to the top.
    queue << edited;
    run(controller.addOrUpdate(controller.rules()[1]));
    ASSERT_TRUE(asked.last().has_value());
    // The dialog has to open with the rule being edited, not with an empty form.
    EXPECT_EQ(asked.last()->id, edited.id);
    EXPECT_EQ(contents(controller.rules()), QStringList({"b.com", "a.com"}));
    EXPECT_EQ(controller.rules()[1].ruleTarget, QStringLiteral("REJECT"));
}

TEST_F(AddedRulesTest, SelectionSelectAllBackAndDelete)
{
    AddedRulesController controller(container, nullptr, answers());
    queue << rule("a.com") << rule("b.com") << rule("c.com");
    for (int i = 0; i < 3; ++i) {
        run(controller.addOrUpdate(std::nullopt));
    }
    // A copy in the order c, b, a, since each new rule went on top. The ids stay usable after rows
    // are deleted.
    const QList<Rule> rules = controller.rules();
    int changes = 0;
    QObject::connect(&controller, &AddedRulesController::changed, [&] { ++changes; });
    controller.toggleSelected(rules[0].id);
    EXPECT_TRUE(controller.isSelecting());
    EXPECT_GT(changes, 0);
    // With one of three selected this completes the selection; only a full one is cleared by the
    // next call.
    controller.selectAll();
    EXPECT_EQ(controller.selection().size(), 3);
    controller.selectAll();
    EXPECT_FALSE(controller.isSelecting()) << "select all on a full selection clears it";

    controller.toggleSelected(rules[1].id);
    EXPECT_FALSE(controller.back()) << "back first clears the selection";
    EXPECT_FALSE(controller.isSelecting());
    // True means that nothing was left to clear, so the page itself may be left.
    EXPECT_TRUE(controller.back());

    // Indexes 0 and 2 are c.com and a.com, which leaves b.com. Deleting also ends the selection.
    controller.toggleSelected(rules[0].id);
    controller.toggleSelected(rules[2].id);
    run(controller.deleteSelected());
    EXPECT_EQ(contents(controller.rules()), QStringList({"b.com"}));
    EXPECT_FALSE(controller.isSelecting());

    AddedRulesController other(container, nullptr, answers());
    // Two controllers on one container need different keys, or they would share one selection.
    EXPECT_NE(other.selectionKey(), controller.selectionKey());
}

TEST(RuleTargetColour, EveryTargetReadsOnTheSurfaceAndTheRowsInBothThemes)
{
    const auto contrast = ui::color_ext::contrastRatio;
    // The theme belongs to the whole application. It is put back at the end, or later tests would
    // run in the dark one. The checks in between are EXPECTs, so a failed one still reaches that
    // line.
    const ui::ThemeSettings original = ui::Theme::app().settings();
    for (const bool dark : {false, true}) {
        ui::ThemeSettings settings = original;
        settings.dark = dark;
        ui::Theme::app().apply(settings);
        const ui::Theme& theme = ui::Theme::app();
        for (const RuleTargetState state :
             {RuleTargetState::direct, RuleTargetState::reject, RuleTargetState::match, RuleTargetState::invalid}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::to_string(static_cast<int>(state)));
            // The colour is asked for by state alone and so depends on the application's theme,
            // which has to be applied before.
            const QColor colour = ruleTargetColor(state);
            EXPECT_GE(contrast(colour, theme.surface()), 4.5);
            EXPECT_GE(contrast(colour, theme.surfaceContainerHighest()), 4.5);
        }
    }
    ui::Theme::app().apply(original);
}

TEST(AddedRulesDrag, TheDropIndexCountsTheOtherRowsAboveThePointer)
{
    // The middles of four rows. The dragged row's own middle is left out, and the result is the
    // number of other middles above the pointer, from 0 to 3. Dragging row 0 to 35 passes only 30,
    // so it drops at 1. Row 2 at 55 passes 10 and 30 but not its own 50, so it stays at 2.
    const QList<int> mids{10, 30, 50, 70};
    struct Case {
        int from;
        int y;
        int to;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 35, 1}, Case{0, 100, 3}, Case{3, 0, 0}, Case{3, 45, 2}, Case{2, 55, 2},
                          Case{1, 20, 1}}) {
        EXPECT_EQ(dropIndex(mids, c.from, c.y), c.to) << c.from << " at " << c.y;
    }
}

TEST_F(AddedRulesTest, ARuleTheDatabaseRefusesIsShownAsNotSaved)
{
    ManualClock clock;
    app::GlobalState globalState(clock);
    app::RecordingDialogs dialogs;
    globalState.setDialogService(&dialogs);
    AddedRulesController controller(container, &globalState, answers());
    queue << rule("a.com");
    run(controller.addOrUpdate(std::nullopt));
    // The first rule is stored before the refusal starts, so the list afterwards shows that a
    // failed save leaves earlier rules alone.
    refuseNewRules();
    queue << rule("b.com");
    run(controller.addOrUpdate(std::nullopt));
    EXPECT_EQ(contents(controller.rules()), QStringList({"a.com"}));
    // Exactly one message for two saves, so the stored rule showed none.
    ASSERT_EQ(dialogs.notifiers.size(), 1);
    EXPECT_TRUE(dialogs.notifiers[0].startsWith(QStringLiteral("Not saved: "))) << dialogs.notifiers[0].toStdString();
    EXPECT_TRUE(dialogs.notifiers[0].contains(QStringLiteral("database or disk is full")));
}

TEST_F(AddedRulesTest, TheRuleDialogClosesOnlyOnceTheDatabaseStoredTheTypedRule)
{
    ManualClock clock;
    app::GlobalState globalState(clock);
    app::RecordingDialogs dialogs;
    globalState.setDialogService(&dialogs);
    AddedRulesController controller(container, &globalState, answers());
    // Only the content has to be typed, as a new rule already has an action and a target.
    const auto confirmTyped = [](RuleDialog& dialog, const QString& content) {
        dialog.show();
        QTest::keyClicks(dialog.contentField()->lineEdit(), content);
        dialog.confirmButton()->click();
    };

    // A real dialog is used here, with the controller's save as its storing step; the queue of
    // answers plays no part.
    RuleDialog stored(std::nullopt, nullptr, [&controller](Rule r) { return controller.save(std::move(r)); });
    confirmTyped(stored, QStringLiteral("stored.example"));
    ASSERT_TRUE(waitUntil([&] { return !stored.isVisible(); }));
    // The dialog's own result() gives the rule and hides the one of QDialog, so the accepted code
    // needs the qualified call.
    EXPECT_EQ(stored.QDialog::result(), QDialog::Accepted);
    ASSERT_TRUE(stored.result().has_value());
    EXPECT_EQ(stored.result()->content, QStringLiteral("stored.example"));
    awaitTask(db.settle());
    EXPECT_EQ(contents(controller.rules()), QStringList{"stored.example"});

    refuseNewRules();
    RuleDialog refused(std::nullopt, nullptr, [&controller](Rule r) { return controller.save(std::move(r)); });
    confirmTyped(refused, QStringLiteral("typed.example"));
    // The refusal arrives after the click, so the test waits for the label. The dialog must then
    // still be open with the typed text, so that the user can try again.
    ASSERT_TRUE(waitUntil([&] { return !refused.errorLabel()->isHidden(); }));
    EXPECT_TRUE(refused.isVisible());
    EXPECT_EQ(refused.result(), std::nullopt);
    EXPECT_EQ(refused.contentField()->text(), QStringLiteral("typed.example"));
    EXPECT_EQ(refused.errorLabel()->text(), QStringLiteral("Not saved: database or disk is full"));
    // The refusal is told twice in the same words: in the dialog and through the notifier.
    EXPECT_EQ(dialogs.notifiers, QStringList{refused.errorLabel()->text()});
    awaitTask(db.settle());
    EXPECT_EQ(contents(controller.rules()), QStringList{"stored.example"});
}

TEST_F(AddedRulesTest, ReorderMovesOnlyTheDraggedRule)
{
    AddedRulesController controller(container, nullptr, answers());
    queue << rule("a.com") << rule("b.com") << rule("c.com");
    for (int i = 0; i < 3; ++i) {
        run(controller.addOrUpdate(std::nullopt));
    }
    // A copy, so the old order keys can be compared after the move.
    const QList<Rule> before = controller.rules(); // c, b, a
    // Takes a.com from index 2 to the front.
    run(controller.reorder(2, 0));
    const QList<Rule> after = controller.rules();
    EXPECT_EQ(contents(after), QStringList({"a.com", "c.com", "b.com"}));
    // The moved rule gets a key that sorts before the former first one. The other two keep their
    // keys, so a move changes one rule and not the whole list.
    EXPECT_LT(*after[0].order, *before[0].order);
    EXPECT_EQ(after[1].order, before[0].order);
    EXPECT_EQ(after[2].order, before[1].order);
}

TEST_F(AddedRulesTest, ThePageListsRulesWithInvalidOnesMarkedAndTheEmptyState)
{
    // Built while there are no rules yet, so it shows the empty state instead of rows.
    AddedRulesView empty(PageEnv{&container, nullptr});
    EXPECT_TRUE(empty.rows().isEmpty());
    EXPECT_NE(empty.emptyView(), nullptr);

    // Proxy is none of the fixed targets, so this row has to carry the invalid mark. The rule put
    // after it goes on top, which makes this one shown[1].
    run(container.notifier(providers::globalRulesProvider).put(rule("a.com", "Proxy")));
    Rule suffix = rule("b.com", "DIRECT");
    suffix.ruleAction = RuleAction::DOMAIN_SUFFIX;
    run(container.notifier(providers::globalRulesProvider).put(suffix));
    AddedRulesView view(PageEnv{&container, nullptr});
    ASSERT_EQ(view.rows().size(), 2);
    EXPECT_EQ(view.emptyView(), nullptr);
    // The keyword the rule dialog offers, not the stored name.
    const QList<AddedRulesView::RowTexts> shown = view.rowTexts();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].action->text(), QStringLiteral("DOMAIN-SUFFIX"));
    EXPECT_EQ(shown[0].content->text(), QStringLiteral("b.com"));
    // Only a row with an invalid target has the info part; for DIRECT it is null.
    EXPECT_EQ(shown[0].info, nullptr);
    EXPECT_NE(shown[1].info, nullptr);
    EXPECT_EQ(shown[1].action->text(), QStringLiteral("DOMAIN"));
}

} // namespace
} // namespace korvel::settings
