/*
 * Carries what the settings rows hold into the stored records: text is parsed first, then one
 * field or section is changed through updatePatch, or updateNetwork for the guard interval.
 */
#include "pages/settings/setting_writes.h"

#include "pages/settings/settings_validation.h"

namespace korvel::settings {

void writeNumber(state::Container& container, const CoreSetting<qint64>& setting, const QString& text)
{
    // Refused text returns before any update, so the record keeps its value.
    const std::optional<qint64> value = parseInteger(text);
    if (!value || !setting.inRange(*value)) {
        return;
    }
    writeCoreSetting(container, setting, *value);
}

void writePorts(state::Container& container, const PortValues& ports)
{
    updatePatch(container, [&](ClashConfig& c) { c = ports.applyTo(c); });
}

void writeGuardInterval(state::Container& container, const QString& text)
{
    // Unlike writeNumber, this always writes: "3" is stored as 5, "900" as 600, and unreadable
    // text as the default.
    const qint64 value = guardIntervalValue(text);
    updateNetwork(container, [value](NetworkProps& n) { n.proxyGuardDuration = value; });
}

void writeTunEnable(state::Container& container, bool on)
{
    updatePatch(container, [on](ClashConfig& c) { c.tun.enable = on; });
}

void writeTunStack(state::Container& container, TunStack stack)
{
    updatePatch(container, [stack](ClashConfig& c) { c.tun.stack = stack; });
}

void resetDns(state::Container& container)
{
    updatePatch(container, [](ClashConfig& c) { c.dns = Dns{}; });
}

} // namespace korvel::settings
