// Pulling the commerce pages' lists down runs each page's own load, over the classic stand-in panel.

#include "pages/commerce/invite_code_page.h"
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/plans_page.h"
#include "pages/commerce/traffic_detail_page.h"

#include "pages/commerce/commerce_fixture.h"
#include "panel_server/commerce_routes.h"
#include "panel_server/rewards_routes.h"
#include "support/event_wait.h"
#include "support/pull_gesture.h"
#include "ui/manual_animation_driver.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace korvel::commerce::test {
namespace {

using standin::CommerceRoute;
using standin::HttpReply;
using standin::PanelServer;
using standin::RewardsRoute;
using testing::pullDown;
using testing::shownPull;
using testing::waitUntil;
using widgets::PullToRefresh;

// The shown pull no other shown pull holds: the page's own, around its tabs' lists.
PullToRefresh* outermostPull(QWidget* root)
{
    PullToRefresh* found = nullptr;
    // findChildren walks the whole tree, so the page's pull and its tabs' pulls arrive mixed
    // together. A candidate replaces found only when its area encloses found's area, so the page's
    // own pull wins whichever of a nested pair comes first. found is set only after its area
    // proved non-null, which makes found->area() usable here. The result is null while no pull is
    // visible, and callers wait on that.
    for (PullToRefresh* pull : root->findChildren<PullToRefresh*>()) {
        QAbstractScrollArea* area = pull->area();
        if (area && area->isVisible() && (!found || area->isAncestorOf(found->area()))) {
            found = pull;
        }
    }
    return found;
}

class CommercePull : public CommerceFixture {
protected:
    CommercePull()
    {
        // The answers are registered before a test makes its page, so loads started by building or
        // showing the page already find them.
        always(standin::rewardsPath(panel.kind(), RewardsRoute::inviteCodes), PanelServer::classicOk(inviteCodes()));
        always(standin::commercePath(panel.kind(), CommerceRoute::userInfo),
               PanelServer::classicOk(Json{{"email", "u@example.com"}, {"balance", 500}}));
        always(standin::rewardsPath(panel.kind(), RewardsRoute::commission), HttpReply::json(commissionRecords()));
        always(standin::rewardsPath(panel.kind(), RewardsRoute::trafficLog),
               PanelServer::classicOk(
                   Json::array({Json{{"u", 1024}, {"d", 2048}, {"record_at", 1700000000}, {"server_rate", "1.5"}}})));
    }

    // Every load gets the same answer: a pull loads once more.
    void always(const QString& path, const HttpReply& reply)
    {
        // The handler keeps its own copy of reply: it is called long after this function returns,
        // when the caller's temporary is gone.
        panel.handleApi(path, [reply](const standin::HttpRequest&) { return reply; });
    }

    void servePlans(Json plans) { always(QStringLiteral("/user/plan/fetch"), PanelServer::classicOk(plans)); }
    // Counts run over the whole test, because the cases share one panel. A case therefore compares
    // with a count taken just before its pull, never with a fixed total.
    int planFetches() const { return panel.countTo(panel.apiPath(QStringLiteral("/user/plan/fetch"))); }
    int rewards(RewardsRoute route) const { return static_cast<int>(standin::rewardsRequests(panel, route).size()); }

    // The shared services, counting the page's fetches of the subscription.
    PlanDetailController::Services planDetailServices()
    {
        PlanDetailController::Services s = CommerceFixture::planDetailServices();
        // Takes the place of the real fetch: it only counts and finishes at once. It holds this,
        // so the page must be gone before the fixture.
        s.fetchSubscribeInfo = [this]() -> QCoro::Task<> {
            ++subscribeFetches;
            co_return;
        };
        return s;
    }

    int subscribeFetches = 0;
    ui::ManualAnimationDriver driver;
};

TEST_F(CommercePull, EachPagesPullRunsItsOwnLoad)
{
    const Json onePlan = Json::array({Json{{"id", 1}, {"group_id", 1}, {"name", "A"}, {"month_price", 1000}}});
    // Rows may stop early: a missing pick falls back to shownPull and a missing reach does
    // nothing. The last row names shownPull only to get to reach behind it. make is a function so
    // that each page is built, and its answers set, inside the loop.
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        std::function<int()> loads;
        std::function<PullToRefresh*(QWidget*)> pick = shownPull;
        // What the user does first to reach the list.
        std::function<void(QWidget*)> reach = [](QWidget*) {};
    } cases[] = {
        {"a plan page",
         [&] {
             servePlans(onePlan);
             return new PlansPage(api);
         },
         [this] { return planFetches(); }},
        {"the empty plan page",
         [this] {
             servePlans(Json::array());
             return new PlansPage(api);
         },
         [this] { return planFetches(); }},
        {"the plan detail", [this] { return new PlanDetailPage(monthlyPro(), planDetailServices()); },
         [this] { return subscribeFetches; }},
        {"the traffic detail", [this] { return new TrafficDetailPage(trafficServices()); },
         [this] { return rewards(RewardsRoute::trafficLog); }},
        {"the invite page", [this] { return new InviteCodePage(inviteServices(), nullptr); },
         [this] { return rewards(RewardsRoute::inviteCodes); }, outermostPull},
        {"the invite codes tab", [this] { return new InviteCodePage(inviteServices(), nullptr); },
         [this] { return rewards(RewardsRoute::inviteCodes); }},
        {"the commission records tab", [this] { return new InviteCodePage(inviteServices(), nullptr); },
         [this] { return rewards(RewardsRoute::commission); }, shownPull,
         [this](QWidget* page) {
             auto* invite = static_cast<InviteCodePage*>(page);
             QAbstractButton* tab = nullptr;
             // value(1) gives null until the second tab's button exists, so the wait covers both
             // its creation and its showing.
             ASSERT_TRUE(waitUntil([&] {
                 tab = invite->tabButtons().value(1);
                 return tab && tab->isVisible();
             }));
             QTest::mouseClick(tab, Qt::LeftButton);
             // The exact 1 holds because no earlier row opens this tab; another row loading the
             // commission records before this one would break it.
             ASSERT_TRUE(waitUntil([&] { return rewards(RewardsRoute::commission) == 1; }));
             // Until the tab's own list is shown, the pull found may still be the page's, and
             // pulling that would run a different load.
             ASSERT_TRUE(waitUntil([&] {
                 PullToRefresh* pull = shownPull(page);
                 return pull && pull != outermostPull(page);
             }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> page(c.make());
        page->resize(420, 900);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return c.pick(page.get()) != nullptr; }));
        c.reach(page.get());
        // Loads started by showing the page are over before the pull.
        ASSERT_TRUE(waitUntil([&] {
            // Reads the count, lets events run and reads it again; the wait ends only on a pass in
            // which no load began.
            const int seen = c.loads();
            QCoreApplication::processEvents();
            return seen == c.loads() && c.pick(page.get()) != nullptr;
        }));
        const int before = c.loads();
        // The load may rebuild the list and delete its pull. The guarded pointer then turns null,
        // which the checks below accept as finished.
        QPointer<PullToRefresh> pull = c.pick(page.get());
        ASSERT_TRUE(pullDown(pull));
        // Over once the page shows its list again.
        ASSERT_TRUE(waitUntil([&] {
            // Exactly one more: with 2 loads before the pull, this waits for 3.
            return c.loads() == before + 1 && (!pull || !pull->isRefreshing()) && c.pick(page.get()) != nullptr;
        }));
        QCoreApplication::processEvents();
        // Moves the animations past the finishing one, with 100 ms to spare, so the ring has to be
        // hidden again.
        driver.advance(PullToRefresh::kFinishMs + 100);
        if (pull) {
            EXPECT_EQ(pull->phase(), PullToRefresh::Phase::idle);
            EXPECT_FALSE(pull->ring()->isVisible());
        }
        // Counted again after the events and the animation, so a late second load fails the case
        // as well.
        EXPECT_EQ(c.loads(), before + 1);
    }
}

} // namespace
} // namespace korvel::commerce::test
