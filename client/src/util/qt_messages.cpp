/*
 * Installs a Qt message handler that passes each message to the previous handler first and then
 * copies warnings and critical messages to the app log.
 */
#include "util/qt_messages.h"

#include "util/common_print.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

namespace korvel::utils {
namespace {

QtMessageHandler gPrevious = nullptr;
std::atomic<bool> gInstalled{false};
// Per thread: a Qt warning raised while logging is not logged again, which would recurse.
thread_local bool tForwarding = false;

void forward(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (gPrevious) {
        gPrevious(type, context, message);
    }
    // The client's own lines come through here too, already in the log.
    if (tForwarding || (type != QtWarningMsg && type != QtCriticalMsg) || message.startsWith(QLatin1String("[APP] "))) {
        return;
    }
    tForwarding = true;
    CommonPrint::log(QStringLiteral("Qt: ") + message, LogLevel::warning);
    tForwarding = false;
}

} // namespace

void forwardQtWarningsToAppLog()
{
    // A second installation would make forward its own predecessor and recurse endlessly.
    if (gInstalled.exchange(true)) {
        return;
    }
    gPrevious = qInstallMessageHandler(forward);
}

} // namespace korvel::utils
