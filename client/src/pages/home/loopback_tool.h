#pragma once

// The loopback unlock tool: the Windows program beside the client's executable that lets store (UWP) applications
// reach the local proxy through the loopback interface. The tools view starts it elevated and waits for nothing.

#include <QString>

namespace korvel::platform {
class Elevation;
}

namespace korvel::home {

inline const QString kLoopbackToolName = QStringLiteral("EnableLoopback.exe");

// The tool's path in the folder of the client's executable.
QString loopbackToolPath(const QString& applicationDir);

// Starts the tool elevated, without arguments, and logs the system's result code; true when it started. A refused
// or failed start shows nothing.
bool startLoopbackTool(platform::Elevation& elevation, const QString& applicationDir);

} // namespace korvel::home
