// Where the account tab's entries lead: which named view opens in a sheet of which width, the chat's launcher
// choice, the web links, the top-up's result; the gift-card entry as the redeem component in the card; and one
// entry through the real navigator as a side sheet.

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "l10n/labelled.h"
#include "navigation/navigator.h"
#include "navigation/sheets.h"
#include "pages/home/profile_links.h"
#include "pages/home/support_card.h"
#include "support/event_wait.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

using korvel::testing::waitUntil;

QCoro::Task<navigation::RouteResult> closedWith(navigation::RouteResult result) { co_return result; }

// A sheet opened through the links: the view it shows (by the name it was built under) and its width.
struct Opened {
    QString view;
    int maxWidth = 0;

    bool operator==(const Opened&) const = default;
};

void PrintTo(const Opened& opened, std::ostream* out) { *out << opened.view.toStdString() << "@" << opened.maxWidth; }

class ProfileLinksTest : public ::testing::Test {
protected:
    ProfileLinksTest()
    {
        links.context.view = [this](screen::ViewName name, QWidget* parent) -> QWidget* {
            built << enumName(name);
            auto* view = new QLabel(enumName(name), parent);
            views.insert(view, enumName(name));
            return view;
        };
        links.openSheet = [this](QWidget*, PageBuilder page, int maxWidth) {
            QWidget* view = page(nullptr);
            opened << Opened{views.value(view), maxWidth};
            delete view;
            return closedWith(sheetResult);
        };
        links.remoteConfig = [this] { return config; };
        links.showMessage = [this](const QString& text) { messages << text; };
        links.openUrl = [this](const QUrl& url) { urls << url; };
    }

    const l10n::AppLocalizations& texts() const { return l10n::currentAppLocalizations(); }

    ProfileLinks links;
    QWidget tab;
    std::optional<RemoteConfig> config;
    navigation::RouteResult sheetResult;
    QStringList built;
    // The stand-in views built, by the name of the view each stands in for (compared, never read: the sheets
    // delete them).
    QHash<const QWidget*, QString> views;
    QList<Opened> opened;
    QStringList messages;
    QList<QUrl> urls;
};

TEST_F(ProfileLinksTest, EachEntryOpensItsViewInASheetOfItsWidth)
{
    const struct {
        SupportEntry entry;
        Opened expected;
    } cases[] = {
        {SupportEntry::orders, {QStringLiteral("orders"), 450}},
        {SupportEntry::trafficDetail, {QStringLiteral("trafficDetail"), 450}},
        {SupportEntry::myTickets, {QStringLiteral("tickets"), 450}},
        {SupportEntry::inviteManagement, {QStringLiteral("inviteCode"), 450}},
        {SupportEntry::knowledgeCenter, {QStringLiteral("knowledge"), 450}},
        {SupportEntry::giftCard, {QStringLiteral("giftCard"), 450}},
        {SupportEntry::changePassword, {QStringLiteral("changePassword"), 450}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.view.toStdString());
        opened.clear();
        openSupportEntry(links, c.entry, &tab);
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
        EXPECT_EQ(opened, QList<Opened>{c.expected});
        EXPECT_TRUE(messages.isEmpty());
    }
    // The tools view is the home library's own, 350 wide.
    opened.clear();
    openSupportEntry(links, SupportEntry::tools, &tab);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first().maxWidth, 350);
    // Entries that open no sheet.
    for (const SupportEntry entry :
         {SupportEntry::customerService, SupportEntry::officialWebsite, SupportEntry::joinGroup, SupportEntry::tools}) {
        EXPECT_FALSE(entrySheet(entry));
    }
}

TEST_F(ProfileLinksTest, CustomerServiceOpensTheChatViewOrTheLaunchersMessage)
{
    // No configuration yet, and one without a chat: the launcher's message, no sheet.
    openSupportEntry(links, SupportEntry::customerService, &tab);
    config = RemoteConfig{};
    openSupportEntry(links, SupportEntry::customerService, &tab);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_FALSE(messages[0].isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    // A Crisp site and a Chatwoot server both open the chat view, 450 wide.
    for (const QString& value : {QStringLiteral("site-id"), QStringLiteral("chatwoot://chat.example.com/token")}) {
        SCOPED_TRACE(value.toStdString());
        opened.clear();
        config->customerServiceEndpoint = value;
        openSupportEntry(links, SupportEntry::customerService, &tab);
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
        EXPECT_EQ(opened, (QList<Opened>{{QStringLiteral("customerService"), 450}}));
    }
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(ProfileLinksTest, WebLinksGoToTheSystemOnlyOverHttp)
{
    openSupportEntry(links, SupportEntry::officialWebsite, &tab);
    EXPECT_EQ(messages, QStringList{texts().cannotGetConfigError()});

    config = RemoteConfig{};
    config->websiteUrl = QStringLiteral("https://www.example.com/");
    config->groupUrl = QStringLiteral("ftp://files.example.com/group");
    messages.clear();
    openSupportEntry(links, SupportEntry::officialWebsite, &tab);
    openSupportEntry(links, SupportEntry::joinGroup, &tab);
    EXPECT_EQ(urls, QList<QUrl>{QUrl(QStringLiteral("https://www.example.com/"))});
    EXPECT_EQ(messages,
              QStringList{l10n::labelled(texts().unableToOpenLink(), QStringLiteral("ftp://files.example.com/group"))});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ProfileLinksTest, TheTopUpSheetTellsWhetherItEndedWithATopUp)
{
    const struct {
        const char* name;
        navigation::RouteResult result;
        bool expected;
    } cases[] = {{"top-up", QVariant(true), true}, {"closed", std::nullopt, false}, {"false", QVariant(false), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sheetResult = c.result;
        opened.clear();
        std::optional<bool> done;
        openBalanceRecharge(links, &tab, [&](bool toppedUp) { done = toppedUp; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
        EXPECT_EQ(*done, c.expected);
        EXPECT_EQ(opened, (QList<Opened>{{QStringLiteral("balanceRecharge"), 450}}));
    }
}

TEST_F(ProfileLinksTest, AnEntryOpensAsASideSheetOverTheNavigator)
{
    ManualClock clock;
    QWidget window;
    navigation::Navigator root(&window, clock);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&root);
    window.resize(1000, 700);
    class Blank : public navigation::Route {
    protected:
        QWidget* createWidget(QWidget* host) override { return new QWidget(host); }
    };
    korvel::testing::start(root.push(new Blank));
    window.show();
    ASSERT_TRUE(waitUntil([&] { return root.size() == QSize(1000, 700); }));

    ProfileLinks real = ProfileLinks::fromContext(links.context);
    openSupportEntry(real, SupportEntry::myTickets, &root);
    auto* sheet = qobject_cast<navigation::SideSheetRoute*>(root.currentRoute());
    ASSERT_TRUE(sheet);
    clock.advance(navigation::SideSheetRoute::kEnterMs);
    QWidget* content = sheet->content();
    ASSERT_TRUE(content);
    const QWidget* tickets = views.key(QStringLiteral("tickets"));
    ASSERT_TRUE(tickets);
    EXPECT_TRUE(content == tickets || content->isAncestorOf(tickets));
    EXPECT_LE(content->width(), 450);
    EXPECT_EQ(built, QStringList{QStringLiteral("tickets")});
}

TEST(SupportCardGiftCard, TheRedeemComponentStandsAsTheEntryAndSurvivesRedraws)
{
    RemoteConfig config;
    config.giftCardSwitch = 1;
    SupportCardInput input;
    input.config = config;
    const QList<SupportRowValues> rows = supportRows(input);

    SupportCard card;
    int builds = 0;
    card.setGiftCardBuilder([&](QWidget* parent) {
        ++builds;
        return new QLabel(QStringLiteral("redeem"), parent);
    });
    card.setRows(rows);
    card.show();
    EXPECT_FALSE(card.rowOf(SupportEntry::giftCard).row);
    QWidget* component = card.giftCard();
    ASSERT_TRUE(component);
    EXPECT_TRUE(component->isVisible());

    // A badge change redraws the rows; the component is the same one.
    input.orderCount = 3;
    card.setRows(supportRows(input));
    EXPECT_EQ(card.giftCard(), component);
    EXPECT_TRUE(component->isVisible());
    EXPECT_EQ(builds, 1);

    // The entry switched off hides it.
    input.config->giftCardSwitch = 0;
    card.setRows(supportRows(input));
    EXPECT_FALSE(component->isVisible());

    // A component that is not offered leaves the entry out, with no row in its place.
    SupportCard none;
    none.setGiftCardBuilder([](QWidget*) -> QWidget* { return nullptr; });
    none.setRows(rows);
    EXPECT_FALSE(none.giftCard());
    EXPECT_FALSE(none.rowOf(SupportEntry::giftCard).row);
    EXPECT_EQ(none.rows().size(), rows.size());
}

// On a phone-wide card a long title beside a trailing text ends in an ellipsis and stops before it.
TEST(SupportCardRows, ALongTitleBesideATrailingTextIsElided)
{
    SupportRowValues invite;
    invite.entry = SupportEntry::inviteManagement;
    invite.icon = QStringLiteral("people");
    invite.title = QStringLiteral("Invite management of a rather long name");
    invite.trailing = QStringLiteral("Commission balance: $7.60");
    SupportCard card;
    card.setRows({invite});
    card.resize(340, 80);
    card.show();
    const SupportCard::Row row = card.rowOf(SupportEntry::inviteManagement);
    ASSERT_TRUE(row.row);
    QLabel* trailing = row.trailing;
    ASSERT_TRUE(trailing);
    QLabel* title = row.title;
    ASSERT_TRUE(title);
    EXPECT_EQ(title->toolTip(), invite.title);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return title->text().endsWith(QStringLiteral("…")); }));
    EXPECT_LE(title->x() + title->fontMetrics().horizontalAdvance(title->text()), trailing->x());
}

// On the phone the title has the first claim: "Invite management" shows whole, the balance beside it takes a second
// line, and ends in an ellipsis only where two lines are not enough.
TEST(SupportCardRows, TheTitleStaysWholeAndTheTrailingTextGivesWay)
{
    SupportRowValues invite;
    invite.entry = SupportEntry::inviteManagement;
    invite.icon = QStringLiteral("people");
    invite.title = QStringLiteral("Invite management");
    invite.trailing = QStringLiteral("Commission balance: $43.80");
    SupportCard card;
    card.setRows({invite});
    card.resize(395, 120);
    card.show();
    const SupportCard::Row row = card.rowOf(SupportEntry::inviteManagement);
    ASSERT_TRUE(row.row);
    QLabel* trailing = row.trailing;
    QLabel* title = row.title;
    ASSERT_TRUE(title && trailing);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return trailing->text().contains(u'\n'); }));
    EXPECT_EQ(trailing->text().replace(u'\n', u' '), invite.trailing) << "whole, broken at a space";
    EXPECT_GE(trailing->height(), 2 * trailing->fontMetrics().height());
    EXPECT_EQ(title->text(), invite.title);
    EXPECT_LE(title->x() + title->fontMetrics().horizontalAdvance(title->text()), trailing->x());
    EXPECT_EQ(trailing->toolTip(), invite.trailing);

    // Narrower still, the second line ends in an ellipsis and the title stays whole.
    card.resize(300, 120);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return trailing->text().endsWith(QStringLiteral("…")); }));
    EXPECT_EQ(title->text(), invite.title);
}

} // namespace
} // namespace korvel::home
