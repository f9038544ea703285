#pragma once

// Collects the client's log lines (CommonPrint) written while it lives, with their levels.

#include "util/common_print.h"

#include <QList>
#include <QStringList>

namespace korvel::core::testing {

class LogCapture : public AppLogSink {
public:
    LogCapture() { CommonPrint::setSink(this); }
    ~LogCapture() override { CommonPrint::setSink(nullptr); }

    bool isAttached() const override { return true; }
    void addAppLog(LogLevel logLevel, const QString& line) override { _lines.append({logLevel, line}); }

    // The texts (without the "[APP] " prefix) of the lines of that level, lines still on their way included.
    QStringList texts(LogLevel level);

private:
    struct Line {
        LogLevel logLevel;
        QString payload;
    };
    QList<Line> _lines;
};

} // namespace korvel::core::testing
