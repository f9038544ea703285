#pragma once

// Changes to a screen that may be gone by the time they run.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvel::ui {

// Applies change to a screen and repaints it, at once or on a later turn of the event loop; nothing happens when
// the screen is gone by then.
inline void safeSetState(QWidget* screen, std::function<void()> change, bool immediate)
{
    if (!screen) {
        return;
    }
    const auto apply = [screen = QPointer<QWidget>(screen), change = std::move(change)] {
        if (screen) {
            change();
            screen->update();
        }
    };
    if (immediate) {
        apply();
    } else {
        QMetaObject::invokeMethod(screen, apply, Qt::QueuedConnection);
    }
}

// Mixed into a screen (CRTP on a QWidget subclass).
template <class Derived>
class SafeSetStateMixin {
public:
    void safeSetState(std::function<void()> change, bool immediate)
    {
        korvel::ui::safeSetState(static_cast<Derived*>(this), std::move(change), immediate);
    }
};

} // namespace korvel::ui
