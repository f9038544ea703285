#include "util/common_print.h"

#include "base/errors.h"
#include "util/masking.h"

#include <QCoreApplication>
#include <QDebug>

#include <exception>
#include <mutex>

namespace korvel {
namespace {

// Threads that log ask the sink under this lock, so that setSink(nullptr) waits for them and the sink may then go.
std::mutex gSinkMutex;
AppLogSink* gSink = nullptr;

bool sinkAttached()
{
    const std::lock_guard lock(gSinkMutex);
    return gSink && gSink->isAttached();
}

} // namespace

void CommonPrint::setSink(AppLogSink* sink)
{
    const std::lock_guard lock(gSinkMutex);
    gSink = sink;
}

void CommonPrint::log(const QString& text, LogLevel logLevel)
{
    const QString line = QStringLiteral("[APP] ") + utils::maskLogText(text);
    qInfo().noquote() << line;

    auto* app = QCoreApplication::instance();
    if (!app || !sinkAttached()) {
        return;
    }
    // The attach flag is checked again, on the application's thread, when the event loop comes round to it.
    QMetaObject::invokeMethod(
        app,
        [line, logLevel] {
            AppLogSink* sink = nullptr;
            {
                const std::lock_guard lock(gSinkMutex);
                sink = gSink && gSink->isAttached() ? gSink : nullptr;
            }
            // Outside the lock: the sink may log in turn. It is reset only on this thread, so it is still there.
            if (sink) {
                sink->addAppLog(logLevel, line);
            }
        },
        Qt::QueuedConnection);
}

void CommonPrint::logToConsole(const QString& text)
{
    qInfo().noquote() << QStringLiteral("[APP] ") + utils::maskLogText(text);
}

void CommonPrint::logCaught(const QString& doing, LogLevel logLevel)
{
    log(doing + QStringLiteral(" failed: ") + errorText(std::current_exception()), logLevel);
}

namespace utils {

QString logFile(const QDate& day)
{
    return QStringLiteral("Korvel_") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

} // namespace utils
} // namespace korvel
