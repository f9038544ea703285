#pragma once

// Collects the Qt log lines written while it lives (one at a time).

#include <QList>
#include <QString>
#include <QtGlobal>

namespace korvel::core::testing {

class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();

    const QList<Line>& lines() const { return _lines; }
    // The texts of the lines of that type.
    QStringList texts(QtMsgType type) const;
    void clear() { _lines.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QList<Line> _lines;
    QtMessageHandler _previous;
};

} // namespace korvel::core::testing
