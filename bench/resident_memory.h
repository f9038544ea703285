#pragma once

// The process's resident set size, as the whole-process probes print it. Qt only, like the hello world that uses it.

#include <QByteArray>
#include <QFile>

namespace korvel::bench {

// VmRSS of /proc/self/status in KiB; -1 where it cannot be read.
inline long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

} // namespace korvel::bench
