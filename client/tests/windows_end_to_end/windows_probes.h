#pragma once

// What the Windows end to end looks at in the system itself, beside the client: processes by id and the current
// user's proxy setting in the registry (HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings).

#include <QString>

#include <optional>

namespace korvel::demo {

// The process exists and has not ended.
bool processAlive(qint64 pid);
// The full path of the process's executable; empty when it cannot be read.
QString processImage(qint64 pid);

struct RegistryProxy {
    bool enabled = false; // ProxyEnable is 1
    QString server;       // ProxyServer
};

// As the registry holds it now; none when the key cannot be opened.
std::optional<RegistryProxy> registryProxy();

} // namespace korvel::demo
