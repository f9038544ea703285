/*
 * Measures the delay of a group's real nodes in batches and then bumps the sort counter.
 * testableMembers() picks the nodes; testGroupDelays() starts up to kNodeDelayChunk tests
 * together, waits for each of them, and only then goes on to the next batch.
 */
#include "pages/dashboard/node_delay.h"

#include "async/completion.h"
#include "providers/actions/actions.h"
#include "providers/actions/proxies_action.h"
#include "providers/core_derived_state.h"
#include "providers/runtime_providers.h"
#include "state/container.h"

#include <array>

namespace korvel::dashboard {

namespace {

constexpr std::array kBuiltin = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE"};
constexpr std::array kGroupTypes = {"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"};

} // namespace

QList<Proxy> testableMembers(const Group& group)
{
    QList<Proxy> kept;
    for (const Proxy& proxy : group.all) {
        bool skip = false;
        // Names are matched in upper case, so "direct" is dropped too, while types must match
        // exactly.
        const QString upper = proxy.name.toUpper();
        for (const char* name : kBuiltin) {
            skip = skip || upper == QLatin1String(name);
        }
        for (const char* type : kGroupTypes) {
            skip = skip || proxy.type == QLatin1String(type);
        }
        if (!skip) {
            kept.append(proxy);
        }
    }
    return kept;
}

QCoro::Task<> testGroupDelays(actions::Actions& actions, Group group)
{
    state::Container& container = actions.services().container;
    // A missing or blank group URL falls back to the provider's.
    QString url = group.testUrl.value_or(QString()).trimmed();
    if (url.isEmpty()) {
        url = container.read(providers::realTestUrlProvider(std::nullopt)).trimmed();
    }
    const QList<Proxy> members = testableMembers(group);
    const LifetimeWatch alive = actions.watch();
    Clock& clock = actions.services().clock;
    // 120 members run as 0-49, 50-99 and 100-119.
    for (qsizetype start = 0; start < members.size(); start += kNodeDelayChunk) {
        QList<Future<>> chunk;
        const qsizetype end = std::min(members.size(), start + kNodeDelayChunk);
        for (qsizetype i = start; i < end; ++i) {
            chunk.append(startFuture(actions.proxies().measureDelay(members.at(i).name, url)));
        }
        for (const Future<>& test : chunk) {
            // The result is ignored, so one test's outcome does not stop the others.
            const bool settled = co_await test.wait(clock);
            Q_UNUSED(settled);
            // The actions may be destroyed during the wait, so this is checked before they or the
            // container are touched again.
            if (!alive) {
                co_return;
            }
        }
    }
    container.notifier(providers::sortNumProvider).add();
}

} // namespace korvel::dashboard
