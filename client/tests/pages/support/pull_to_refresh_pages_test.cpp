// Pulling the support pages' lists down runs each page's own load, over the stand-in panel.

#include "pages/support/knowledge_pages.h"
#include "pages/support/more_page.h"
#include "pages/support/notice_page.h"
#include "pages/support/ticket_detail_page.h"
#include "pages/support/ticket_list_page.h"
#include "pages/support/ticket_unread_state.h"

#include "http_server/http_server.h"
#include "l10n/app_localizations.h"
#include "pages/support/support_pages_fixture.h"
#include "support/event_wait.h"
#include "support/pull_gesture.h"
#include "ui/manual_animation_driver.h"

#include <QLabel>
#include <QPointer>

#include <algorithm>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace korvel::support {
namespace {

using korvel::testing::pullDown;
using korvel::testing::shownPull;
using korvel::testing::waitUntil;
using standin::HttpReply;
using standin::HttpRequest;
using standin::PanelServer;
using testing::SupportPagesFixture;
using Phase = widgets::PullToRefresh::Phase;

// Puts the pages over the fixture's ticket desk and adds a second small server for the More page's
// links. The constructor sets up an answer for each load the tests below count, so every page
// reaches a state with content before it is pulled.
class SupportPullTest : public SupportPagesFixture {
protected:
    // The clock belongs to the base fixture, which is built first, so handing it to the links
    // server here is in order.
    SupportPullTest() : links(clock)
    {
        env.unread = &unread;
        env.snackBar = [](const QString&, bool) {};
        env.openUrl = [](const QUrl&) { return true; };
        // A forced notice refresh asks the client's notices afresh; the list itself may come from the cache.
        env.refreshClientNotices = [this]() -> QCoro::Task<> {
            // The notice page's load is counted here and not by requests to the panel, because a
            // list answered from the cache would leave the request count unchanged.
            ++clientNoticeRefreshes;
            co_return;
        };
        // The address is read from the running links server on each call, so the page follows
        // whatever port that server got.
        env.currentConfig = [this] {
            RemoteConfig remote;
            remote.moreLinksSource = links.url(QStringLiteral("/more.json"));
            return std::optional<RemoteConfig>(remote);
        };
        desk.panel.handleApi(QStringLiteral("/user/notice/fetch"), [](const HttpRequest&) {
            return PanelServer::classicOk(
                Json::array({Json{{"id", 1}, {"title", "Maintenance"}, {"content", "Tonight"}, {"show", 1}}}));
        });
        desk.panel.handleApi(QStringLiteral("/user/knowledge/fetch"), [](const HttpRequest& request) {
            // One path serves two pages. With an id in the query the answer is a single article
            // with its body; without one it is an object that groups articles by category, which
            // is the shape the list needs.
            if (request.query.hasQueryItem(QStringLiteral("id"))) {
                return PanelServer::classicOk(
                    Json{{"id", 5}, {"category", "Start"}, {"title", "First steps"}, {"body", "Press **it**."}});
            }
            return PanelServer::classicOk(
                Json{{"Start", Json::array({Json{{"id", 5}, {"category", "Start"}, {"title", "First steps"}}})}});
        });
        links.handle(QStringLiteral("/more.json"), [](const HttpRequest&) {
            const Json tile{{"text", "Android"}, {"icon", ""}, {"link", "https://example.com/a"}};
            return HttpReply::json(
                Json{{"groups", Json::array({Json{{"name", "Apps"}, {"list", Json::array({tile})}}})}});
        });
        // Ticket 1 must exist before the conversation page asks for it, since the desk refuses an
        // id it does not hold. It also gives the ticket list a row.
        desk.add(1, QStringLiteral("Cannot connect"), 0, 1);
    }

    standin::HttpServer links;
    TicketUnreadState unread;
    ui::ManualAnimationDriver driver;
    int clientNoticeRefreshes = 0;
};

TEST_F(SupportPullTest, EachPagesPullRunsItsOwnLoad)
{
    // Each case pairs a page with the counter that its own load raises. The counters are read as
    // differences, so requests left over from an earlier case do no harm.
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        std::function<int()> loads;
    } cases[] = {
        {"the notice list", [this] { return new NoticePage(navigation::SheetType::sideSheet, env); },
         [this] { return clientNoticeRefreshes; }},
        {"the knowledge list", [this] { return new KnowledgeCenterPage(env, false); },
         [this] { return desk.countOf("/user/knowledge/fetch"); }},
        {"a knowledge article", [this] { return new KnowledgeDetailPage(5, env, false); },
         [this] { return desk.countOf("/user/knowledge/fetch"); }},
        {"the ticket list", [this] { return new TicketListPage(env); }, [this] { return desk.fetches(); }},
        {"a ticket's conversation", [this] { return new TicketDetailPage(1, navigation::SheetType::sideSheet, env); },
         [this] { return desk.fetches(); }},
        {"the More page", [this] { return new MorePage(env); },
         [this] { return links.countTo(QStringLiteral("/more.json")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> page(c.make());
        page->resize(420, 720);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return shownPull(page.get()) != nullptr; }));
        // Read only after the pull is on screen, so the load that filled the page is already
        // counted and the gesture has to add exactly one more.
        const int before = c.loads();
        // A reload may replace the content and destroy the pull with it. The QPointer then turns
        // null, which the checks below accept, where a plain pointer would dangle.
        QPointer<widgets::PullToRefresh> pull = shownPull(page.get());
        ASSERT_TRUE(pullDown(pull));
        // The new request alone is not enough: the refresh must also have ended, or the pull must
        // be gone, before the closing animation can be played.
        ASSERT_TRUE(waitUntil([&] { return c.loads() == before + 1 && (!pull || !pull->isRefreshing()); }));
        QCoreApplication::processEvents();
        // Animation time is moved by hand, so the finish has to be stepped past its full length,
        // with 100 ms to spare, before the pull can be idle and its ring hidden.
        driver.advance(widgets::PullToRefresh::kFinishMs + 100);
        if (pull) {
            EXPECT_EQ(pull->phase(), Phase::idle);
            EXPECT_FALSE(pull->ring()->isVisible());
        }
        // Checked again after the events and the animation have run, so a second load started late
        // by the same gesture would show up.
        EXPECT_EQ(c.loads(), before + 1);
    }
}

TEST_F(SupportPullTest, TheNoticeCentresEmptyViewHasNoPull)
{
    // Set before the page is built, so its first load already finds no notices.
    desk.panel.handleApi(QStringLiteral("/user/notice/fetch"),
                         [](const HttpRequest&) { return PanelServer::classicOk(Json::array()); });
    NoticePage page(navigation::SheetType::sideSheet, env);
    page.resize(420, 720);
    page.show();
    const QString empty = l10n::currentAppLocalizations().noNotice();
    // The empty message has to be there first. Without this wait the missing pull could simply
    // mean that the page is still loading.
    ASSERT_TRUE(waitUntil([&] {
        const auto labels = page.findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == empty; });
    }));
    EXPECT_EQ(shownPull(&page), nullptr);
}

} // namespace
} // namespace korvel::support
