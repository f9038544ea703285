// The settings rows for real: clicks and keys on the rows, their dialogs and the port dialog over a navigator,
// writing a container made from a fresh configuration.

#include "pages/settings/about_view.h"
#include "pages/settings/advanced_config_view.h"
#include "pages/settings/config_view.h"
#include "pages/settings/dns_list_view.h"
#include "pages/settings/network_list_view.h"
#include "pages/settings/port_dialog.h"
#include "pages/settings/setting_writes.h"
#include "pages/settings/settings_screens.h"

#include "pages/settings/setting_row.h"
#include "app/message_dialog.h"
#include "support/contrast.h"
#include "ui/color_ext.h"
#include "ui/manual_animation_driver.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "widgets/dialog.h"
#include "widgets/dialog_fixture.h"
#include "widgets/list_item.h"
#include "widgets/page_scaffold.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace korvel::settings {
namespace {

using providers::networkSettingProvider;
using providers::overrideDnsProvider;
using providers::patchClashConfigProvider;
using widgets::testing::DialogFixture;

// A route that leaves the building of its page to a callable, so a test can push any widget
// without a route class of its own. The callable stays in the route, so whatever it captures has
// to be valid when createWidget runs.
class PageRoute : public navigation::Route {
public:
    explicit PageRoute(std::function<QWidget*(QWidget*)> make) : _make(std::move(make)) {}

protected:
    QWidget* createWidget(QWidget* host) override { return _make(host); }

private:
    std::function<QWidget*(QWidget*)> _make;
};

// Gives each test its own container filled from a default Config. Starting values the tests
// expect, such as 30 seconds or port 7892, are therefore defaults, and no write carries over from
// one test to the next.
class SettingsPagesTest : public DialogFixture {
protected:
    SettingsPagesTest() : container(providers::buildConfigOverrides(Config{})) {}

    // Hands out pointers, not copies: what a row writes through this environment lands in the same
    // container that patch() reads.
    PageEnv env() { return PageEnv{&container, &state}; }

    // The rows in a column on a page of the root navigator.
    template <class Rows>
    void show(const Rows& rows)
    {
        // Gathers the rows under their base type, so the callable below captures one plain list
        // whatever row type the caller passed.
        QList<QWidget*> widgets;
        for (auto* row : rows) {
            widgets << row;
        }
        // The list is captured by value because the route keeps the callable in a std::function,
        // while this function's locals end with the call. Adding the rows to the layout makes them
        // children of the page, so the tests that show rows do not delete them.
        korvel::testing::start(root.push(new PageRoute([widgets](QWidget* host) {
            auto* page = new QWidget(host);
            auto* column = new QVBoxLayout(page);
            for (QWidget* w : widgets) {
                column->addWidget(w);
            }
            // The stretch takes the spare height, which keeps the rows at the top at their own
            // size.
            column->addStretch(1);
            return page;
        })));
        settle();
    }

    // Gives an empty string both when the row has no item and when its subtitle is not a label, so
    // a wrong row fails a text comparison instead of reading through a null pointer.
    static QString subtitle(SettingRow* row)
    {
        auto* label = row->item() ? qobject_cast<QLabel*>(row->item()->subtitleView()) : nullptr;
        return label ? label->text() : QString();
    }

    // Whether the row ends in the arrow that says it opens something.
    static bool opens(const widgets::ListItem* row)
    {
        const auto* mark = qobject_cast<const LeadingIcon*>(row->trailingView());
        return mark && mark->iconName() == u"chevron_right";
    }

    // Reads afresh at each call and returns a copy. A value saved before a tap thus stays a
    // snapshot, while the next call sees the write.
    ClashConfig patch() { return container.read(patchClashConfigProvider); }

    state::Container container;
};

// Checks a narrow write at two levels: the whole configuration is compared with a copy that
// differs in one field, and the content widgets are compared by address to tell which row was
// built anew.
TEST_F(SettingsPagesTest, TappingASwitchRowAnywhereWritesOnlyItsFieldAndRebuildsOnlyItsRow)
{
    QList<SettingRow*> rows = generalItems(env());
    // Stops the test here if the list has another length, since the fixed indices below would
    // otherwise point at other rows or past the end.
    ASSERT_EQ(rows.size(), 12);
    show(rows);
    // Rows that open a dialog end in an arrow; a switch row ends in its switch alone.
    EXPECT_TRUE(opens(rows[3]->item()));
    EXPECT_FALSE(opens(rows[5]->item()));
    // The addresses serve as identities alone and are not followed later, because the tapped row
    // gives up its old content.
    QList<QWidget*> before;
    for (SettingRow* row : rows) {
        before << row->content();
    }
    const ClashConfig old = patch();
    rows[5]->item()->tap(); // IPv6
    // Checked before settle(): the write is done when tap() returns, while the rebuilt row is
    // looked at after settling.
    EXPECT_FALSE(patch().ipv6);
    ClashConfig expected = old;
    expected.ipv6 = false;
    EXPECT_EQ(patch(), expected);
    settle();
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // For i = 5 the right side is false, so that row must hold a different widget; for the
        // other indices it is true and the widget must be the one saved before the tap.
        EXPECT_EQ(rows[i]->content() == before[i], i != 5);
    }
    // The item is fetched again through the row, because the one that was tapped belonged to the
    // replaced content.
    EXPECT_FALSE(rows[5]->item()->switchControl()->isChecked());

    // Clicks the switch itself, the other way in beside a tap on the row; both have to reach the
    // configuration.
    rows[9]->item()->switchControl()->click(); // find process
    EXPECT_EQ(patch().findProcessMode, FindProcessMode::off);
    rows[8]->item()->tap(); // append system DNS
    EXPECT_TRUE(container.read(networkSettingProvider).appendSystemDns);
}

// Refusal and acceptance run in one dialog: a refused submit leaves it open, so `dialog` and
// `edit` stay usable for the second try.
TEST_F(SettingsPagesTest, KeepAliveDialogRefusesZeroAndWritesAnAcceptedValue)
{
    QList<SettingRow*> rows = generalItems(env());
    show(rows);
    EXPECT_EQ(subtitle(rows[1]), QStringLiteral("30 Seconds"));
    rows[1]->item()->tap();
    settle();
    auto* dialog = openDialog<widgets::InputDialog>();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* edit = dialog->textField()->lineEdit();
    // Without the selection the key would join the text already there. A box holding 30 would turn
    // into 300, which is in range and would be accepted.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0"));
    dialog->submitButton()->click();
    settle();
    EXPECT_EQ(dialog->textField()->errorText(), QStringLiteral("Interval must be between 1 and 3600 seconds"));
    // A refused value must leave the stored one alone, not just show an error.
    EXPECT_EQ(patch().keepAliveInterval, 30);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("45"));
    // Submits with Return this time, so both the button and the keyboard path are covered.
    QTest::keyClick(edit, Qt::Key_Return);
    // The write is waited for rather than expected straight after the key press, and the subtitle
    // is read after a further settle() so the row has caught up.
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return patch().keepAliveInterval == 45; }));
    settle();
    EXPECT_EQ(subtitle(rows[1]), QStringLiteral("45 Seconds"));
}

TEST_F(SettingsPagesTest, PortRowOpensThePortDialogWhichWritesAllFivePorts)
{
    QList<SettingRow*> rows = generalItems(env());
    show(rows);
    // The row's subtitle is the mixed port alone: it starts at 7892 and ends at 7000, the number
    // typed into the mixed field, although the SOCKS port changes too.
    EXPECT_EQ(subtitle(rows[3]), QStringLiteral("7892"));
    rows[3]->item()->tap();
    settle();
    auto* dialog = openDialog<PortDialog>();
    ASSERT_NE(dialog, nullptr);
    // isVisibleTo(dialog) tells whether the field itself is hidden within the dialog, whatever the
    // dialog's own state on screen.
    EXPECT_FALSE(dialog->textField(PortDialogController::socks)->isVisibleTo(dialog));
    // A hidden field typed wrong earlier is caught at Submit and shown.
    auto* more = dialog->moreButton();
    EXPECT_EQ(more->accessibleName(), QStringLiteral("Expand"));
    more->click();
    EXPECT_EQ(more->accessibleName(), QStringLiteral("Shrink"));
    EXPECT_EQ(more->toolTip(), more->accessibleName());
    EXPECT_TRUE(dialog->textField(PortDialogController::socks)->isVisibleTo(dialog));
    QLineEdit* socks = dialog->textField(PortDialogController::socks)->lineEdit();
    // 80 falls in the refused gap: it is neither 0, which means off, nor at least 1024.
    socks->selectAll();
    QTest::keyClicks(socks, QStringLiteral("80"));
    // Folds the further ports away with the bad value still in place. Submit must then check the
    // hidden field as well and unfold it, or the refusal would have no visible cause.
    dialog->moreButton()->click();
    EXPECT_FALSE(dialog->textField(PortDialogController::socks)->isVisibleTo(dialog));
    dialog->submitButton()->click();
    settle();
    EXPECT_TRUE(dialog->textField(PortDialogController::socks)->isVisibleTo(dialog));
    EXPECT_EQ(dialog->textField(PortDialogController::socks)->errorText(),
              QStringLiteral("SOCKS port must be 0 (off) or between 1024 and 65535"));
    EXPECT_EQ(patch().socksPort, 0);
    // A value set on the field itself shows in the box, so the error never stands under another value.
    dialog->controller().field(PortDialogController::socks).setText(QStringLiteral("81"));
    // The text went in through the controller and is read from the line edit, which proves that
    // the link works in that direction too.
    EXPECT_EQ(socks->text(), QStringLiteral("81"));

    // The 81 has to go before the next submit, as it is below 1024 and would be refused just like
    // 80.
    socks->selectAll();
    QTest::keyClicks(socks, QStringLiteral("7893"));
    QLineEdit* mixed = dialog->textField(PortDialogController::mixed)->lineEdit();
    mixed->selectAll();
    QTest::keyClicks(mixed, QStringLiteral("7000"));
    dialog->submitButton()->click();
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return patch().mixedPort == 7000; }));
    // Needs no wait of its own: by the time the new mixed port can be seen, the SOCKS port must
    // have been written as well.
    EXPECT_EQ(patch().socksPort, 7893);
    settle();
    EXPECT_EQ(subtitle(rows[3]), QStringLiteral("7000"));
}

TEST_F(SettingsPagesTest, ExpandingTheShownPortDialogGivesTheFurtherPortsTheirFullHeight)
{
    // The test moves animation time on itself with advance(), so the measured heights do not
    // depend on the real clock.
    ui::ManualAnimationDriver driver;
    QList<SettingRow*> rows = generalItems(env());
    show(rows);
    rows[3]->item()->tap();
    settle();
    auto* dialog = openDialog<PortDialog>();
    ASSERT_NE(dialog, nullptr);
    // Measured before the first toggle, as the base for both the growth and the return to the old
    // size.
    const int collapsed = dialog->scrollArea()->height();
    // The order matters: the click asks for the change, processEvents() runs the work it posted,
    // and then animation time moves on. Heights read before the final settle() could belong to a
    // size halfway.
    auto toggle = [&] {
        dialog->moreButton()->click();
        QCoreApplication::processEvents();
        driver.advance(400);
        settle();
    };

    toggle();
    // Every field shows whole: the scroll box holds the column without scrolling.
    QWidget* tproxy = dialog->textField(PortDialogController::tproxy);
    // PortValues has five ports and the mixed one shows from the start, which leaves four more.
    // Growth must exceed four field heights, because the gaps between the fields need room too.
    EXPECT_GT(dialog->scrollArea()->height(), collapsed + 4 * tproxy->height());
    // A scroll bar maximum of 0 means the content fits its viewport with nothing left to scroll.
    EXPECT_EQ(dialog->scrollArea()->verticalScrollBar()->maximum(), 0);

    toggle();
    EXPECT_EQ(dialog->scrollArea()->height(), collapsed) << "and shrinks back";
}

TEST_F(SettingsPagesTest, PortResetAsksFirstAndCancelKeepsTheDialog)
{
    // Moves the first and third ports off their defaults before the rows exist. A cancelled reset
    // then has something to keep, and a confirmed one something to restore.
    writePorts(container, PortValues{7000, 0, 7001, 0, 0});
    QList<SettingRow*> rows = generalItems(env());
    show(rows);
    rows[3]->item()->tap();
    settle();
    auto* dialog = openDialog<PortDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->resetButton()->click();
    settle();
    auto* message = openDialog<app::MessageDialog>();
    ASSERT_NE(message, nullptr);
    message->cancelButton()->click();
    settle();
    // The same address shows that Cancel closed the message alone and that the port dialog was
    // neither closed nor opened anew.
    EXPECT_EQ(openDialog<PortDialog>(), dialog);
    EXPECT_EQ(patch().mixedPort, 7000);

    dialog->resetButton()->click();
    settle();
    // The message is looked up again, since the second click on Reset opens another one.
    openDialog<app::MessageDialog>()->confirmButton()->click();
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return patch().mixedPort == 7892; }));
    // Compares all five ports together: 7000 goes back to 7892 and 7001 back to 0.
    EXPECT_EQ(PortValues::of(patch()), (PortValues{7892, 0, 0, 0, 0}));
}

// The interval's SettingRow exists throughout, but its item() is null while the guard is off. That
// is why the pointer `interval` can be kept, whereas its item has to be asked for each time.
TEST_F(SettingsPagesTest, GuardIntervalRowShowsOnlyWhileTheGuardIsOn)
{
    SettingRow* guard = proxyGuardItem(env());
    SettingRow* interval = proxyGuardIntervalItem(env());
    show(QList<SettingRow*>{guard, interval});
    EXPECT_EQ(interval->item(), nullptr);
    guard->item()->tap();
    settle();
    ASSERT_NE(interval->item(), nullptr);
    EXPECT_EQ(subtitle(interval), QStringLiteral("30 Seconds"));
    interval->item()->tap();
    settle();
    auto* dialog = openDialog<widgets::InputDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->textField()->lineEdit()->selectAll();
    // 601 is one above the upper bound and 600, typed next, is the bound itself, so the two tries
    // pin the limit exactly.
    QTest::keyClicks(dialog->textField()->lineEdit(), QStringLiteral("601"));
    dialog->submitButton()->click();
    settle();
    EXPECT_EQ(dialog->textField()->errorText(), QStringLiteral("Seconds between checks (5–600). Default 30."));
    dialog->textField()->lineEdit()->selectAll();
    QTest::keyClicks(dialog->textField()->lineEdit(), QStringLiteral("600"));
    dialog->submitButton()->click();
    ASSERT_TRUE(
        korvel::testing::waitUntil([&] { return container.read(networkSettingProvider).proxyGuardDuration == 600; }));
    settle();
    guard->item()->tap();
    settle();
    // Turning the guard off takes the item away again but must not reset the stored number, so the
    // next time it is on the 600 still holds.
    EXPECT_EQ(interval->item(), nullptr);
    EXPECT_EQ(container.read(networkSettingProvider).proxyGuardDuration, 600) << "hiding keeps the interval";
}

TEST_F(SettingsPagesTest, StackDialogListsThreeStacksByName)
{
    SettingRow* stack = tunStackItem(env());
    show(QList<SettingRow*>{stack});
    EXPECT_EQ(subtitle(stack), QStringLiteral("mixed"));
    stack->item()->tap();
    settle();
    auto* dialog = openDialog<widgets::OptionsDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->rows().size(), 3);
    // One tap on an option both chooses and submits; no button is pressed before the wait. Index 0
    // has to be gvisor, so the order of the options is checked too.
    dialog->rows()[0]->tap();
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return patch().tun.stack == TunStack::gvisor; }));
    settle();
    EXPECT_EQ(subtitle(stack), QStringLiteral("gvisor"));
}

TEST_F(SettingsPagesTest, DnsRowsWriteTheirFieldsAsTyped)
{
    QList<SettingRow*> rows = dnsRows(env());
    ASSERT_EQ(rows.size(), 21);
    show(rows);
    // The override switch has a provider of its own outside Dns, so this tap plays no part in the
    // comparison of Dns values at the end.
    rows[0]->item()->tap();
    EXPECT_TRUE(container.read(overrideDnsProvider));

    EXPECT_EQ(subtitle(rows[8]), QStringLiteral("fakeIp"));
    rows[8]->item()->tap();
    settle();
    auto* modes = openDialog<widgets::OptionsDialog>();
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(modes->rows().size(), 4);
    // The fourth option must be hosts. Reordering the modes would make this wait fail.
    modes->rows()[3]->tap();
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return patch().dns.enhancedMode == DnsMode::hosts; }));
    settle();

    rows[2]->item()->tap(); // listen
    settle();
    auto* listen = openDialog<widgets::InputDialog>();
    ASSERT_NE(listen, nullptr);
    listen->textField()->lineEdit()->selectAll();
    // Selecting and deleting leaves the box empty, which has an error text of its own.
    QTest::keyClick(listen->textField()->lineEdit(), Qt::Key_Delete);
    listen->submitButton()->click();
    settle();
    EXPECT_EQ(listen->textField()->errorText(), QStringLiteral("Listen cannot be empty"));
    // No selection is needed, as the refused box is still empty. The blanks at both ends are typed
    // on purpose and have to reach the configuration unchanged.
    QTest::keyClicks(listen->textField()->lineEdit(), QStringLiteral(" 127.0.0.1:53 "));
    listen->submitButton()->click();
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return patch().dns.listen == QStringLiteral(" 127.0.0.1:53 "); }))
        << "no trimming";

    rows[16]->item()->tap(); // geoip
    EXPECT_FALSE(patch().dns.fallbackFilter.geoip);
    // Starts from a default Dns and repeats the three changes made through the rows, so a stray
    // write to any other field would break the equality.
    Dns expected;
    expected.enhancedMode = DnsMode::hosts;
    expected.listen = QStringLiteral(" 127.0.0.1:53 ");
    expected.fallbackFilter.geoip = false;
    EXPECT_EQ(patch().dns, expected);
}

TEST_F(SettingsPagesTest, DnsPageResetAsksAndRestoresTheDefaults)
{
    // Moves one field off its default, so that cancelling and confirming the reset lead to
    // different results.
    updateDns(container, [](Dns& d) { d.fakeIpRange = QStringLiteral("10.0.0.1/8"); });
    korvel::testing::start(root.push(new PageRoute([this](QWidget* host) { return dnsPage(env(), host); })));
    settle();
    // The page is built inside the route, so it is fetched back from there to reach its actions.
    auto* page = qobject_cast<widgets::CommonScaffold*>(root.currentRoute()->widget());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->actions().size(), 1);
    auto* reset = qobject_cast<QAbstractButton*>(page->actions().front());
    ASSERT_NE(reset, nullptr);
    reset->click();
    settle();
    openDialog<app::MessageDialog>()->cancelButton()->click();
    settle();
    EXPECT_EQ(patch().dns.fakeIpRange, QStringLiteral("10.0.0.1/8"));
    reset->click();
    settle();
    openDialog<app::MessageDialog>()->confirmButton()->click();
    // Compares the whole record with a default one, not just the range changed above.
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return patch().dns == Dns{}; }));
}

TEST_F(SettingsPagesTest, AdvancedConfigurationListsFourRowsInOrder)
{
    // These rows are built but never put on a page, so nothing else takes them over and the test
    // deletes both lists at the end.
    const QList<widgets::ListItem*> rows = advancedConfigRows(env());
    ASSERT_EQ(rows.size(), 4);
    for (const widgets::ListItem* row : rows) {
        EXPECT_TRUE(opens(row)) << "an arrow says it opens a page";
    }
    // Loading a language affects what is built afterwards, so the second list shows Japanese
    // titles. English is loaded again below, because tests that run later compare English texts.
    l10n::AppLocalizations::load({QStringLiteral("ja"), std::nullopt, std::nullopt});
    const QList<widgets::ListItem*> japanese = advancedConfigRows(env());
    EXPECT_EQ(qobject_cast<QLabel*>(japanese[1]->titleView())->text(), QStringLiteral("DNS"));
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    qDeleteAll(rows);
    qDeleteAll(japanese);
}

TEST_F(SettingsPagesTest, TheAboutCardIsADarkContainerInTheDarkThemeAndItsTextAndIconRead)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Declared before the page, so in each round the page is destroyed first, while its theme
        // is still in force.
        const korvel::testing::ThemeScope theme(dark);
        std::unique_ptr<AboutView> page(aboutView(env()));
        page->resize(420, 720);
        page->show();
        settle();
        const QLabel* version = page->badge()->versionLabel();
        const QLabel* description = page->description();
        const LeadingIcon* icon = page->badge()->icon();
        // 4.5 and 3.0 are the WCAG AA minimum contrasts, the first for normal text and the second
        // for icons.
        EXPECT_GE(korvel::testing::shownContrast(*version), 4.5);
        EXPECT_GE(korvel::testing::shownContrast(*description), 4.5);
        // A fixed pixel format gives the colour count plain opaque values, whatever format the
        // grab came in.
        const QImage picture = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Takes the commonest colour in the description's rectangle, where the background covers
        // more pixels than the letters do. mapTo() turns the label's position into page
        // coordinates, which are those of the picture.
        const QColor card = korvel::testing::commonColour(
            picture, QRect(description->mapTo(page.get(), QPoint(0, 0)), description->size()));
        EXPECT_GE(korvel::testing::contrastRatio(ui::Theme::app().color(icon->colorRole()), card), 3.0);
        if (dark) {
            // Not the seed's saturated colour, which glares on a dark page.
            EXPECT_LT(ui::color_ext::relativeLuminance(card), 0.1) << ui::color_ext::hex(card).toStdString();
        }
    }
}

TEST_F(SettingsPagesTest, ScreensNameTheirRoutes)
{
    const screen::Screens all = screens();
    QList<navigation::RouteName> names;
    for (const screen::ScreenRoute& route : all.routes) {
        names << route.name;
    }
    EXPECT_TRUE(names.contains(kConfigRoute));
    EXPECT_TRUE(names.contains(kAdvancedConfigRoute));
    for (const navigation::RouteName& name : {kThemeRoute, kScriptsRoute, kChainProxyRoute}) {
        EXPECT_TRUE(names.contains(name)) << name.text().toStdString();
    }
    QList<screen::ViewName> views;
    for (const screen::ScreenView& view : all.views) {
        views << view.name;
    }
    // The views must match in number and order, while the routes above need only be present.
    EXPECT_EQ(views, QList<screen::ViewName>({kThemeView, kScriptsView, kChainProxyView}));
    screen::ScreenContext context;
    // The context carries nothing but the container, which is why the loop passes over the two
    // routes that need more.
    context.container = &container;
    for (const screen::ScreenRoute& route : all.routes) {
        SCOPED_TRACE(route.name.text().toStdString());
        if (route.name == kAddedRulesRoute || route.name == kScriptsRoute) {
            continue; // need the database and the home folder (their own tests give them)
        }
        QWidget* page = route.build(context, {}, nullptr);
        ASSERT_NE(page, nullptr);
        // Each page is deleted before the next is built, so the loop also runs their destructors.
        delete page;
    }
}

} // namespace
} // namespace korvel::settings
