#pragma once

// Keeps the lines given to Qt's message handler while it lives, from any thread (a web engine logs from threads of
// its own), and puts back the handler it found.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace korvel::testing {

class MessageCapture {
public:
    MessageCapture()
    {
        const QMutexLocker lock(&guard());
        kept().clear();
        _previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture() { qInstallMessageHandler(_previous); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // The first line that contains part, none when no line does yet.
    std::optional<QString> lineWith(const QString& part) const
    {
        const QMutexLocker lock(&guard());
        for (const QString& line : kept()) {
            if (line.contains(part)) {
                return line;
            }
        }
        return std::nullopt;
    }

private:
    static QMutex& guard()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList& kept()
    {
        static QStringList lines;
        return lines;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        const QMutexLocker lock(&guard());
        kept().append(message);
    }

    QtMessageHandler _previous = nullptr;
};

} // namespace korvel::testing
