/*
 * Picks the appearance source at compile time and implements the fixed one, whose changed signal
 * fires only when an answer really differs.
 */
#include "ui/system_appearance.h"

#include "ui/theme.h"

namespace korvel::ui {

#ifdef Q_OS_WIN
std::unique_ptr<SystemAppearance> createWindowsAppearance(QObject* parent); // system_appearance_win.cpp
#endif

std::unique_ptr<SystemAppearance> SystemAppearance::create(QObject* parent)
{
#ifdef Q_OS_WIN
    return createWindowsAppearance(parent);
#else
    return std::make_unique<FixedSystemAppearance>(false, std::nullopt, parent);
#endif
}

material::Argb SystemAppearance::accentOrFallback() const { return accentColor().value_or(kFallbackSeed); }

FixedSystemAppearance::FixedSystemAppearance(bool dark, std::optional<material::Argb> accent, QObject* parent)
    : SystemAppearance(parent), _dark(dark), _accent(accent)
{
}

void FixedSystemAppearance::set(bool dark, std::optional<material::Argb> accent)
{
    // Both fields are stored before the signal goes out, so a slot that reads them back sees the
    // new pair, not a mix.
    if (dark == _dark && accent == _accent) {
        return;
    }
    _dark = dark;
    _accent = accent;
    emit changed();
}

} // namespace korvel::ui
