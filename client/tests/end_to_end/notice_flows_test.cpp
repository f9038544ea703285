// The dashboard's notices in the running client, pressed as a user does: the daily check-in offered after signing
// in gives its reward once; the newest notice's pop-up closes with its button; the marquee opens the notice centre,
// where a notice opens and closes again.

#include "demo_fixture.h"

#include "demo_service/demo_state.h"
#include "pages/dashboard/checkin_dialog.h"
#include "pages/dashboard/notice_bar.h"
#include "pages/dashboard/notice_dialog.h"
#include "pages/support/notice_page.h"
#include "richtext/rich_html_view.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace korvel::demo {
namespace {

class NoticeFlowsTest : public DemoEndToEndTest {
protected:
    template <typename T>
    T* shown() const
    {
        T* found = nullptr;
        waitUntil([&] { return (found = visibleChild<T>(window())) != nullptr; }, kWaitMs);
        return found;
    }

    // The newest notice's pop-up, once it shows after signing in, closed with its button.
    void closeNewestNotice()
    {
        auto* notice = shown<dashboard::NoticeDialog>();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("Welcome to the Korvel demo"));
        QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return visibleChild<dashboard::NoticeDialog>(window()) == nullptr; }, kWaitMs));
    }
};

// Signed in with the check-in switch on: the pop-ups of the newest notice and of the check-in. Check In Now gives
// the panel's reward text in the dialog, the service has added the traffic, and the dialog's button then closes it.
TEST_F(NoticeFlowsTest, TheCheckInOfferedAfterSigningInGivesItsRewardOnce)
{
    signedIn();
    ASSERT_NO_FATAL_FAILURE(closeNewestNotice());
    const qint64 quota = service.state().transferEnable;

    auto* dialog = shown<dashboard::CheckinDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->resultBox()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return dialog->checkinButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(dialog->checkinButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->resultBox()->isVisible(); }, kWaitMs));
    // The server's words, the amount held to its unit.
    EXPECT_EQ(dialog->resultLabel()->text(), QStringLiteral("Checked in: 1\u00A0GB of traffic added"));
    EXPECT_EQ(service.state().transferEnable, quota + 1024LL * 1024 * 1024);
    EXPECT_FALSE(service.state().lastCheckInDay.isEmpty());
    // Done for today: no second check-in from this dialog.
    EXPECT_FALSE(dialog->checkinButton()->isVisible() && dialog->checkinButton()->isEnabled());

    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([this] { return visibleChild<dashboard::CheckinDialog>(window()) == nullptr; }, kWaitMs));
    EXPECT_EQ(service.state().transferEnable, quota + 1024LL * 1024 * 1024);
}

// The marquee pressed opens the notice centre with the service's notices; a notice's header opens its text and a
// second press closes it again.
TEST_F(NoticeFlowsTest, TheMarqueeOpensTheNoticeCentreWhereANoticeOpensAndCloses)
{
    signedIn();
    ASSERT_NO_FATAL_FAILURE(closeNewestNotice());
    // The check-in offered meanwhile is put off.
    auto* checkin = shown<dashboard::CheckinDialog>();
    ASSERT_NE(checkin, nullptr);
    QTest::mouseClick(checkin->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return visibleChild<dashboard::CheckinDialog>(window()) == nullptr; }, kWaitMs));

    auto* bar = shown<dashboard::ScrollingNoticeBar>();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    auto* page = shown<support::NoticePage>();
    ASSERT_NE(page, nullptr);
    const auto header = [page](int index) {
        QWidget* found = page->cardHeader(index);
        return found && found->isVisible() ? found : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return header(0) && header(2); }, kWaitMs));
    EXPECT_TRUE(showsText(page, QStringLiteral("Welcome to the Korvel demo")));
    EXPECT_TRUE(showsText(page, QStringLiteral("Scheduled maintenance")));
    EXPECT_TRUE(page->expandedContent().isEmpty());

    QTest::mouseClick(header(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->expandedContent().size() == 1; }, kWaitMs));
    EXPECT_TRUE(page->expandedContent().first()->toPlainText().contains(QStringLiteral("Two new Singapore nodes")));

    ASSERT_TRUE(waitUntil([&] { return header(1) != nullptr; }, kWaitMs));
    QTest::mouseClick(header(1), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return page->expandedContent().isEmpty(); }, kWaitMs));
}

} // namespace
} // namespace korvel::demo
