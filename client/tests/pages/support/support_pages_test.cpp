// The notice centre, the knowledge pages and the More page as widgets, offscreen, over the stand-in panel; and
// what the library hands the shell.

#include "pages/support/customer_service_view.h"
#include "pages/support/knowledge_pages.h"
#include "pages/support/more_page.h"
#include "pages/support/notice_page.h"
#include "webview/salesmartly_chat_page.h"
#include "pages/support/support_screens.h"
#include "pages/support/ticket_list_page.h"

#include "http_server/http_server.h"
#include "l10n/app_localizations.h"
#include "pages/support/support_pages_fixture.h"
#include "richtext/rich_html_view.h"
#include "support/contrast.h"
#include "support/event_wait.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "widgets/carousel_controller.h"
#include "widgets/load_state_view.h"
#include "widgets/status_view.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace korvel::support {
namespace {

using korvel::testing::settle;
using korvel::testing::waitUntil;
using standin::HttpReply;
using standin::HttpRequest;
using standin::PanelServer;
using testing::SupportPagesFixture;

// Records what the pages ask of the shell: the messages shown and the links opened. Tests set
// their panel answers first, then build and show a page, wait for its content and compare the
// records.
class SupportPagesTest : public SupportPagesFixture {
protected:
    SupportPagesTest()
    {
        // The text and its error flag go into two lists in step, so the same index in both
        // describes one message.
        env.snackBar = [this](const QString& text, bool error) {
            snacks << text;
            snackErrors << error;
        };
        // The link is recorded before the result is given, so a link that fails to open still
        // appears in the list.
        env.openUrl = [this](const QUrl& url) {
            opened << url.toString();
            return openable;
        };
        // Finishes without waiting for anything, so the notice page goes on to its list straight
        // away.
        env.refreshClientNotices = []() -> QCoro::Task<> { co_return; };
    }

    // Matches part of a label's text and looks at hidden labels too. A false result therefore
    // means that no label under the root holds the text, not merely that none is visible.
    static bool hasLabel(QWidget* root, const QString& text)
    {
        const auto labels = root->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text().contains(text); });
    }

    QStringList snacks;
    QList<bool> snackErrors;
    QStringList opened;
    // Set to false to make every link opening fail.
    bool openable = true;
};

TEST_F(SupportPagesTest, NoticeCardsOpenOnAClickAndShowTheirRichBody)
{
    // Two notices are sent but the second has show set to 0, so one card is expected: header 0
    // exists, header 1 is null and the hidden title appears in no label.
    desk.panel.handleApi(QStringLiteral("/user/notice/fetch"), [](const HttpRequest&) {
        return PanelServer::classicOk(Json::array(
            {Json{{"id", 1}, {"title", "Maintenance"}, {"content", "Nodes **restart** at night"}, {"show", 1}},
             Json{{"id", 2}, {"title", "Hidden one"}, {"content", "x"}, {"show", 0}}}));
    });
    NoticePage page(navigation::SheetType::sideSheet, env);
    page.resize(400, 700);
    page.show();
    // The header appears only after the answer has arrived, so the checks on the second notice
    // must come after this wait.
    ASSERT_TRUE(waitUntil([&] { return page.cardHeader(0) != nullptr; }));
    EXPECT_EQ(page.cardHeader(1), nullptr);
    EXPECT_TRUE(hasLabel(&page, QStringLiteral("Maintenance")));
    EXPECT_FALSE(hasLabel(&page, QStringLiteral("Hidden one")));
    QTest::mouseClick(page.cardHeader(0), Qt::LeftButton);
    // The body comes with the click, not with the list, so it needs a wait of its own. The size is
    // then asserted before first() is called, which needs a non-empty list.
    ASSERT_TRUE(waitUntil([&] { return !page.expandedContent().isEmpty(); }));
    ASSERT_EQ(page.expandedContent().size(), 1);
    richtext::RichHtmlView* body = page.expandedContent().first();
    EXPECT_TRUE(body->toPlainText().contains(QStringLiteral("restart")));
}

TEST_F(SupportPagesTest, EachListShowsTheSharedFailureWithRetryAndThenItsEmptyMessage)
{
    const auto& l = l10n::currentAppLocalizations();
    // Both handlers hold this by reference, so changing it alters the next answer without
    // registering them again.
    bool fail = true;
    desk.panel.handleApi(QStringLiteral("/user/notice/fetch"), [&](const HttpRequest&) {
        return fail ? PanelServer::classicFailure(QStringLiteral("Desk offline"), 200)
                    : PanelServer::classicOk(Json::array());
    });
    desk.panel.handleApi(QStringLiteral("/user/knowledge/fetch"), [&](const HttpRequest&) {
        return fail ? PanelServer::classicFailure(QStringLiteral("Desk offline"), 200)
                    : PanelServer::classicOk(Json::object());
    });
    // The three pages share one script: fail, show the error with a retry button, retry, show the
    // page's own empty message. Only the factory and the expected text differ.
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        QString empty;
    } cases[] = {
        {"the notice list", [this] { return new NoticePage(navigation::SheetType::sideSheet, env); }, l.noNotice()},
        {"the knowledge list", [this] { return new KnowledgeCenterPage(env, false); }, l.noKnowledge()},
        {"the ticket list", [this] { return new TicketListPage(env); }, l.noTicket()},
    };
    // Finds the first status message of a tone that is on screen. The visibility test matters
    // because findChildren also returns hidden messages, and one of those could pass for the
    // current state.
    const auto shown = [](QWidget* page, widgets::StatusTone tone) -> widgets::StatusMessage* {
        for (widgets::StatusMessage* message : page->findChildren<widgets::StatusMessage*>()) {
            if (message->tone() == tone && message->isVisible()) {
                return message;
            }
        }
        return nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended with working answers, so the failure has to be switched on again
        // before the next page is built and loads.
        fail = true;
        // The ticket list is served by the desk's own handler, which looks at this member and not
        // at the local flag.
        desk.failFetch = QStringLiteral("Desk offline");
        std::unique_ptr<QWidget> page(c.make());
        page->resize(420, 720);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return shown(page.get(), widgets::StatusTone::error) != nullptr; }));
        widgets::StatusMessage* failure = shown(page.get(), widgets::StatusTone::error);
        // The panel's own text must reach the user inside the message, not just a general failure.
        EXPECT_TRUE(hasLabel(failure, QStringLiteral("Desk offline")));
        // Exactly one button, checked before front() is used; its text below shows that it is the
        // retry.
        ASSERT_EQ(failure->buttons().size(), 1);
        QPushButton* retry = failure->buttons().front();
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->text(), l.retry());

        // Both failure switches are cleared before the click, because the retry fetches again at
        // once and would otherwise meet the same refusal.
        fail = false;
        desk.failFetch.reset();
        QTest::mouseClick(retry, Qt::LeftButton);
        // No tickets were added to the desk and the two handlers answer empty collections, so
        // success leads each page to its empty message.
        ASSERT_TRUE(waitUntil([&] { return shown(page.get(), widgets::StatusTone::empty) != nullptr; }));
        EXPECT_EQ(shown(page.get(), widgets::StatusTone::empty)->text(), c.empty);
        // The error must have gone when the empty message shows; the two are not to stand side by
        // side.
        EXPECT_EQ(shown(page.get(), widgets::StatusTone::error), nullptr);
    }
}

TEST_F(SupportPagesTest, KnowledgeCentreListsArticlesByCategoryAndRetriesAfterAFailure)
{
    bool fail = true;
    desk.panel.handleApi(QStringLiteral("/user/knowledge/fetch"), [&](const HttpRequest&) {
        if (fail) {
            return PanelServer::classicFailure(QStringLiteral("Knowledge offline"), 200);
        }
        // Two categories with one article each, so the page has to build more than one section.
        // Rows are looked up by article id, 5 and 6, and the category name is expected as a label.
        return PanelServer::classicOk(
            Json{{"Start", Json::array({Json{{"id", 5}, {"category", "Start"}, {"title", "First steps"}}})},
                 {"Help", Json::array({Json{{"id", 6}, {"category", "Help"}, {"title", "No node answers"}}})}});
    });
    KnowledgeCenterPage page(env, false);
    page.resize(450, 700);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return hasLabel(&page, QStringLiteral("Knowledge offline")); }));
    // Changed only after the failure has been seen, so the retry and not the first load is what
    // brings the articles.
    fail = false;
    QPushButton* retry = page.body()->retryButton();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.rowOf(5) && page.rowOf(6); }));
    EXPECT_TRUE(hasLabel(&page, QStringLiteral("First steps")));
    EXPECT_TRUE(hasLabel(&page, QStringLiteral("Help")));
}

TEST_F(SupportPagesTest, AKnowledgeSectionsHeaderIsADarkContainerInTheDarkThemeAndItsNameReads)
{
    desk.panel.handleApi(QStringLiteral("/user/knowledge/fetch"), [](const HttpRequest&) {
        return PanelServer::classicOk(
            Json{{"Start", Json::array({Json{{"id", 5}, {"category", "Start"}, {"title", "First steps"}}})}});
    });
    // Put in place before the page is built, so that the page is made under the dark theme, and
    // kept until the test ends.
    const korvel::testing::ThemeScope theme(true);
    KnowledgeCenterPage page(env, false);
    page.resize(450, 700);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.rowOf(5) != nullptr; }));
    // Rows existing does not mean that layout and painting have finished, so pending work is
    // allowed to run before the picture is taken.
    settle();
    // The one category gives one section, and front() below relies on there being one.
    ASSERT_EQ(page.sectionHeaders().size(), 1);
    const QWidget* header = page.sectionHeaders().front().header;
    const QImage picture = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The picture covers the whole page, so the header's corner is mapped to page coordinates to
    // pick out its area.
    const QColor ground =
        korvel::testing::commonColour(picture, QRect(header->mapTo(&page, QPoint(0, 0)), header->size()));
    // Not the seed's saturated colour, which glares on a dark page.
    EXPECT_LT(ui::color_ext::relativeLuminance(ground), 0.1) << ui::color_ext::hex(ground).toStdString();
    const QLabel* name = page.sectionHeaders().front().name;
    EXPECT_EQ(name->text(), u"Start");
    // A dark ground alone would not do: the category name must also stand out from it, with a
    // contrast of at least 4.5.
    EXPECT_GE(korvel::testing::shownContrast(*name), 4.5);
}

TEST_F(SupportPagesTest, AnArticleShowsItsMarkdownBody)
{
    // A single article is answered as a plain object with a body, unlike the list's grouping by
    // category.
    desk.panel.handleApi(QStringLiteral("/user/knowledge/fetch"), [](const HttpRequest&) {
        return PanelServer::classicOk(Json{{"id", 5},
                                           {"category", "Start"},
                                           {"title", "First steps"},
                                           {"body", "# Connect\n\nPress the **button**.\n"}});
    });
    KnowledgeDetailPage page(5, env, false);
    page.resize(600, 700);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.bodyView() != nullptr; }));
    // The source says "Press the **button**.", so finding "Press the button." shows that the
    // Markdown was rendered and not shown as typed.
    EXPECT_TRUE(page.bodyView()->toPlainText().contains(QStringLiteral("Press the button.")));
    EXPECT_TRUE(hasLabel(&page, QStringLiteral("First steps")));
}

TEST_F(SupportPagesTest, MoreTilesOpenTheirLinks)
{
    // Declared before the page and so destroyed after it, which matters because the configuration
    // callback holds the server by reference.
    standin::HttpServer links(clock);
    links.handle(QStringLiteral("/more.json"), [](const HttpRequest&) {
        const Json tile{
            {"text", "Android"}, {"icon", ""}, {"link", "https://example.com/android"}, {"needConnected", true}};
        return HttpReply::json(Json{{"groups", Json::array({Json{{"name", "Apps"}, {"list", Json::array({tile})}}})}});
    });
    env.currentConfig = [&links] {
        RemoteConfig remote;
        remote.moreLinksSource = links.url(QStringLiteral("/more.json"));
        return std::optional<RemoteConfig>(remote);
    };
    MorePage page(env);
    page.resize(420, 720);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.tileOf(QStringLiteral("Android")) != nullptr; }));
    QTest::mouseClick(page.tileOf(QStringLiteral("Android")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // Comparing the whole list also shows that one click opened the link once.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/android")});
}

TEST_F(SupportPagesTest, MoreShowsTheBannerCarouselWhoseUnopenableLinkSaysSoOnTheErrorColour)
{
    // The first banner has a link and the second has none. Two are needed because the test also
    // expects the carousel to advance by itself.
    const QList<Carousel> banners{
        Carousel{QStringLiteral("https://img.example/1.png"), QStringLiteral("https://promo")},
        Carousel{QStringLiteral("https://img.example/2.png"), QString()}};
    // Only the carousel items are filled in; no source for the links is set, so the banners have
    // to appear without one.
    env.currentConfig = [&banners] {
        RemoteConfig remote;
        remote.carouselItems = banners;
        return std::optional<RemoteConfig>(remote);
    };
    // Makes the callback answer false, which is what leads to the message checked below.
    openable = false;
    MorePage page(env);
    page.resize(420, 720);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.carousel() != nullptr; }));
    EXPECT_EQ(page.carouselController().banners(), banners);
    EXPECT_TRUE(page.carouselController().looping()) << "two banners advance by themselves";

    // Tapped through the controller, with no wait afterwards: opening the link and reporting the
    // failure both have to happen within this call.
    page.carouselController().tap(0);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://promo")});
    // Guards first() below, and shows that the failure is reported once.
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.first(), l10n::currentAppLocalizations().unableToOpenLink());
    // The flag is what selects the error colour, so it is checked along with the text.
    EXPECT_EQ(snackErrors, QList<bool>{true});
}

// Compares the complete lists in order, so adding, dropping or moving a route or sheet view means
// changing the expected values here too.
TEST(SupportScreens, TheShellGetsTheRoutesAndTheSheetViews)
{
    const screen::Screens all = screens();
    QStringList routes;
    for (const screen::ScreenRoute& route : all.routes) {
        routes << route.name.text();
    }
    QStringList views;
    for (const screen::ScreenView& view : all.views) {
        views << enumName(view.name);
    }
    EXPECT_EQ(routes, (QStringList{"/tickets", "/ticket_detail", "/notices", "/knowledge", "/knowledge_detail",
                                   "/customer_service"}));
    EXPECT_EQ(views, (QStringList{"customerService", "tickets", "notices", "knowledge"}));
    // More is the only support page given as a tab; the rest are reached as routes or sheet views.
    ASSERT_EQ(all.tabs.size(), 1);
    EXPECT_EQ(all.tabs.first().label, PageLabel::more);
}

// With a default context there is no customer service to show, yet the caller must still get a
// widget, one that carries an explanation.
TEST(SupportScreens, TheCustomerServiceViewWithoutAConfigurationShowsTheLaunchersMessage)
{
    QWidget host;
    const screen::ScreenContext context;
    QWidget* view = customerServiceForContext(context, false, &host);
    ASSERT_NE(view, nullptr);
    const auto labels = view->findChildren<QLabel*>();
    const bool shown = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == l10n::currentAppLocalizations().onlineCustomerServiceDesc();
    });
    EXPECT_TRUE(shown);
}

// The address rule is checked twice: through the page builder, which must fall back to a message,
// and directly on the function that judges an address.
TEST(SupportScreens, ASalesmartlyPageThatIsNotHttpsIsNotBuilt)
{
    panel::CustomerServiceTarget target;
    target.kind = panel::CustomerServiceTarget::Kind::salesmartly;
    // Everything but the scheme is in order, so plain http is the reason for the refusal.
    target.pageUrl = QStringLiteral("http://chat.example/page");
    QWidget host;
    QWidget* view = buildCustomerServicePage(target, ChatEnv{}, std::nullopt, std::nullopt, true, &host);
    ASSERT_NE(view, nullptr);
    // The cast gives null when the widget is of another type, which shows that the chat page was
    // not made. The label check then shows what stands in its place.
    EXPECT_EQ(qobject_cast<webview::SalesmartlyCustomerServicePage*>(view), nullptr);
    const auto labels = view->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == l10n::currentAppLocalizations().salesmartlyConfigFormatError();
    }));
    // Https is not sufficient: an address with a user name before the host is refused. The next
    // line shows that the same host without it is accepted.
    EXPECT_FALSE(isAllowedSalesmartlyAddress(QUrl(QStringLiteral("https://user@chat.example/"))));
    EXPECT_TRUE(isAllowedSalesmartlyAddress(QUrl(QStringLiteral("https://chat.example/page"))));
}

} // namespace
} // namespace korvel::support
