/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal. The handler writes one byte into a
 * process-wide socket pair, and a notifier on the other end wakes the event loop, which reads the
 * byte and emits shouldTerminate where ordinary code may run. On Windows the object does nothing.
 */
#include "shell/termination_signal.h"

#include "util/common_print.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace korvel::shell {

#ifndef Q_OS_WIN
namespace {

// A signal handler may only write to a descriptor; the event loop reads the other end.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    // The pair outlives the object: a later instance finds the descriptors set and reuses them.
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        CommonPrint::log(QStringLiteral("termination signals cannot be watched"), LogLevel::warning);
        return;
    }
    _notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[1], &byte, 1);
        CommonPrint::log(QStringLiteral("termination requested by the system"));
        emit shouldTerminate();
    });
    // Handlers go in last, when the pair they write to and its reader exist.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

TerminationSignal::~TerminationSignal()
{
    // Without a notifier the constructor returned early and installed no handlers.
    if (_notifier) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

#else

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent) {}
TerminationSignal::~TerminationSignal() = default;

#endif

} // namespace korvel::shell
