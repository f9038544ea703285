#pragma once

// The motion of the delay chips of one group page: a chip on screen whose colour changes eases to the new colour
// over 200 ms, and the arc of a running test turns. One animation controller paces every chip of the page (never a
// timer per card) and runs only while a chip on screen moves.

#include "ui/progress.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>

namespace korvel::ui {
class AnimationController;
}

namespace korvel::home {

class DelayChipMotion : public QObject {
    Q_OBJECT

public:
    static constexpr int kColorMs = 200;
    // One turn of the running-test arc's cycle, the progress ring's.
    static constexpr int kCycleMs = ui::kIndeterminateCycleMs;

    // A parent widget places the motion under that widget's animation scopes.
    explicit DelayChipMotion(QObject* parent = nullptr);

    // The paint of a chip on screen, with the colour and state its delay gives now: returns the colour to paint.
    // A row seen for the first time takes its colour at once; a later different colour starts a change from the
    // colour shown.
    QColor observe(int row, const QColor& color, bool testing);
    // Forgets the rows for which keep is false (scrolled out of sight: they come back without a change of colour).
    template <typename Keep>
    void forgetRowsUnless(Keep keep);

    // The colour a row shows now; invalid for a row not seen.
    QColor color(int row) const;
    // The running-test arc's position in its cycle, 0..1.
    double phase() const;
    bool isRunning() const;
    ui::AnimationController& controller() const { return *_controller; }

signals:
    // A frame of motion: these rows' chips need painting.
    void rowsMoved(const QList<int>& rows);

private:
    struct Chip {
        QColor from;
        QColor to;
        // On the motion's own clock; at or past kColorMs the change is done.
        double startedMs = 0;
        bool changing = false;
        bool testing = false;
    };

    void onFrame(double value);
    void startIfIdle();
    void syncRunning();
    QColor shown(const Chip& chip) const;

    ui::AnimationController* _controller; // child
    QHash<int, Chip> _chips;
    // Time that passed while the controller ran, in ms: the colour changes are measured on it.
    double _elapsedMs = 0;
    double _lastValue = 0;
};

template <typename Keep>
void DelayChipMotion::forgetRowsUnless(Keep keep)
{
    for (auto it = _chips.begin(); it != _chips.end();) {
        it = keep(it.key()) ? std::next(it) : _chips.erase(it);
    }
    syncRunning();
}

} // namespace korvel::home
