// Ages shown as "Just now" or "1 minute ago" move on as time passes, with the page left open: the client runs on a
// clock the test moves on instead of waiting.

#include "demo_fixture.h"

#include "pages/home/resources_view.h"

#include <QFile>

#include <algorithm>
#include <set>

namespace korvel::demo {
namespace {

// The system's time, which the test can move on: timers run on the system's timers, and those that fall due when
// the time is moved on fire then, in time order (a repeating one once, then from the new time on).
class AdvancingClock : public Clock {
public:
    qint64 nowMs() const override { return Clock::system().nowMs() + _offsetMs; }
    QDateTime now() const override { return Clock::system().now().addMSecs(_offsetMs); }
    std::unique_ptr<TimerHandle> schedule(qint64 ms, std::function<void()> fn) override
    {
        return add(ms, 0, std::move(fn));
    }
    std::unique_ptr<TimerHandle> every(qint64 ms, std::function<void()> fn) override
    {
        return add(ms, std::max<qint64>(1, ms), std::move(fn));
    }

    void advance(qint64 ms)
    {
        _offsetMs += ms;
        for (;;) {
            std::shared_ptr<Timer> due;
            for (const std::shared_ptr<Timer>& t : _timers) {
                if (t->dueMs <= nowMs() && (!due || t->dueMs < due->dueMs)) {
                    due = t;
                }
            }
            if (!due) {
                return;
            }
            fire(due);
        }
    }

private:
    struct Timer {
        qint64 dueMs = 0;
        qint64 periodMs = 0;
        std::function<void()> fn;
        std::unique_ptr<TimerHandle> real;
    };

    class Handle : public TimerHandle {
    public:
        Handle(AdvancingClock& clock, std::weak_ptr<Timer> timer) : _clock(clock), _timer(std::move(timer)) {}
        ~Handle() override { cancel(); }
        void cancel() override
        {
            if (const std::shared_ptr<Timer> t = _timer.lock()) {
                t->real.reset();
                _clock._timers.erase(t);
            }
        }
        bool isActive() const override { return !_timer.expired(); }

    private:
        AdvancingClock& _clock;
        std::weak_ptr<Timer> _timer;
    };

    std::unique_ptr<TimerHandle> add(qint64 ms, qint64 periodMs, std::function<void()> fn)
    {
        auto timer = std::make_shared<Timer>();
        timer->dueMs = nowMs() + std::max<qint64>(0, ms);
        timer->periodMs = periodMs;
        timer->fn = std::move(fn);
        _timers.insert(timer);
        arm(timer);
        return std::make_unique<Handle>(*this, timer);
    }

    void arm(const std::shared_ptr<Timer>& timer)
    {
        const std::weak_ptr<Timer> weak = timer;
        timer->real = Clock::system().schedule(std::max<qint64>(0, timer->dueMs - nowMs()), [this, weak] {
            if (const std::shared_ptr<Timer> t = weak.lock()) {
                fire(t);
            }
        });
    }

    void fire(const std::shared_ptr<Timer>& timer)
    {
        const std::function<void()> fn = timer->fn;
        if (timer->periodMs > 0) {
            timer->dueMs = nowMs() + timer->periodMs;
            arm(timer);
        } else {
            timer->real.reset();
            _timers.erase(timer);
        }
        fn();
    }

    qint64 _offsetMs = 0;
    std::set<std::shared_ptr<Timer>> _timers;
};

class RelativeTimeFlowsTest : public DemoEndToEndTest {
protected:
    RelativeTimeFlowsTest() { appClock = &clock; }
    // The client goes before the clock its timers are on.
    ~RelativeTimeFlowsTest() override { client.reset(); }

    AdvancingClock clock;
};

// A geo data file written 50 s ago reads "Just now"; with the resources page left open it reads "1 minute ago" at
// 63 s and still at 80 s.
TEST_F(RelativeTimeFlowsTest, AFilesAgeOnTheOpenResourcesPageMovesOnAsTimePasses)
{
    signedIn();
    QFile file(QDir(homePath()).filePath(QStringLiteral("GEOSITE.dat")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(clock.now().addSecs(-50), QFileDevice::FileModificationTime));
    file.close();

    // The resources page is in the tools' More section.
    widgets::ListItem* more = toolsRow(PageLabel::resources);
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    home::GeoResourceRow* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* view = visibleChild<home::ResourcesView>(window());
            row = view ? view->row(GeoResource::GEOSITE) : nullptr;
            return row && row->isVisible();
        },
        kWaitMs));
    const auto age = [&] { return row->fileLine()->text().section(QStringLiteral("  \u00b7  "), 1); };
    EXPECT_EQ(age(), texts().justNow());

    clock.advance(13'000);
    EXPECT_EQ(age(), texts().minutesAgo(1));
    clock.advance(17'000);
    EXPECT_EQ(age(), texts().minutesAgo(1));
    clock.advance(40'000);
    EXPECT_EQ(age(), texts().minutesAgo(2));
}

} // namespace
} // namespace korvel::demo
