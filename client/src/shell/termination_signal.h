#pragma once

// The system asking the program to end ("shouldTerminate"). On Windows the native window host reports it; here
// SIGTERM, SIGINT and SIGHUP stand for it (a session ending, a service manager stopping us), so the client runs
// its exit sequence and clears the system proxy instead of dying with it set.

#include <QObject>

class QSocketNotifier;

namespace korvel::shell {

class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void shouldTerminate();

private:
    QSocketNotifier* _notifier = nullptr;
};

} // namespace korvel::shell
