#pragma once

// What a proxy card shows and does: the look of its delay chip for a stored delay, and the choice of a member when
// the card is tapped (computed groups fix and release a member; LoadBalance and Relay cannot be chosen).

#include "models/core_records.h"

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace korvel::l10n {
class AppLocalizations;
}

namespace korvel::actions {
class Actions;
}

namespace korvel::home {

struct DelayChipLook {
    enum class Kind { untested, testing, failed, fast, slow };
    Kind kind = Kind::untested;
    // Empty for the untested bolt and the running indicator.
    QString text;
    // Unset: the primary colour.
    std::optional<QColor> color;
};

inline constexpr qint64 kSlowDelayMs = 600;
inline constexpr QRgb kSlowDelayColor = 0xFFC57F0A;

DelayChipLook delayChipLook(const std::optional<qint64>& delay, const l10n::AppLocalizations& texts);

// The share of the chip's colour in its fill.
inline constexpr float kDelayChipTint = 0.12f;
// What the chip draws in on a card of cardFill: the look's colour moved in tone where it would not read on the
// card under the chip's tint; the primary colour for a look without one.
QColor delayChipInk(const DelayChipLook& look, const QColor& cardFill, const QColor& primary);

// The tap on a card of groupName's member proxyName. Returns after the choice is stored and its debounced change
// to the core is scheduled.
QCoro::Task<> changeProxy(actions::Actions& actions, QString groupName, GroupType groupType, QString proxyName);

} // namespace korvel::home
