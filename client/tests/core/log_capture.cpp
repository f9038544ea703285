#include "log_capture.h"

namespace korvel::core::testing {

namespace {
LogCapture* current = nullptr;
} // namespace

LogCapture::LogCapture()
{
    current = this;
    _previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(_previous);
    current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (current) {
        current->_lines.append({type, text});
    }
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList out;
    for (const Line& line : _lines) {
        if (line.type == type) {
            out.append(line.text);
        }
    }
    return out;
}

} // namespace korvel::core::testing
