/*
 * Runs the core as a child process and hands it out as a lease that can kill it. The launcher
 * waits until the process has started or failed to start, and only a started one is moved into a
 * lease. Stopping is shared: calls made while a stop is under way await the same run.
 */
#include "core/desktop/direct_core_launcher.h"

#include "util/common_print.h"

#include <QProcess>
#include <QStringDecoder>

namespace korvel::core {

namespace {

// Each chunk as it stands, when it is valid UTF-8 and not empty.
void logOutput(const QByteArray& chunk)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(chunk);
    if (!decoder.hasError() && !text.isEmpty()) {
        CommonPrint::log(text, LogLevel::warning);
    }
}

} // namespace

// The pid is read once here because QProcess reports 0 after the process has ended.
DirectCoreLease::DirectCoreLease(QString sessionId, std::unique_ptr<QProcess> process, Clock& clock)
    : _sessionId(std::move(sessionId)), _process(std::move(process)), _pid(_process->processId()), _clock(clock)
{
}

// The process may still be on the stack of one of its own signals.
DirectCoreLease::~DirectCoreLease() { _process.release()->deleteLater(); }

QCoro::Task<CoreProcessStopResult> DirectCoreLease::stop()
{
    if (!_stop) {
        _stop = startFuture(runStop());
    }
    // A copy, because runStop() clears _stop when the wait times out, while callers may still be
    // awaiting that run.
    const Future<CoreProcessStopResult> pending = *_stop;
    co_return co_await pending;
}

QCoro::Task<CoreProcessStopResult> DirectCoreLease::runStop()
{
    Completer<> exited;
    ScopedConnections watching;
    // Connected before the state check and the kill, so the exit cannot slip by unseen.
    watching.add(connect(_process.get(), &QProcess::finished, this, [exited] { exited.complete(); }));
    const bool delivered = _process->state() != QProcess::NotRunning;
    if (delivered) {
        _process->kill();
    } else {
        // A process that has already ended emits no further finished signal, so without this the
        // wait would last the full 10 s. The result is then delivered false, exited true.
        exited.complete();
    }
    co_await firstSettled(&_clock, kDirectCoreExitWaitMs, exited.future());
    // The wait ends by exit or by timeout, and the completer tells which. A kill with no exit
    // within 10,000 ms gives delivered true, exited false.
    if (!exited.isCompleted()) {
        _stop.reset();
        co_return CoreProcessStopResult{delivered, false};
    }
    co_return CoreProcessStopResult{delivered, true};
}

DirectCoreLauncher::DirectCoreLauncher(QString corePath, Clock& clock) : _corePath(std::move(corePath)), _clock(clock)
{
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> DirectCoreLauncher::start(QString address, QString sessionId)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(_corePath);
    process->setArguments({address});
    QProcess* raw = process.get();
    // The process itself is the context object, so logging goes on after start() returns and ends
    // with the process object.
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw] { logOutput(raw->readAllStandardOutput()); });
    QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw] { logOutput(raw->readAllStandardError()); });

    Completer<> started;
    ScopedConnections watching;
    watching.add(QObject::connect(raw, &QProcess::started, raw, [started] { started.complete(); }));
    watching.add(QObject::connect(raw, &QProcess::errorOccurred, raw, [started, raw](QProcess::ProcessError error) {
        // Other errors, such as a crash, also arrive here but do not mean that the start failed.
        if (error == QProcess::FailedToStart) {
            started.completeError(std::make_exception_ptr(
                StateError(QStringLiteral("Unable to start Core: %1").arg(raw->errorString()))));
        }
    }));
    process->start();
    try {
        co_await started.future();
    } catch (...) {
        process.release()->deleteLater(); // we are inside its errorOccurred signal
        throw;
    }
    co_return std::make_shared<DirectCoreLease>(std::move(sessionId), std::move(process), _clock);
}

} // namespace korvel::core
