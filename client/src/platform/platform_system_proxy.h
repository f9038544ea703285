#pragma once

// The system proxy the client manages, for NetworkCleanup: the current user's WinINet setting on Windows (the
// loopback address and port, the bypass list with "<local>" added, running programs told of the change), the
// state-file stand-in elsewhere.

#include "core/system_proxy.h"

#include <QString>

#include <memory>

namespace korvel::platform {

// homeDir: where the stand-in keeps its state file.
std::unique_ptr<core::SystemProxy> platformSystemProxy(const QString& homeDir);

} // namespace korvel::platform
