/*
 * Builds the helper's parts, runs them until shutdown and takes them down in order. Requests are
 * served on an io_context run by several threads, including the calling one, while blocking route
 * work goes to a separate pool. The shutdown signal only posts the stop to the io_context; run()
 * returns on all threads once the open work is done. The pool is joined next, and the managed core
 * is stopped last.
 */
#include "service/service_run.h"

#include "common/failure.h"
#include "common/paths.h"
#include "core/core_log_ring.h"
#include "protocol/helper_tasks.h"
#include "server/http_server.h"
#include "service/descriptor_limit.h"
#include "service/served_account.h"
#include "service/shutdown_signal.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#ifndef _WIN32
#include <boost/asio/signal_set.hpp>

#include <csignal>
#endif

#include <algorithm>
#include <thread>
#include <vector>

namespace korvel::helper {

namespace {

// Threads for the blocking route work: pings stay answered while a start hashes and several starts or stops
// wait for the managed-core lock.
constexpr std::size_t kBlockingThreads = 32;

} // namespace

void runHelperServer(const HelperBuild& build, ServiceStatus& status, ShutdownSignal& shutdown)
{
    std::filesystem::path helper;
    try {
        helper = currentExecutablePath();
    } catch (const HelperError& error) {
        throw HelperError("resolve helper executable path", error.text());
    }
    const auto ring = std::make_shared<CoreLogRing>();
    HelperTasks tasks(
        HelperSettings{build.expectedCoreSha256, helper, besideExecutable(helper, kCoreExecutableName), {}}, ring);
    const auto client = besideExecutable(helper, kClientExecutableName);
    // Whoever ran install may have left a low limit (1,024 descriptors): every connection takes one.
    ServerLimits limits;
    // Without a descriptor limit the default limits stay in force.
    if (const auto descriptors = raiseDescriptorLimit()) {
        limits = limitsForDescriptors(descriptors->now);
        ring->push(descriptorLine(*descriptors, limits));
    }

    // hardware_concurrency() may return 0 when the number is unknown.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    boost::asio::io_context io(static_cast<int>(threads));
    boost::asio::thread_pool blocking(kBlockingThreads);
    CallerPolicy callers{
        recordedServedAccount(), callerAccount,
        [client](const LoopbackConnection& connection) { return isInstalledClient(connection, client); },
        [&tasks](const LoopbackConnection& connection) {
            // Asked anew for each check, because the core's process id changes as the core is
            // started and stopped; with no core running the answer is false.
            const auto core = tasks.managedCorePid();
            return core && isHeldByProcess(connection, *core);
        }};
    HelperServer server(io, blocking, tasks, std::move(callers), limits);
    server.bind(build.port);
    // Reported only after the bind: the Linux install takes the pid file written here as proof
    // that the service started.
    status.running();
    server.start();

#ifndef _WIN32
    // The Linux stand-in is stopped by SIGTERM (uninstall) or SIGINT (a foreground run).
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    // A cancelled wait arrives here with an error and must not count as a shutdown request.
    signals.async_wait([&shutdown](const boost::system::error_code& error, int) {
        if (!error)
            shutdown.set();
    });
#endif
    // The callback runs under the signal's lock, possibly at once on this thread, so it only
    // posts.
    shutdown.whenSet([&] {
        boost::asio::post(io, [&] {
            status.stopPending();
            server.shutdown();
#ifndef _WIN32
            // A pending signal wait is work for the io_context: without the cancel, run() would
            // not return after a shutdown that no signal caused.
            signals.cancel();
#endif
        });
    });

    std::vector<std::thread> workers;
    // Counts from 1 because this thread runs the io_context too: 8 threads means 7 workers.
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& worker : workers)
        worker.join();
    // The callback refers to locals of this function, so it is dropped before they go.
    shutdown.stopWaiting();
    // Route work still in the pool ends before the core is stopped, so a start under way cannot
    // bring up a core afterwards.
    blocking.join();
    tasks.stopManagedCoreOnShutdown();
}

} // namespace korvel::helper
