// The whole client side of the pipe (transport, binding, calls) with one fault at every step: the n-th bridge
// operation fails, and the core's connection drops after m replies. Whatever the fault, every call ends in
// exactly one of the allowed ways, nothing stays pending, and the transport closes.

#include "core/core_errors.h"
#include "core/core_rpc_client.h"
#include "fake_ipc_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvel::core {
namespace {

using plugins::IpcFrameType;
using testing::FakeIpcBridge;

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");
constexpr int kCalls = 3;

struct ScenarioRun {
    bool faultHit = false;
    QStringList outcomes;
};

ScenarioRun runScenario(int failAt, int dropAfterReplies)
{
    ManualClock clock;
    FakeIpcBridge bridge(clock);
    bridge.failAt = failAt;
    int replies = 0;
    std::vector<std::unique_ptr<TimerHandle>> answers; // the core's answers, each on the clock's next turn
    bridge.onRequest = [&](const Json& request) {
        const QString id = qstr(request["id"]);
        answers.push_back(clock.schedule(0, [&bridge, &replies, id, dropAfterReplies] {
            if (replies++ == dropAfterReplies) {
                bridge.disconnectCore();
            } else {
                bridge.reply(id, true);
            }
        }));
    };
    DesktopCoreTransportBinding binding(std::make_unique<IPCCoreTransport>(kPipe, bridge, clock));
    CoreRpcClient rpc(binding, {}, clock);

    auto opened = startFuture(binding.open());
    clock.advance(0);
    bridge.connectCore();
    QList<Future<Json>> calls;
    for (int i = 0; i < kCalls; ++i) {
        calls << startFuture(rpc.invoke(CoreMethod::getIsInit, nullptr, 1000, CoreResultKind::boolean));
    }
    clock.advance(0);
    clock.advance(kDefaultCallTimeoutMs);
    auto closed = startFuture(binding.close());
    rpc.close();

    ScenarioRun run;
    run.faultHit = bridge.operations >= failAt;
    for (const auto& call : calls) {
        EXPECT_TRUE(call.isReady());
        try {
            const Json result = call.result();
            run.outcomes << (result.is_null() ? "null" : "true");
        } catch (const CoreMethodException& e) {
            run.outcomes << e.code();
        }
    }
    EXPECT_TRUE(closed.isReady());
    EXPECT_EQ(binding.state(), DesktopTransportState::closed);
    return run;
}

TEST(TransportFaultInjection, EveryFaultEndsEveryCallCleanly)
{
    const QStringList allowed = {"true", "null", kTransportDisconnected, kTransportError};
    for (int dropAfter = 0; dropAfter <= kCalls; ++dropAfter) {
        for (int failAt = 1;; ++failAt) {
            SCOPED_TRACE(QStringLiteral("fail at %1, drop after %2").arg(failAt).arg(dropAfter).toStdString());
            const ScenarioRun run = runScenario(failAt, dropAfter);
            for (const QString& outcome : run.outcomes) {
                EXPECT_TRUE(allowed.contains(outcome)) << outcome.toStdString();
            }
            if (!run.faultHit) {
                // Past the last operation: the run without a fault answers every call before the drop.
                for (int i = 0; i < kCalls; ++i) {
                    EXPECT_EQ(run.outcomes[i], i < dropAfter ? "true" : kTransportDisconnected);
                }
                break;
            }
        }
    }
}

} // namespace
} // namespace korvel::core
