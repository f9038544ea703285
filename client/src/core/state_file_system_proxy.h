#pragma once

// The system proxy where the platform has none the client manages: the setting lives in a JSON state file
// ({"enable", "server", "bypass"}) that tests and the local demo read, and that a test may write to stand for a
// setting someone else made.

#include "core/system_proxy.h"

#include <QString>

namespace korvel::core {

class StateFileSystemProxy : public SystemProxy {
public:
    // The state file: system_proxy_state.json in homeDir.
    explicit StateFileSystemProxy(const QString& homeDir);

    QString statePath() const { return _statePath; }

    QCoro::Task<bool> startProxy(int port, QStringList bypassDomain) override;
    QCoro::Task<bool> stopProxy() override;
    QCoro::Task<std::optional<int>> loopbackPort() override;

private:
    QString _statePath;
};

} // namespace korvel::core
