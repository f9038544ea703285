#include "util/common_print.h"

#include "util/masking.h"

#include <QCoreApplication>
#include <QDebug>

#include <atomic>

namespace korvel {
namespace {

std::atomic<AppLogSink*> gSink{nullptr};

AppLogSink* attachedSink()
{
    AppLogSink* sink = gSink.load();
    return sink && sink->isAttached() ? sink : nullptr;
}

} // namespace

void CommonPrint::setSink(AppLogSink* sink) { gSink.store(sink); }

void CommonPrint::log(const QString& text, LogLevel logLevel)
{
    const QString line = QStringLiteral("[APP] ") + utils::filterSensitiveDomains(utils::filterUrls(text));
    qInfo().noquote() << line;

    auto* app = QCoreApplication::instance();
    if (!app || !attachedSink()) {
        return;
    }
    // The entry is built, and the attach flag checked again, when the event loop comes round to it.
    QMetaObject::invokeMethod(
        app,
        [line, logLevel] {
            if (AppLogSink* sink = attachedSink()) {
                sink->addAppLog(logLevel, line);
            }
        },
        Qt::QueuedConnection);
}

namespace utils {

QString logFile(const QDate& day)
{
    return QStringLiteral("Korvel_") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

} // namespace utils
} // namespace korvel
