// What the client shows again after a restart where the user stays signed in.

#include "demo_fixture.h"

#include "pages/dashboard/notice_bar.h"
#include "pages/dashboard/notice_bar_controller.h"

namespace korvel::demo {
namespace {

class SessionMemoryFlowsTest : public DemoEndToEndTest {
protected:
    // The text the dashboard's notice marquee shows, when its bar is on screen.
    std::optional<QString> marqueeText() const
    {
        const auto* bar = window()->findChild<dashboard::ScrollingNoticeBar*>();
        const auto* notices = window()->findChild<dashboard::NoticeBarController*>();
        if (!bar || !notices || !bar->isVisible() || !notices->shown()) {
            return std::nullopt;
        }
        return notices->text();
    }

    bool showsMarquee(const QString& words) const { return marqueeText().value_or(QString()).contains(words); }
};

TEST_F(SessionMemoryFlowsTest, TheNoticeMarqueeShowsAgainAfterARestartThatStaysSignedIn)
{
    // The newest notice of the demo service.
    const QString newest = QStringLiteral("This is a local demo service.");
    signedIn();
    application().systemAction().toPage(PageLabel::dashboard);
    ASSERT_TRUE(waitUntil([&] { return showsMarquee(newest); }, kWaitMs))
        << marqueeText().value_or(QStringLiteral("(none)")).toStdString();
    awaitTask(application().systemAction().handleExit(), kWaitMs);
    client.reset();

    launch();
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::home; }, kWaitMs))
        << currentRoute().text().toStdString();
    application().systemAction().toPage(PageLabel::dashboard);
    awaitSubscription();
    EXPECT_TRUE(waitUntil([&] { return showsMarquee(newest); }, kWaitMs))
        << marqueeText().value_or(QStringLiteral("(none)")).toStdString();
}

} // namespace
} // namespace korvel::demo
