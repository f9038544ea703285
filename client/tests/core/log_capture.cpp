/*
 * Picks one level's lines out of the capture and strips their prefix by its length.
 */
#include "log_capture.h"

#include <QCoreApplication>

namespace korvel::core::testing {

QStringList LogCapture::texts(LogLevel level)
{
    // Delivers queued calls first; lines posted but not yet delivered would otherwise be missing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QStringList out;
    for (const Line& line : _lines) {
        if (line.logLevel == level) {
            out.append(line.payload.mid(QStringLiteral("[APP] ").size()));
        }
    }
    return out;
}

} // namespace korvel::core::testing
