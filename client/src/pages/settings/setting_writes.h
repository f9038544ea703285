#pragma once

// Every write of the settings pages: one read-modify-write of a setting notifier that replaces exactly one field of
// a copy of the current record (nested records copied along the path), so two writes never lose each other's
// fields. The rows call these; tests call them on a real container.

#include "models/clash_config.h"
#include "models/config.h"
#include "models/core_settings.h"
#include "pages/settings/port_dialog_controller.h"
#include "providers/setting_providers.h"
#include "state/container.h"

#include <QString>

#include <optional>

namespace korvel::settings {

template <class T, class F>
void updateSetting(state::Container& container, const providers::SettingProvider<T>& entry, F change)
{
    // One synchronous read-modify-write on the GUI thread, as the notifier's update would do.
    auto& notifier = container.notifier(entry);
    T next(notifier.value());
    change(next);
    notifier.setState(std::move(next));
}

template <class F>
void updatePatch(state::Container& container, F change)
{
    updateSetting(container, providers::patchClashConfigProvider, change);
}

template <class F>
void updateDns(state::Container& container, F change)
{
    updatePatch(container, [&](ClashConfig& config) { change(config.dns); });
}

template <class F>
void updateFallbackFilter(state::Container& container, F change)
{
    updateDns(container, [&](Dns& dns) { change(dns.fallbackFilter); });
}

template <class F>
void updateNetwork(state::Container& container, F change)
{
    updateSetting(container, providers::networkSettingProvider, change);
}

template <class F>
void updateAppSetting(state::Container& container, F change)
{
    updateSetting(container, providers::appSettingProvider, change);
}

// One declared core setting.
template <class T>
void writeCoreSetting(state::Container& container, const CoreSetting<T>& setting, const T& value)
{
    updatePatch(container, [&](ClashConfig& c) { c.*setting.field = value; });
}

// A toggle row: the value on or off stands for.
template <class T>
void writeToggle(state::Container& container, const CoreSetting<T>& setting, bool on)
{
    writeCoreSetting(container, setting, on ? setting.on : setting.off);
}

// A number row: an integer in the setting's range; anything else writes nothing.
void writeNumber(state::Container& container, const CoreSetting<qint64>& setting, const QString& text);
void writePorts(state::Container& container, const PortValues& ports);
// The guard interval, clamped into 5..600.
void writeGuardInterval(state::Container& container, const QString& text);
void writeTunEnable(state::Container& container, bool on);
void writeTunStack(state::Container& container, TunStack stack);
// The whole DNS section back to the default record; the override switch and everything else stay.
void resetDns(state::Container& container);

} // namespace korvel::settings
