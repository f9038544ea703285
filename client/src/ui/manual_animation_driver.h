#pragma once

// Qt's animation time under a test's control: while one exists, every QAbstractAnimation of the thread (the
// controllers of this library included) moves only when advance() is called, so tests step animations without
// sleeping. One at a time.

#include <QAnimationDriver>

namespace korvel::ui {

class ManualAnimationDriver : public QAnimationDriver {
    Q_OBJECT

public:
    // Installs itself; the destructor gives the timer back to Qt's own driver.
    ManualAnimationDriver();
    ~ManualAnimationDriver() override;

    // Moves animation time on by ms, in frames of at most frameMs, as a screen refresh would. Animations started
    // just before (Qt starts them on the next turn of the event loop) take part.
    void advance(qint64 ms, qint64 frameMs = 16);
    qint64 elapsed() const override { return _elapsed; }

protected:
    void start() override;
    void stop() override;

private:
    qint64 _elapsed = 0;
};

} // namespace korvel::ui
