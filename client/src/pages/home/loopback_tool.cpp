#include "pages/home/loopback_tool.h"

#include "platform/system_services.h"
#include "util/common_print.h"

#include <QDir>

namespace korvel::home {

QString loopbackToolPath(const QString& applicationDir) { return QDir(applicationDir).filePath(kLoopbackToolName); }

bool startLoopbackTool(platform::Elevation& elevation, const QString& applicationDir)
{
    // The path goes to the system as one program name, spaces and all: quotes around it would be read as part of
    // the name by anything but the Windows shell.
    const QString path = loopbackToolPath(applicationDir);
    const qint64 resultCode = elevation.runas(path, QString());
    CommonPrint::log(QStringLiteral("windows runas: %1 resultCode:%2").arg(path).arg(resultCode), LogLevel::warning);
    return resultCode > 32;
}

} // namespace korvel::home
