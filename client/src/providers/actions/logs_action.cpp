/*
 * Appends lines to the log provider and exports them by encoding the entries, writing a temporary
 * file and handing that to the shell's save dialog.
 */
#include "providers/actions/logs_action.h"

#include "base/errors.h"
#include "util/common_print.h"
#include "util/file_ext.h"
#include "profile/tasks.h"
#include "providers/actions/actions.h"
#include "providers/runtime_providers.h"

#include <QFile>

namespace korvel::actions {

void LogsAction::addLog(const Log& log) { _actions.services().container.notifier(providers::logsProvider).addLog(log); }

QCoro::Task<bool> LogsAction::exportLogs()
{
    const ActionServices& s = _actions.services();
    const FixedList<Log> ring = s.container.read(providers::logsProvider);
    // Held as its own list, so lines logged while the encoding runs stay out of the export.
    const QList<Log> entries = ring.list();
    const LifetimeWatch alive = _lifetime.watch();
    const QString text = co_await profile::encodeLogsTask(entries);
    if (!alive) {
        co_return false;
    }
    const QString temp = s.paths.tempFilePath();
    file_ext::safeWriteAsString(temp, text);
    const std::optional<QString> saved = co_await s.shell.saveFileWithPath(utils::logFile(s.clock.now().date()), temp);
    // The temporary file goes whether the user saved or cancelled.
    QFile::remove(temp);
    co_return saved.has_value();
}

} // namespace korvel::actions
