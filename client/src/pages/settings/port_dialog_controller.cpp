/*
 * Moves the ports between a configuration and a form of five text fields, and decides when the
 * form may be submitted. The fields share one validator, check, which also reads the texts of the
 * other four, so the verdict on one field can change through an edit elsewhere. For that reason
 * canSubmit checks a recorded error again before it counts, and submit validates the whole form
 * before it builds PortValues from the texts.
 */
#include "pages/settings/port_dialog_controller.h"

#include "pages/settings/settings_validation.h"

namespace korvel::settings {

PortValues PortValues::of(const ClashConfig& config)
{
    return {config.mixedPort, config.port, config.socksPort, config.redirPort, config.tproxyPort};
}

// Taken from a default-constructed configuration, so the defaults are those of ClashConfig itself.
PortValues PortValues::defaults() { return of(ClashConfig{}); }

ClashConfig PortValues::applyTo(ClashConfig config) const
{
    config.mixedPort = mixedPort;
    config.port = port;
    config.socksPort = socksPort;
    config.redirPort = redirPort;
    config.tproxyPort = tproxyPort;
    return config;
}

PortDialogController::PortDialogController(const PortValues& values, const l10n::AppLocalizations& l, QObject* parent)
    : QObject(parent), _l(l)
{
    // The order must match the Field enum, since the loop uses the same index for the value and
    // the field.
    const std::array<qint64, kFieldCount> initial{values.mixedPort, values.port, values.socksPort, values.redirPort,
                                                  values.tproxyPort};
    for (int i = 0; i < kFieldCount; ++i) {
        const auto which = static_cast<Field>(i);
        // The validator walks all of _fields, so it must not run until this loop has filled every
        // entry.
        _fields[i] = new widgets::FormField(
            QString::number(initial[i]), [this, which](const QString& text) { return check(which, text); }, this);
    }
}

namespace {

const CoreSetting<qint64>& settingOf(PortDialogController::Field which)
{
    switch (which) {
    case PortDialogController::mixed:
        return core_settings::mixedPort;
    case PortDialogController::http:
        return core_settings::port;
    case PortDialogController::socks:
        return core_settings::socksPort;
    case PortDialogController::redir:
        return core_settings::redirPort;
    case PortDialogController::tproxy:
        return core_settings::tproxyPort;
    }
    return core_settings::mixedPort;
}

} // namespace

QString PortDialogController::label(Field which) const { return _l.byKey(QString::fromUtf8(settingOf(which).label)); }

void PortDialogController::toggleExpanded()
{
    _expanded = !_expanded;
    emit expandedChanged(_expanded);
}

std::optional<QString> PortDialogController::check(Field which, const QString& text) const
{
    const QString name = label(which);
    if (text.trimmed().isEmpty()) {
        return _l.emptyTip(name);
    }
    // 0 turns a further listener off; the mixed port is the one the system proxy points to and is never off.
    if (const std::optional<QString> error = numberSettingError(settingOf(which), text, _l)) {
        return error;
    }
    const std::optional<qint64> value = parseInteger(text);
    // Zero skips the conflict check, so several listeners may be 0 at once.
    if (*value == 0) {
        return std::nullopt;
    }
    for (int i = 0; i < kFieldCount; ++i) {
        if (i == which) {
            continue;
        }
        // Compares numbers, not texts; a field that doesn't parse gives nullopt and never matches.
        if (parseInteger(_fields[i]->text()) == value) {
            return _l.portConflictTip();
        }
    }
    return std::nullopt;
}

bool PortDialogController::canSubmit() const
{
    for (int i = 0; i < kFieldCount; ++i) {
        if (i != mixed && !_expanded) {
            continue;
        }
        // If http and socks both hold 8080, socks may keep its conflict error after http becomes
        // 8081; the second check finds no conflict, so it no longer blocks.
        if (_fields[i]->error() && check(static_cast<Field>(i), _fields[i]->text())) {
            return false;
        }
    }
    return true;
}

std::optional<PortValues> PortDialogController::submit()
{
    bool valid = true;
    bool hiddenInvalid = false;
    for (int i = 0; i < kFieldCount; ++i) {
        // Doesn't stop at the first failure, so every field is validated.
        if (!_fields[i]->validate()) {
            valid = false;
            hiddenInvalid = hiddenInvalid || i != mixed;
        }
    }
    if (!valid) {
        if (hiddenInvalid && !_expanded) {
            toggleExpanded();
        }
        return std::nullopt;
    }
    auto value = [this](Field which) { return parseInteger(_fields[which]->text()).value_or(0); };
    return PortValues{value(mixed), value(http), value(socks), value(redir), value(tproxy)};
}

} // namespace korvel::settings
