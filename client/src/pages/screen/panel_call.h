#pragma once

// A screen's call to the panel with the handling every screen gives it: an ended session goes to the login screen,
// nothing is touched once the screen that asked is gone, and any other failure becomes the text the screen shows.
// For controllers' sources: it brings in the coroutine headers, which a widget's header must not.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvel::screen {

// The text a failure shows: its message with every "Exception: " taken out. A failure that is no std::exception
// has no text to show; it gives an empty text and is logged as happening in `doing`.
QString panelFailureText(const std::exception_ptr& failure, const QString& doing);

// Whether the failure says the panel session has ended.
bool endsPanelSession(const std::exception_ptr& failure);

struct PanelCallSetup {
    // Sends the user to the login screen after the panel said the session has ended. It runs whether or not the
    // screen is still there (an ended session is the account's, not the screen's), so it must not reach into the
    // screen. Empty: an ended session is a failure like any other.
    std::function<QCoro::Task<>()> sessionExpired;
    // What the call was for, for the log when a failure has no text.
    QString doing;
};

enum class PanelCallEnd {
    done,   // the call succeeded and the screen is there
    failed, // the call failed and the screen is there: show error
    gone,   // the session ended, or the screen went away meanwhile: touch nothing
};

template <typename T>
struct PanelReply {
    PanelCallEnd end = PanelCallEnd::gone;
    std::optional<T> value; // set when done
    QString error;          // when failed: the text to show (empty when the failure had none)

    bool gone() const { return end == PanelCallEnd::gone; }
    bool failed() const { return end == PanelCallEnd::failed; }
};

template <>
struct PanelReply<void> {
    PanelCallEnd end = PanelCallEnd::gone;
    QString error;

    bool gone() const { return end == PanelCallEnd::gone; }
    bool failed() const { return end == PanelCallEnd::failed; }
};

// Awaits call (already running) on behalf of owner, the screen's controller. Pass setup as a named value: a
// temporary of it in an awaiting statement is what GCC 12 destroys twice.
template <typename T>
QCoro::Task<PanelReply<T>> callPanel(const QObject* owner, QCoro::Task<T> call, PanelCallSetup setup)
{
    const QPointer<const QObject> self(owner);
    PanelReply<T> reply;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
        } else {
            reply.value.emplace(co_await std::move(call));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && setup.sessionExpired && endsPanelSession(failure)) {
        co_await setup.sessionExpired();
        reply.end = PanelCallEnd::gone;
        co_return reply;
    }
    if (!self) {
        reply.end = PanelCallEnd::gone;
        co_return reply;
    }
    if (failure) {
        reply.end = PanelCallEnd::failed;
        reply.error = panelFailureText(failure, setup.doing);
        co_return reply;
    }
    reply.end = PanelCallEnd::done;
    co_return reply;
}

} // namespace korvel::screen
