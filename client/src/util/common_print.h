#pragma once

// The client's own log: every line is masked (URLs, domains, public addresses) before anybody sees it, prefixed
// "[APP] ", written to the console and, once the global state has attached, appended to the in-app log on a
// later turn of the event loop. Safe to call from any thread; never fails.

#include "enum/enum.h"

#include <QDate>
#include <QString>

namespace korvel {

// What the application shell lends the log facility; the global state implements it.
class AppLogSink {
public:
    virtual ~AppLogSink() = default;
    // The global state has completed its first attach step; the flag stays set for the rest of the process.
    // Asked from any thread that logs: answer from an atomic.
    virtual bool isAttached() const = 0;
    // Appends an application line (already masked and prefixed) to the in-app log ring. On the application's
    // thread.
    virtual void addAppLog(LogLevel logLevel, const QString& line) = 0;
};

class CommonPrint {
public:
    static void log(const QString& text, LogLevel logLevel = LogLevel::info);
    // To the console only: the client's own routine traffic (polls), which would push the core's lines out of the
    // in-app log.
    static void logToConsole(const QString& text);
    // Inside a catch block: logs "<doing> failed: <what was caught>".
    static void logCaught(const QString& doing, LogLevel logLevel = LogLevel::warning);

    // Not owned; set and reset on the application's thread. Once setSink(nullptr) has returned no thread is
    // asking the old sink any more, and lines still queued reach nobody, so it may go.
    static void setSink(AppLogSink* sink);
};

namespace utils {

// "Korvel_yyyy-MM-dd.log": the file name offered for a log export made on that day.
QString logFile(const QDate& day = QDate::currentDate());

} // namespace utils
} // namespace korvel
