/*
 * Tests how the node sheet runs its two actions, a latency test and a node update, and how its
 * header reacts to them. SheetRig builds a controller whose action hooks wait on completers held
 * by the test, so a test starts an action, looks at the busy state, then completes or fails the
 * hook and waits for the task. Message changes are collected in order, which lets a test compare
 * the whole sequence instead of the last text. The widget tests lay a NodeSheet over the same
 * controller, so the rig is declared before the sheet.
 */
#include "pages/dashboard/node_sheet.h"
#include "pages/dashboard/node_sheet_controller.h"

#include "async/completion.h"
#include "dashboard_fixture.h"
#include "support/event_wait.h"
#include "ui/color_ext.h"
#include "ui/theme.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;
using testing::DashboardFixture;

Group group(const QString& name, const QList<QString>& members)
{
    Group g;
    g.name = name;
    for (const QString& m : members) {
        g.all.append(Proxy{m, QStringLiteral("ss"), std::nullopt});
    }
    return g;
}

// Records every message the sheet shows, and lets the test hold each action open until it says so.
struct SheetRig {
    DashboardFixture f;
    QList<std::optional<MessageData>> shown;
    QList<QString> tested;
    std::optional<Group> tabGroup;
    bool valid = true;
    Completer<> testDone;
    Completer<NodeSheetHooks::UpdateOutcome> updateDone;
    // Declared last so that it is destroyed first: its hooks read the fields above through the
    // rig's address. For the same reason a rig must stay where it was built.
    std::unique_ptr<NodeSheetController> controller;

    SheetRig()
    {
        NodeSheetHooks hooks;
        hooks.valid = [this] { return valid; };
        hooks.currentTabGroup = [this] { return tabGroup; };
        // The group comes by value because the coroutine suspends below, where a reference could
        // dangle. Its name is noted before the wait, so a test sees the call while it is still
        // open.
        hooks.testGroup = [this](Group g) -> QCoro::Task<> {
            tested.append(g.name);
            co_await testDone.future();
        };
        hooks.updateNodes = [this]() -> QCoro::Task<NodeSheetHooks::UpdateOutcome> {
            const NodeSheetHooks::UpdateOutcome outcome = co_await updateDone.future();
            co_return outcome;
        };
        controller = std::make_unique<NodeSheetController>(*f.container, hooks);
        QObject::connect(&controller->messages(), &SafeMessageNotifier::changed,
                         [this] { shown.append(controller->messages().value()); });
    }

    QList<QString> texts() const
    {
        QList<QString> out;
        for (const auto& m : shown) {
            out.append(m ? m->text : QStringLiteral("<none>"));
        }
        return out;
    }
};

TEST(NodeSheetTest, MessageStylesFollowTheKindAndReadInBothThemes)
{
    const struct {
        MessageKind kind;
        ui::ColorRole foreground;
        const char* icon;
        bool spinner;
    } cases[] = {
        {MessageKind::information, ui::ColorRole::primary, "info", false},
        {MessageKind::success, ui::ColorRole::tertiary, "check_circle", false},
        {MessageKind::error, ui::ColorRole::error, "error", false},
        {MessageKind::progress, ui::ColorRole::primary, "refresh", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        const ProxyMessageStyle style = messageStyleFor(c.kind);
        EXPECT_EQ(style.foreground, c.foreground);
        EXPECT_EQ(style.icon, QLatin1String(c.icon));
        EXPECT_EQ(style.spinner, c.spinner);
        // The text on its own tint over the sheet's surface.
        for (const bool dark : {false, true}) {
            ui::ThemeSettings settings;
            settings.dark = dark;
            const ui::Theme theme(settings);
            const QColor text = theme.color(style.foreground);
            // 4.5 is the WCAG AA minimum for normal text. The background is mixed from the text
            // colour itself, so a change of kMessageTint moves the ratio for the kinds above in
            // both themes.
            const QColor back = ui::color_ext::blend(theme.surfaceContainerLow(), text, kMessageTint);
            EXPECT_GE(ui::color_ext::contrastRatio(text, back), 4.5) << (dark ? "dark" : "light");
        }
    }
}

// Three changes are counted: the text a, its clearing, and the text b. Disposing clears the value
// without a signal, and the set after it is dropped, so a late completion can't bring a message
// back to a sheet that is gone.
TEST(NodeSheetTest, NotifierIsQuietOnceDisposed)
{
    SafeMessageNotifier notifier;
    QSignalSpy changes(&notifier, &SafeMessageNotifier::changed);
    notifier.set(MessageData{QStringLiteral("a"), MessageKind::success});
    notifier.set(std::nullopt);
    EXPECT_EQ(changes.count(), 2);
    notifier.set(MessageData{QStringLiteral("b"), MessageKind::error});
    notifier.dispose();
    EXPECT_FALSE(notifier.value().has_value());
    notifier.set(MessageData{QStringLiteral("c"), MessageKind::error});
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(notifier.value().has_value());
}

TEST(NodeSheetTest, LatencyTestTakesTheTabOnScreen)
{
    SheetRig rig;
    // The tab's group is second in the list, so testing Auto proves that the tab was used and not
    // the first group.
    rig.f.set(rig.f.currentGroups, GroupsState{{group("Proxy", {"HK"}), group("Auto", {"JP"})}});
    rig.tabGroup = group("Auto", {"JP"});
    auto task = rig.controller->latencyTest();
    EXPECT_TRUE(rig.controller->busy());
    EXPECT_FALSE(rig.controller->actionsEnabled());
    rig.testDone.complete();
    awaitTask(std::move(task));
    EXPECT_EQ(rig.tested, QList<QString>{QStringLiteral("Auto")});
    EXPECT_EQ(rig.texts(), (QList<QString>{"Testing node latency...", "Node test completed"}));
    EXPECT_EQ(rig.shown.first()->kind, MessageKind::progress);
    EXPECT_EQ(rig.shown.last()->kind, MessageKind::success);
    EXPECT_FALSE(rig.controller->busy());
}

// The group is looked for in three steps: the tab on screen, the group named by the current
// profile, then the first of the list. With Proxy and Auto loaded, the name Auto picks the second
// group, while Gone matches nothing and gives Proxy.
TEST(NodeSheetTest, LatencyTestWithoutTabFallsBackToTheProfileGroupThenTheFirst)
{
    SheetRig rig;
    rig.f.set(rig.f.currentGroups, GroupsState{{group("Proxy", {"HK"}), group("Auto", {"JP"})}});
    Profile profile;
    profile.id = 7;
    profile.currentGroupName = QStringLiteral("Auto");
    rig.f.set(rig.f.profiles, QList<Profile>{profile});
    rig.f.set(providers::currentProfileIdProvider, std::optional<qint64>(7));
    EXPECT_EQ(rig.controller->latencyTestGroup()->name, QStringLiteral("Auto"));
    profile.currentGroupName = QStringLiteral("Gone");
    // The list holds a copy of the profile, so a changed name has to be set again to reach the
    // controller.
    rig.f.set(rig.f.profiles, QList<Profile>{profile});
    EXPECT_EQ(rig.controller->latencyTestGroup()->name, QStringLiteral("Proxy"));
}

TEST(NodeSheetTest, LatencyTestWithNoGroupsShowsOnlyItsTwoMessages)
{
    SheetRig rig;
    // testDone is never completed here, so the task can end only because the hook isn't called at
    // all. The user still sees the start and the end of the action.
    awaitTask(rig.controller->latencyTest());
    EXPECT_TRUE(rig.tested.isEmpty());
    EXPECT_EQ(rig.texts(), (QList<QString>{"Testing node latency...", "Node test completed"}));
}

TEST(NodeSheetTest, FailingLatencyTestReportsTheJoinedText)
{
    SheetRig rig;
    rig.f.set(rig.f.currentGroups, GroupsState{{group("Proxy", {"HK"})}});
    auto task = rig.controller->latencyTest();
    rig.testDone.completeError(std::make_exception_ptr(Error("core gone")));
    awaitTask(std::move(task));
    EXPECT_EQ(rig.texts().last(), QStringLiteral("Latency test Loading failed"));
    EXPECT_EQ(rig.shown.last()->kind, MessageKind::error);
    EXPECT_FALSE(rig.controller->busy());
}

TEST(NodeSheetTest, OneActionAtATime)
{
    SheetRig rig;
    rig.f.set(rig.f.currentGroups, GroupsState{{group("Proxy", {"HK"})}});
    auto update = rig.controller->updateNodes();
    EXPECT_FALSE(rig.controller->actionsEnabled());
    // Ends although testDone is still open: the controller turns the call away while an update
    // runs. It must do so without a message, since the list at the end holds only the two of the
    // update.
    awaitTask(rig.controller->latencyTest());
    EXPECT_TRUE(rig.tested.isEmpty());
    rig.updateDone.complete(NodeSheetHooks::UpdateOutcome{});
    awaitTask(std::move(update));
    EXPECT_TRUE(rig.controller->actionsEnabled());
    EXPECT_EQ(rig.texts(), (QList<QString>{"Updating node subscription...", "Node subscription updated successfully"}));
}

// An update that returns can end in three ways. The fallback flag changes only the text and still
// counts as success, whereas an error text is shown as it stands, without a prefix.
TEST(NodeSheetTest, UpdateOutcomes)
{
    const struct {
        const char* name;
        std::optional<QString> error;
        bool fallback;
        const char* text;
        MessageKind kind;
    } cases[] = {
        {"fresh", std::nullopt, false, "Node subscription updated successfully", MessageKind::success},
        {"local fallback", std::nullopt, true, "Updated using local profile (network request failed)",
         MessageKind::success},
        {"sync error", QStringLiteral("No subscription"), false, "No subscription", MessageKind::error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetRig rig;
        auto task = rig.controller->updateNodes();
        rig.updateDone.complete(NodeSheetHooks::UpdateOutcome{c.error, c.fallback});
        awaitTask(std::move(task));
        EXPECT_EQ(rig.texts().last(), QLatin1String(c.text));
        EXPECT_EQ(rig.shown.last()->kind, c.kind);
    }
}

TEST(NodeSheetTest, UpdateFailureNamesTheError)
{
    SheetRig rig;
    auto task = rig.controller->updateNodes();
    rig.updateDone.completeError(std::make_exception_ptr(Error("login expired")));
    awaitTask(std::move(task));
    EXPECT_EQ(rig.texts().last(), QStringLiteral("Failed to update profile: login expired"));
}

TEST(NodeSheetTest, LateCompletionsWriteNothing)
{
    // Closed while the update runs: nothing is shown later and nothing is raised.
    SheetRig rig;
    auto task = rig.controller->updateNodes();
    rig.controller->close();
    rig.updateDone.complete(NodeSheetHooks::UpdateOutcome{});
    EXPECT_NO_THROW(awaitTask(std::move(task)));
    // A cleared message would add an empty entry, so the single text also shows that closing
    // raises no change.
    EXPECT_EQ(rig.texts(), QList<QString>{QStringLiteral("Updating node subscription...")});

    // The dashboard went away while the update ran: the message is cleared.
    SheetRig gone;
    auto again = gone.controller->updateNodes();
    // The hook's answer counts after the wait too, not only at the start, and turns the late
    // success message into a clearing one.
    gone.valid = false;
    gone.updateDone.complete(NodeSheetHooks::UpdateOutcome{});
    awaitTask(std::move(again));
    EXPECT_FALSE(gone.shown.last().has_value());
    EXPECT_FALSE(gone.controller->actionsEnabled());
}

TEST(NodeSheetWidgetTest, BuildsTheTabAfterTheFirstFrameAndDisablesActionsWhileBusy)
{
    SheetRig rig;
    QWidget* built = nullptr;
    QWidget* opened = nullptr;
    NodeSheet sheet(
        rig.controller.get(),
        [&built](QWidget* parent) {
            built = new QWidget(parent);
            return built;
        },
        [&opened](QWidget* view) { opened = view; });
    sheet.resize(360, 600);
    // The tab view is built from the event loop and not in the constructor, so this is null until
    // the wait below has let events run.
    EXPECT_EQ(sheet.tabView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return opened != nullptr; }));
    EXPECT_EQ(sheet.tabView(), built);
    EXPECT_EQ(opened, built);

    EXPECT_TRUE(sheet.latencyButton()->isEnabled());
    auto update = rig.controller->updateNodes();
    EXPECT_FALSE(sheet.latencyButton()->isEnabled());
    EXPECT_FALSE(sheet.updateButton()->isEnabled());
    // Close has to work during an update, or a slow request would hold the user in the sheet. The
    // click only asks the owner to close; the controller goes on and finishes the update below.
    EXPECT_TRUE(sheet.closeButton()->isEnabled());
    EXPECT_EQ(sheet.closeButton()->labelLayout().lines.join(QLatin1Char(' ')), QStringLiteral("Close"));
    QSignalSpy closing(&sheet, &NodeSheet::closeRequested);
    sheet.closeButton()->click();
    EXPECT_EQ(closing.count(), 1);
    rig.updateDone.complete(NodeSheetHooks::UpdateOutcome{});
    awaitTask(std::move(update));
    EXPECT_TRUE(sheet.latencyButton()->isEnabled());
}

// The limit is exclusive: 399 is compact, 400 is not. The sheet applies it to its own width again
// after a resize, so 380 gives a button hint of 54 and 700 gives 58.
TEST(NodeSheetWidgetTest, NarrowWindowsGetTheCompactHeader)
{
    EXPECT_TRUE(isCompactSheet(399));
    EXPECT_FALSE(isCompactSheet(400));
    SheetRig rig;
    NodeSheet sheet(rig.controller.get(), {}, {});
    sheet.resize(380, 500);
    sheet.show();
    EXPECT_TRUE(sheet.isCompact());
    EXPECT_EQ(sheet.latencyButton()->sizeHint().width(), 54);
    sheet.resize(700, 500);
    EXPECT_FALSE(sheet.isCompact());
    EXPECT_EQ(sheet.latencyButton()->sizeHint().width(), 58);
}

TEST(NodeSheetWidgetTest, HeaderLabelsBreakBetweenWordsAndWidenTheButtonRatherThanEndInAnEllipsis)
{
    const QFontMetrics m(ui::Theme::app().font(ui::TextRole::labelMedium));
    const QChar ellipsis(0x2026);
    // "Latency test" breaks at its space into two lines. The last case has no space to break at,
    // so it can only widen up to kMaxWidth and is then cut on its one line.
    const struct {
        const char* text;
        int lines;
        bool cut;
    } cases[] = {
        {"Turn off", 1, false},
        {"Latency test", 2, false},
        {"Renew subscription", 2, false},
        {"Abonnementverlaengerungsanfrageformular", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const HeaderLabelLayout layout =
            layoutHeaderLabel(QString::fromLatin1(c.text), m, HeaderAction::kWidth, HeaderAction::kMaxWidth);
        EXPECT_EQ(layout.lines.size(), c.lines);
        EXPECT_GE(layout.width, HeaderAction::kWidth);
        EXPECT_LE(layout.width, HeaderAction::kMaxWidth);
        for (const QString& line : layout.lines) {
            EXPECT_LE(m.horizontalAdvance(line), layout.width);
        }
        EXPECT_EQ(layout.lines.join(QLatin1Char(' ')).contains(ellipsis), c.cut);
        // The break takes the place of the space, so joining the lines with a space has to give
        // the text back.
        if (!c.cut) {
            EXPECT_EQ(layout.lines.join(QLatin1Char(' ')), QString::fromLatin1(c.text));
        }
    }

    SheetRig rig;
    NodeSheet sheet(rig.controller.get(), {}, {});
    sheet.resize(700, 500);
    sheet.show();
    // "Renew subscription" is as wide as its longer word needs; the others keep the Part's width.
    EXPECT_GT(sheet.updateButton()->width(), HeaderAction::kWidth);
    EXPECT_FALSE(sheet.updateButton()->labelLayout().lines.join(QString()).contains(ellipsis));
    EXPECT_EQ(sheet.latencyButton()->width(), HeaderAction::kWidth);
}

} // namespace
} // namespace korvel::dashboard
