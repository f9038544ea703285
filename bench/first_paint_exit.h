#pragma once

// Ends a whole-process probe at a first paint: teardown is not part of start-up. Qt only, so the hello world that
// is the start-up yardstick links nothing of the client.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace korvel::bench {

// Ends the process at the first paint of a widget of className, or of any widget when it is null.
class ExitAtFirstPaint : public QObject {
public:
    explicit ExitAtFirstPaint(const char* className = nullptr) : _className(className) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<QWidget*>(watched)
            && (!_className || watched->inherits(_className))) {
            std::fflush(nullptr);
            std::_Exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const char* _className;
};

} // namespace korvel::bench
