#pragma once

// The only screen when start-up fails before the normal user interface exists: the error and where start-up
// stood, selectable, with a button that copies both. It needs nothing that start-up makes.

#include <QWidget>

namespace korvel::shell {

class InitErrorScreen : public QWidget {
    Q_OBJECT
public:
    InitErrorScreen(const QString& error, const QString& stackTrace, QWidget* parent = nullptr);

    // "=== ERROR ===\n" error "\n\n=== STACK TRACE ===\n" trace.
    static QString report(const QString& error, const QString& stackTrace);

private:
    const QString _error;
    const QString _stackTrace;
};

} // namespace korvel::shell
