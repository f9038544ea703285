// The Linux stand-in of the service control manager and the TCP table: the helper's pid file (and its owner),
// /proc/net/tcp (with each socket's owner) and the descriptors in /proc/<pid>/fd.
#include "core/desktop/helper_host.h"

#ifndef Q_OS_WIN

#include "util/app_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtEndian>
#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::core {

namespace {

// Answers who listens on a port, who owns it and which process is the helper, by reading the proc
// file system and a pid file. Listening sockets are found by inode in the kernel's TCP tables;
// listenerPids then matches those inodes against the descriptor links of the running processes,
// while listenerAccounts needs only the owner column. The pid file supplies both the service's
// process id (its text) and its account (its owner). Nothing is cached between calls, so two
// answers can describe different moments.
constexpr const char* kListenState = "0A";

// The link's own text (QFile::symLinkTarget would make "socket:[n]" a path).
QString readLink(const QString& path)
{
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. An
    // error gives -1 and ends as an empty string, which callers treat as no answer.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString();
}

// Listening sockets whose local address takes connections to 127.0.0.1 (v4: 127.0.0.1 or any; v6: any or the
// mapped loopback): the uid owning each, by inode. Addresses are the raw network-order words printed as native
// integers.
QHash<QString, qint64> loopbackListeners(quint16 port)
{
    const QString loopback4 = QStringLiteral("%1").arg(qToBigEndian<quint32>(0x7F000001), 8, 16, QLatin1Char('0'));
    const QString any4 = QStringLiteral("00000000");
    const QString mapped6 = QStringLiteral("0000000000000000%1%2")
                                .arg(qToBigEndian<quint32>(0x0000FFFF), 8, 16, QLatin1Char('0'))
                                .arg(qToBigEndian<quint32>(0x7F000001), 8, 16, QLatin1Char('0'));
    const QString any6(32, QLatin1Char('0'));
    // Unlike the address, the port is printed in host order, so it is not swapped: 8080 becomes
    // "1f90" and 80 is padded to "0050".
    const QString wantedPort = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0'));
    QHash<QString, qint64> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        // A table that cannot be opened, such as tcp6 on a kernel without IPv6, is skipped and the
        // other one still counts.
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine(); // column titles
        while (!file.atEnd()) {
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
            // The columns used are 1 (local address and port), 3 (state), 7 (uid) and 9 (inode).
            // The size check keeps a short or empty line from being indexed past its end.
            if (fields.size() < 10 || fields[3] != QLatin1String(kListenState)) {
                continue;
            }
            // The kernel prints upper-case hex, while the wanted values above are lower case.
            const QString address = fields[1].section(QLatin1Char(':'), 0, 0).toLower();
            const QString localPort = fields[1].section(QLatin1Char(':'), 1, 1).toLower();
            const bool loopbackReaches =
                address == loopback4 || address == any4 || address == mapped6 || address == any6;
            bool numeric = false;
            const qint64 uid = fields[7].toLongLong(&numeric);
            if (localPort == wantedPort && loopbackReaches) {
                // An owner that cannot be read counts as nobody's: never the service's.
                inodes.insert(fields[9], numeric ? uid : -1);
            }
        }
    }
    return inodes;
}

class ProcHelperHost : public HelperHost {
public:
    ProcHelperHost(QString helperPath, QString pidFile)
        : _helperPath(std::move(helperPath)), _pidFile(std::move(pidFile))
    {
    }

    QList<qint64> listenerPids(quint16 port) const override
    {
        const QHash<QString, qint64> listening = loopbackListeners(port);
        // Starts with every listening inode and loses those found in some process; what is left
        // has a holder that could not be identified.
        QSet<QString> unseen(listening.keyBegin(), listening.keyEnd());
        QList<qint64> pids;
        if (listening.isEmpty()) {
            return pids;
        }
        const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : processes) {
            bool isPid = false;
            const qint64 pid = name.toLongLong(&isPid);
            if (!isPid) {
                continue;
            }
            const QDir fds(QStringLiteral("/proc/%1/fd").arg(name));
            // A socket link points to no real file, and QDir lists such links only with the System
            // flag. For a process whose descriptors may not be read the list is empty, so its
            // sockets stay in unseen.
            for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
                const QString target = readLink(fds.filePath(fd));
                if (!target.startsWith(QLatin1String("socket:["))) {
                    continue;
                }
                // The prefix "socket:[" has 8 characters: "socket:[4711]" gives "4711]" and,
                // without the bracket, "4711".
                const QString inode = target.mid(8).chopped(1);
                if (listening.contains(inode)) {
                    unseen.remove(inode);
                    // One process can hold several matching sockets or descriptors but is listed
                    // once. A socket shared by several processes lists each of them.
                    if (!pids.contains(pid)) {
                        pids.append(pid);
                    }
                }
            }
        }
        // A listener whose holder we may not look at still takes the port.
        if (!unseen.isEmpty()) {
            // One 0 stands for however many unidentified holders there are. processImage gives an
            // empty path for it, so runsHelper(0) is false.
            pids.append(0);
        }
        return pids;
    }

    QList<qint64> listenerAccounts(quint16 port) const override
    {
        QList<qint64> accounts;
        for (const qint64 uid : loopbackListeners(port)) {
            if (!accounts.contains(uid)) {
                accounts.append(uid);
            }
        }
        return accounts;
    }

    std::optional<qint64> serviceAccount() const override
    {
        struct stat info {};
        // Tells the owner of the pid file itself, whether or not its content is a usable process
        // id.
        if (::stat(QFile::encodeName(_pidFile).constData(), &info) != 0) {
            return std::nullopt;
        }
        return static_cast<qint64>(info.st_uid);
    }

    std::optional<qint64> servicePid() const override
    {
        QFile file(_pidFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        bool ok = false;
        // "1234" followed by a line break is read as 1234. Empty text, other words, 0 and negative
        // numbers give no pid.
        const qint64 pid = QString::fromLatin1(file.readAll()).trimmed().toLongLong(&ok);
        if (!ok || pid <= 0) {
            return std::nullopt;
        }
        return pid;
    }

    bool runsHelper(qint64 pid) const override
    {
        const QString image = processImage(pid);
        // A helper whose file was replaced since it started shows as "<path> (deleted)".
        return !image.isEmpty() && (image == _helperPath || image == _helperPath + QStringLiteral(" (deleted)"));
    }

    QString processImage(qint64 pid) const override
    {
        // The text is passed on as the kernel gives it, including a " (deleted)" suffix.
        return pid > 0 ? readLink(QStringLiteral("/proc/%1/exe").arg(pid)) : QString();
    }

    // kill takes 0 and negative numbers as process groups, 0 being the caller's own, hence the
    // check. True means that the signal was sent, not that the process has already ended.
    bool terminate(qint64 pid) override { return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0; }

private:
    const QString _helperPath;
    const QString _pidFile;
};

} // namespace

std::unique_ptr<HelperHost> platformHelperHost(const QString& helperPath, const QString& pidFile)
{
    // The exe link in /proc holds a path with symbolic links resolved, so the helper path is
    // resolved too before runsHelper compares them. A file that does not exist has no canonical
    // path, and the given one is used.
    const QString canonical = QFileInfo(helperPath).canonicalFilePath();
    const QString file = pidFile.isEmpty()
                             ? joinPath(QFileInfo(helperPath).absolutePath(), QStringLiteral("KorvelHelperService.pid"))
                             : pidFile;
    return std::make_unique<ProcHelperHost>(canonical.isEmpty() ? helperPath : canonical, file);
}

} // namespace korvel::core

#endif
