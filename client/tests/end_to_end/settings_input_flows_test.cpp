// What the settings refuse as a user types it: a script that does not compile (neither saved nor applied), the
// typed contents of a rule, and mixed ports out of range with their message shown whole under the field.

#include "demo_fixture.h"

#include "navigation/status_manager.h"
#include "pages/code_editor/editor_page.h"
#include "pages/settings/added_rules_view.h"
#include "pages/settings/port_dialog.h"
#include "pages/settings/rule_dialog.h"
#include "pages/settings/scripts_view.h"
#include "providers/database_providers.h"
#include "providers/setting_providers.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "widgets/dialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

namespace korvel::demo {
namespace {

// The tests type input that must be refused, or break a stored script from outside, and then check
// two sides: the message a user sees, and the stored data that must not have changed. shown()
// gives null on a timeout and the helpers built on it pass that on, so a test has to check the
// pointer before use.
class SettingsInputFlowsTest : public DemoEndToEndTest {
protected:
    // A visible widget of type T in the window, once it shows.
    template <class T>
    T* shown()
    {
        T* found = nullptr;
        waitUntil(
            [&] {
                for (T* w : window()->findChildren<T*>()) {
                    if (w->isVisible()) {
                        found = w;
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
        return found;
    }

    // Taps the row titled title on the settings page the tools' row titled page opens.
    void tapRow(const QString& page, const QString& title)
    {
        ASSERT_NO_FATAL_FAILURE(openSettingsPage(page));
        widgets::ListItem* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = rowTitled(window(), title)) != nullptr; }, kWaitMs));
        QTest::mouseClick(row, Qt::LeftButton);
    }

    // Replaces what a field holds, as a user selects all and types.
    static void retype(QWidget* field, const QString& text)
    {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // Needed for an empty text, where keyClicks would send nothing and the selected contents
        // would stay. The target is a plain QWidget so that the same steps serve line edits and
        // the script editor.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // The dialog has grown to hold the field's message: nothing to scroll, the field as high as its wrapped text
    // needs, and the dialog whole on its card.
    static bool showsWhole(widgets::CommonDialog* dialog, ui::TextField* field)
    {
        QScrollArea* box = dialog->scrollArea();
        // The field's place is taken in viewport coordinates, so a scrolled or cut field is
        // noticed. In a viewport 300 high, a field at y 250 with height 80 would end at 330 and
        // fail.
        const QRect inView(field->mapTo(box->viewport(), QPoint(0, 0)), field->size());
        // A scroll range of 0 is not enough: a field 40 high whose text needs 58 at this width
        // would still cut its message, and a dialog larger than its parent would run off it.
        return box->verticalScrollBar()->maximum() == 0 && field->height() >= field->heightForWidth(field->width())
               && box->viewport()->rect().contains(inView)
               && dialog->parentWidget()->rect().contains(dialog->geometry());
    }

    // Puts the numbers showsWhole judges into the failure message, such as "scroll 0, field 40 of
    // 58, dialog 320 on 600" for a field too low for its text.
    static std::string layoutOf(widgets::CommonDialog* dialog, ui::TextField* field)
    {
        return QStringLiteral("scroll %1, field %2 of %3, dialog %4 on %5")
            .arg(dialog->scrollArea()->verticalScrollBar()->maximum())
            .arg(field->height())
            .arg(field->heightForWidth(field->width()))
            .arg(dialog->height())
            .arg(dialog->parentWidget()->height())
            .toStdString();
    }

    QList<Script> storedScripts() const
    {
        return container().read(providers::scriptsProvider).valueOrNull().value_or(QList<Script>());
    }

    QList<Rule> storedRules() const
    {
        return container().read(providers::globalRulesProvider).valueOrNull().value_or(QList<Rule>());
    }

    // The account's own profile, whose overwriteType tells whether a script is in use; a default
    // Profile stands in when the list has none.
    Profile subscription() const
    {
        return getProfile(container().read(providers::profilesProvider), Profile::accountProfileId).value_or(Profile{});
    }

    settings::ScriptsView* openedScripts()
    {
        tapRow(texts().advancedConfig(), texts().script());
        return shown<settings::ScriptsView>();
    }

    // Writes a script in the editor opened from the scripts page's Add, named name, and presses Save.
    code_editor::EditorPage* writeScript(settings::ScriptsView* scripts, const QString& name, const QString& text)
    {
        QPushButton* add = nullptr;
        waitUntil([&] { return (add = scripts->addButton()) && add->isVisible(); }, kWaitMs);
        if (!add) {
            return nullptr;
        }
        QTest::mouseClick(add, Qt::LeftButton);
        auto* editor = shown<code_editor::EditorPage>();
        if (!editor) {
            return nullptr;
        }
        QTest::keyClicks(editor->titleField(), name);
        retype(editor->editor(), text);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // The page may close after a save that succeeds, so the pointer is good only for a null
        // check unless it is held in a QPointer.
        return editor;
    }
};

TEST_F(SettingsInputFlowsTest, AScriptThatDoesNotCompileIsRefusedWithTheEnginesErrorAndNothingIsSaved)
{
    signedIn();
    settings::ScriptsView* scripts = openedScripts();
    ASSERT_NE(scripts, nullptr);
    // The function body lacks its closing brace, so the script cannot compile as JavaScript.
    // QPointer turns null if the page is deleted, so a page that closed by mistake fails the later
    // check instead of being read after its end.
    const QPointer<code_editor::EditorPage> editor =
        writeScript(scripts, QStringLiteral("Broken"), QStringLiteral("const main = (config) => { return config;"));
    ASSERT_NE(editor, nullptr);

    // Waiting for the error first puts the checks below after the refusal; made at once, they
    // could pass while the save was still under way.
    EXPECT_TRUE(waitUntil([&] { return showsText(window(), QStringLiteral("SyntaxError")); }, kWaitMs));
    EXPECT_TRUE(storedScripts().isEmpty());
    EXPECT_TRUE(QDir(application().paths().scriptsDirPath()).entryList(QDir::Files).isEmpty());
    // The editor stays open with the text as typed, for the user to mend it.
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("const main = (config) => { return config;"));
    EXPECT_NE(subscription().overwriteType, OverwriteType::script);
}

TEST_F(SettingsInputFlowsTest, AStoredScriptWhoseFileNoLongerCompilesIsNotApplied)
{
    signedIn();
    settings::ScriptsView* scripts = openedScripts();
    ASSERT_NE(scripts, nullptr);
    ASSERT_NE(writeScript(scripts, QStringLiteral("Pass"), QStringLiteral("const main = (config) => config;")),
              nullptr);
    ASSERT_TRUE(waitUntil([&] { return storedScripts().size() == 1; }, kWaitMs));
    // Waits until the page is deleted, not merely hidden, since findChild also finds hidden
    // widgets.
    ASSERT_TRUE(waitUntil([&] { return !window()->findChild<code_editor::EditorPage*>(); }, kWaitMs));
    // Changed outside the client, by another editor.
    QFile file(application().paths().getScriptPath(storedScripts().first().id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One closing brace too many. The stored entry is unchanged, so only compiling the file again
    // when it is applied can notice.
    file.write("function main(config) { return config }}");
    file.close();

    QPushButton* apply = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The button is taken from the card list on each poll, as the list may still be
            // catching up with the stored script. first() is reached only with exactly one card,
            // so an empty list gives null.
            apply = scripts->cards().size() == 1 ? scripts->cards().first().apply : nullptr;
            return apply && apply->isVisible();
        },
        kWaitMs));
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<CommonMessage> message = client->shell()->statusManager().shown();
            // Compared by its beginning only, which leaves the engine's own wording after
            // "SyntaxError" open.
            return message && message->text.startsWith(texts().applyScriptFailed(QStringLiteral("SyntaxError")));
        },
        kWaitMs));
    EXPECT_NE(subscription().overwriteType, OverwriteType::script);
    ASSERT_EQ(scripts->cards().size(), 1);
    EXPECT_EQ(scripts->cards().first().appliedBadge, nullptr);
}

TEST_F(SettingsInputFlowsTest, TheRuleDialogRefusesContentsOfTheWrongFormWithAMessagePerType)
{
    signedIn();
    tapRow(texts().advancedConfig(), texts().addedRules());
    auto* rules = shown<settings::AddedRulesView>();
    ASSERT_NE(rules, nullptr);
    ui::Button* add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = rules->addButton()) && add->isVisible(); }, kWaitMs));
    QTest::mouseClick(add, Qt::LeftButton);
    const QPointer<settings::RuleDialog> dialog = shown<settings::RuleDialog>();
    ASSERT_NE(dialog, nullptr);

    // The cases share one dialog. A refusal leaves it open for the next one, so the accepted case
    // has to come last: it closes the dialog, and the refused ones expect an empty rule list.
    const struct {
        const char* action;
        const char* content;
        const char* error; // empty: stored
    } cases[] = {
        {"IP-CIDR", "999.1.2.3/77",
         "Enter an IPv4 range such as 192.168.0.0/16 (prefix 0 to 32); IPv6 ranges go in "
         "IP-CIDR6"},
        {"IP-CIDR", "10.0.0.0/33",
         "Enter an IPv4 range such as 192.168.0.0/16 (prefix 0 to 32); IPv6 ranges go in "
         "IP-CIDR6"},
        {"IP-CIDR6", "10.0.0.0/8",
         "Enter an IPv6 range such as 2001:db8::/32 (prefix 0 to 128); IPv4 ranges go in "
         "IP-CIDR"},
        {"DST-PORT", "70000", "Enter a port from 1 to 65535, or a range such as 8000-9000"},
        {"DOMAIN-SUFFIX", "exa mple.com", "Content cannot contain spaces"},
        {"GEOIP", "China", "Enter a two-letter country code such as CN, or LAN"},
        {"IP-CIDR", "10.0.0.0/8", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + "," + c.content);
        ASSERT_TRUE(dialog && dialog->isVisible());
        // The type is chosen only when it changes: the second IP-CIDR case keeps the type of the
        // first, and the last one goes back to it from GEOIP.
        if (dialog->controller().action() != ruleActionFromValue(QString::fromUtf8(c.action))) {
            QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
            auto* options = shown<widgets::OptionsDialog>();
            ASSERT_NE(options, nullptr);
            // The dialog's rows stand in the order of actions(), so the index found there picks
            // the row. value() throws if the table names an action that does not exist.
            const int index = static_cast<int>(settings::RuleDialogController::actions().indexOf(
                ruleActionFromValue(QString::fromUtf8(c.action)).value()));
            ASSERT_GE(index, 0);
            widgets::ListItem* row = options->rows()[index];
            // Scrolled into view and shown, as the user sees it before tapping it.
            ASSERT_TRUE(waitUntil(
                [&] {
                    // Repeated on each poll, as a layout still settling can move the row. The
                    // centre is what counts, because mouseClick without a position presses there.
                    options->scrollArea()->ensureWidgetVisible(row);
                    return row->visibleRegion().contains(row->rect().center());
                },
                kWaitMs));
            QTest::mouseClick(row, Qt::LeftButton);
            // The next case looks for an OptionsDialog again and must not be given this one.
            ASSERT_TRUE(waitUntil([&] { return !window()->findChild<widgets::OptionsDialog*>(); }, kWaitMs));
            ASSERT_EQ(ruleActionValue(dialog->controller().action()), QString::fromUtf8(c.action));
        }
        retype(dialog->contentField()->lineEdit(), QString::fromUtf8(c.content));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        if (*c.error) {
            ASSERT_TRUE(dialog && dialog->isVisible());
            EXPECT_EQ(dialog->contentField()->errorText(), QString::fromUtf8(c.error));
            ASSERT_TRUE(waitUntil([&] { return dialog && showsWhole(dialog, dialog->contentField()); }, kWaitMs))
                << (dialog ? layoutOf(dialog, dialog->contentField()) : "closed");
            EXPECT_TRUE(storedRules().isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return storedRules().size() == 1; }, kWaitMs));
            EXPECT_EQ(storedRules().first().ruleAction, RuleAction::IP_CIDR);
            EXPECT_EQ(storedRules().first().content, QStringLiteral("10.0.0.0/8"));
        }
    }
}

TEST_F(SettingsInputFlowsTest, AMixedPortOutOfRangeIsExplainedWholeUnderTheFieldWithoutScrolling)
{
    signedIn();
    const qint64 before = container().read(providers::patchClashConfigProvider).mixedPort;
    tapRow(texts().basicConfig(), texts().port());
    auto* dialog = shown<settings::PortDialog>();
    ASSERT_NE(dialog, nullptr);
    ui::TextField* field = dialog->textField(settings::PortDialogController::mixed);
    const QString label = texts().mixedPort();
    const struct {
        const char* typed;
        QString error;
    } cases[] = {
        {"0", texts().portRangeTip(label)},
        {"70000", texts().portRangeTip(label)},
        {"abc", texts().numberTip(label)},
    };
    // "0" and "70000" are numbers outside the range and share a message; "abc" is no number and
    // gets another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        retype(field->lineEdit(), QString::fromUtf8(c.typed));
        // The error shows as typed, and Submit is off while it stands.
        auto* submit = dialog->submitButton();
        EXPECT_FALSE(submit->isEnabled());
        // Pressed although disabled: the press must have no effect, which the unchanged port below
        // confirms.
        QTest::mouseClick(submit, Qt::LeftButton);
        EXPECT_EQ(field->errorText(), c.error);
        EXPECT_TRUE(waitUntil([&] { return showsWhole(dialog, field); }, kWaitMs)) << layoutOf(dialog, field);
        EXPECT_EQ(container().read(providers::patchClashConfigProvider).mixedPort, before);
    }
}

} // namespace
} // namespace korvel::demo
