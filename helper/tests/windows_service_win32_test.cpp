/*
 * Calls the service's control handler directly, with no service running, and watches its effect
 * through a ShutdownSignal. A stop sets the signal, which runs the callback given to whenSet; the
 * other controls leave it unset and differ only in the code returned.
 */
#include "service/shutdown_signal.h"
#include "service/windows/windows_service.h"

#include <gtest/gtest.h>

namespace korvel::helper {
namespace {

TEST(ServiceControlHandler, StopSetsTheShutdownSignalInterrogateIsAnsweredTheRestIsNotImplemented)
{
    struct Case {
        const char* name;
        DWORD control;
        DWORD result;
        bool stops;
    };
    const Case cases[] = {
        {"stop", SERVICE_CONTROL_STOP, NO_ERROR, true},
        {"interrogate", SERVICE_CONTROL_INTERROGATE, NO_ERROR, false},
        {"pause", SERVICE_CONTROL_PAUSE, ERROR_CALL_NOT_IMPLEMENTED, false},
        {"continue", SERVICE_CONTROL_CONTINUE, ERROR_CALL_NOT_IMPLEMENTED, false},
        {"shutdown", SERVICE_CONTROL_SHUTDOWN, ERROR_CALL_NOT_IMPLEMENTED, false},
        {"pre-shutdown", SERVICE_CONTROL_PRESHUTDOWN, ERROR_CALL_NOT_IMPLEMENTED, false},
        {"parameter change", SERVICE_CONTROL_PARAMCHANGE, ERROR_CALL_NOT_IMPLEMENTED, false},
        {"power event", SERVICE_CONTROL_POWEREVENT, ERROR_CALL_NOT_IMPLEMENTED, false},
        {"session change", SERVICE_CONTROL_SESSIONCHANGE, ERROR_CALL_NOT_IMPLEMENTED, false},
        {"user-defined", 200, ERROR_CALL_NOT_IMPLEMENTED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh signal for each row, so that the one set by the stop row cannot affect the rows
        // after it.
        ShutdownSignal shutdown;
        int woken = 0;
        shutdown.whenSet([&] { ++woken; });
        EXPECT_EQ(handleServiceControl(c.control, shutdown), c.result);
        EXPECT_EQ(shutdown.isSet(), c.stops);
        // Checked straight after the call: the callback has to run before the handler returns.
        EXPECT_EQ(woken, c.stops ? 1 : 0);
    }
}

TEST(ServiceControlHandler, ASecondStopChangesNothing)
{
    ShutdownSignal shutdown;
    int woken = 0;
    shutdown.whenSet([&] { ++woken; });
    handleServiceControl(SERVICE_CONTROL_STOP, shutdown);
    // NO_ERROR is a signed constant and DWORD is unsigned; the cast keeps the comparison between
    // equal types.
    EXPECT_EQ(handleServiceControl(SERVICE_CONTROL_STOP, shutdown), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(woken, 1);
    // Once nothing waits any more, a stop does nothing at all.
    ShutdownSignal ended;
    // The counter is shared with the first signal and already stands at 1, so a callback run here
    // would make it 2.
    ended.whenSet([&] { ++woken; });
    ended.stopWaiting();
    EXPECT_EQ(handleServiceControl(SERVICE_CONTROL_STOP, ended), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(woken, 1);
}

} // namespace
} // namespace korvel::helper
