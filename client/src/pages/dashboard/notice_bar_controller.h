#pragma once

// The state behind the scrolling notice bar: the stripped text of the newest notice for this client, whether the
// bar takes space, the marquee's cycle (text width plus the gap) and its loop duration, and whether it runs: only
// while the dashboard is in view and the application is in the foreground. The loop position is kept on the clock,
// so a stopped marquee resumes where it stood.

#include "async/clock.h"
#include "base/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::dashboard {

class NoticeBarController : public QObject {
    Q_OBJECT

public:
    static constexpr double kGap = 48;
    static constexpr double kInitialCycleWidth = 800;
    static constexpr double kMsPerPixel = 35;
    static constexpr qint64 kMinLoopMs = 45'000;
    static constexpr qint64 kMaxLoopMs = 180'000;

    // Follows the client notices and the dashboard's activity of the container; neither is owned.
    NoticeBarController(state::Container& container, Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Tags become single spaces, runs of white space one space, then trimmed.
    static QString stripHtml(const QString& text);
    // The loop duration of a cycle width: 35 ms per pixel, kept within 45 s and 3 min.
    static qint64 loopDurationMs(double cycleWidth);

    bool waiting() const { return _waiting; }
    const std::optional<QString>& text() const { return _text; }
    // The bar takes space: a notice text has arrived.
    bool shown() const { return !_waiting && _text && !_text->isEmpty(); }
    double cycleWidth() const { return _cycleWidth; }
    // The marquee exists once the text has been measured.
    bool hasMarquee() const { return _loopMs > 0; }
    qint64 loopMs() const { return _loopMs; }
    bool running() const { return _runningSince.has_value(); }
    // Where the loop stands, 0 up to 1.
    double progress() const;
    // How far the text pair is shifted left.
    double offset() const { return progress() * _cycleWidth; }

    void applyNotices(const QList<Json>& notices);
    // The widget measured the text on one line: the marquee starts over with the new cycle.
    void startMarquee(double textWidth);
    // The application came to the foreground (true) or left it.
    void setApplicationActive(bool active);

signals:
    // The text or its visibility changed; the widget measures again.
    void textChanged();
    // Started, stopped or replaced.
    void marqueeChanged();

private:
    void syncPlayback(bool active);
    void stop();

    state::Container& _container;
    Clock& _clock;
    std::optional<QString> _text;
    bool _waiting = true;
    double _cycleWidth = kInitialCycleWidth;
    qint64 _loopMs = 0;
    qint64 _elapsedMs = 0; // loop time run before the current start
    std::optional<qint64> _runningSince;
};

} // namespace korvel::dashboard
