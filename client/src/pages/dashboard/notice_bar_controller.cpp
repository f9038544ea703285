/*
 * Turns the notice list and the dashboard's activity into a ticker text and a loop position. A
 * changed text emits textChanged; once the text is measured, startMarquee sets the cycle and the
 * loop duration. Until then hasMarquee() is false and requests to play or pause are ignored.
 */
#include "pages/dashboard/notice_bar_controller.h"

#include "providers/panel_notifiers.h"
#include "providers/screen_state.h"
#include "state/container.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace korvel::dashboard {

NoticeBarController::NoticeBarController(state::Container& container, Clock& clock, QObject* parent)
    : QObject(parent), _container(container), _clock(clock)
{
    container.value(providers::clientNoticesProvider, this, [this](const providers::ClientNotices::Value& value) {
        if (value.hasData()) {
            applyNotices(*value.valueOrNull());
        } else if (value.hasError()) {
            // The text is cleared before stop(), so a listener of marqueeChanged already sees
            // shown() as false. A repeated error emits nothing.
            const bool changed = _waiting || _text;
            _text.reset();
            _waiting = false;
            stop();
            if (changed) {
                emit textChanged();
            }
        }
    });
    container.value(providers::dashboardUiActiveProvider, this, [this](bool active) { syncPlayback(active); });
}

QString NoticeBarController::stripHtml(const QString& text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString out = text;
    out.replace(tag, QStringLiteral(" "));
    out.replace(space, QStringLiteral(" "));
    return out.trimmed();
}

qint64 NoticeBarController::loopDurationMs(double cycleWidth)
{
    // A cycle of 2000 gives 70,000 ms; one of 848 gives 29,680 and is raised to 45,000.
    return std::clamp<qint64>(std::llround(cycleWidth * kMsPerPixel), kMinLoopMs, kMaxLoopMs);
}

double NoticeBarController::progress() const
{
    if (_loopMs <= 0) {
        return 0;
    }
    // Elapsed time can exceed one loop, hence the remainder: 80,000 ms in a loop of 70,000 stands
    // at 10,000, about 0.14.
    const qint64 run = _elapsedMs + (_runningSince ? _clock.nowMs() - *_runningSince : 0);
    return static_cast<double>(run % _loopMs) / static_cast<double>(_loopMs);
}

void NoticeBarController::applyNotices(const QList<Json>& notices)
{
    QString result;
    if (!notices.isEmpty()) {
        const Json& first = notices.first();
        const Json content = first.is_object() ? first.value("content", Json()) : Json();
        const QString raw =
            content.is_string() ? QString::fromStdString(content.get<std::string>()).trimmed() : QString();
        if (!raw.isEmpty()) {
            result = stripHtml(raw);
        }
    }
    // A first empty list does not return here, because the end of waiting has to be announced too.
    if (result == _text.value_or(QString()) && !_waiting) {
        return;
    }
    _text = result.isEmpty() ? std::nullopt : std::optional<QString>(result);
    _waiting = false;
    if (!shown()) {
        stop();
    }
    emit textChanged();
}

void NoticeBarController::startMarquee(double textWidth)
{
    if (!shown()) {
        return;
    }
    const double cycle = textWidth + kGap;
    // The negated form turns NaN away as well.
    if (!(cycle > 0)) {
        return;
    }
    _cycleWidth = cycle;
    _loopMs = loopDurationMs(cycle);
    _elapsedMs = 0;
    // Cleared so that syncPlayback takes a fresh start time instead of treating the marquee as
    // already running.
    _runningSince.reset();
    syncPlayback(_container.read(providers::dashboardUiActiveProvider));
    emit marqueeChanged();
}

void NoticeBarController::setApplicationActive(bool active)
{
    if (!hasMarquee()) {
        return;
    }
    if (active) {
        if (shown()) {
            syncPlayback(_container.read(providers::dashboardUiActiveProvider));
        }
    } else {
        stop();
    }
}

void NoticeBarController::syncPlayback(bool active)
{
    if (!hasMarquee()) {
        return;
    }
    if (active && shown()) {
        // A marquee that already runs keeps its start time, so repeated calls neither jump nor
        // emit.
        if (!_runningSince) {
            _runningSince = _clock.nowMs();
            emit marqueeChanged();
        }
    } else {
        stop();
    }
}

void NoticeBarController::stop()
{
    if (!_runningSince) {
        return;
    }
    // The finished run is added before the start time is cleared, since the sum needs it.
    _elapsedMs += _clock.nowMs() - *_runningSince;
    _runningSince.reset();
    emit marqueeChanged();
}

} // namespace korvel::dashboard
