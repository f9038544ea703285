#pragma once

// The time that relative ages ("Just now", "3 minutes ago") are shown against. One coarse timer on the injected
// clock serves every screen that shows ages, so a shown age moves on as time passes; the timer runs only while
// some screen watches the entry.

#include "async/clock.h"
#include "state/container.h"

#include <QDateTime>

#include <memory>

namespace korvel::providers {

class RelativeTimeNow : public state::Notifier<QDateTime> {
public:
    // Fine enough that an age turns within a second of its minute, coarse enough to cost nothing.
    static constexpr qint64 kTickMs = 1'000;

    QDateTime build(state::Ref& ref) override;

private:
    std::unique_ptr<TimerHandle> _tick;
};

extern const state::NotifierProvider<RelativeTimeNow> relativeTimeNowProvider;

} // namespace korvel::providers
