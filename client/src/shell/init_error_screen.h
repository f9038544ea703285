#pragma once

// The only screen when start-up fails before the normal user interface exists: the error and where start-up
// stood, selectable, with a floating button that copies both and confirms it in a snack bar. It needs nothing
// that start-up makes.

#include "async/clock.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace korvel::shell {

class InitErrorScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kCopiedMs = 2000;

    InitErrorScreen(const QString& error, const QString& stackTrace, QWidget* parent = nullptr,
                    Clock& clock = Clock::system());
    ~InitErrorScreen() override;

    // "=== ERROR ===\n" error "\n\n=== STACK TRACE ===\n" trace.
    static QString report(const QString& error, const QString& stackTrace);

    QPushButton* copyButton() const { return _copy; }
    QLabel* snackBar() const { return _snackBar; }
    QLabel* warningIcon() const { return _warning; }
    // The box holding the error's text.
    QLabel* errorText() const { return _errorText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void copyToClipboard();
    void place();

    const QString _error;
    const QString _stackTrace;
    Clock& _clock;
    QLabel* _bar = nullptr;
    QLabel* _warning = nullptr;
    QLabel* _errorText = nullptr;
    QPushButton* _copy = nullptr;
    QLabel* _snackBar = nullptr;
    std::unique_ptr<TimerHandle> _snackTimer;
};

} // namespace korvel::shell
