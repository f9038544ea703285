#pragma once

// The rules of the port dialog: five port texts read once from the configuration, the mixed port shown alone until
// the form is expanded. Every field that will be written is checked, shown or not: the mixed port 1024..65535,
// the four others 0 (off) or 1024..65535, and no two listening ports equal as numbers. A hidden field in error
// expands the form so the user sees why Submit did nothing.

#include "l10n/app_localizations.h"
#include "models/core_settings.h"
#include "widgets/input_dialog.h"

#include <QList>
#include <QObject>

#include <array>
#include <optional>

namespace korvel::settings {

struct PortValues {
    qint64 mixedPort = kDefaultMixedPort;
    qint64 port = 0;
    qint64 socksPort = 0;
    qint64 redirPort = 0;
    qint64 tproxyPort = 0;

    bool operator==(const PortValues&) const = default;

    static PortValues of(const ClashConfig& config);
    // The ports of a new configuration: what Reset writes.
    static PortValues defaults();
    // config with these ports; every other field carried over.
    ClashConfig applyTo(ClashConfig config) const;
};

class PortDialogController : public QObject {
    Q_OBJECT

public:
    enum Field { mixed = 0, http, socks, redir, tproxy };
    static constexpr int kFieldCount = 5;

    PortDialogController(const PortValues& values, const l10n::AppLocalizations& l, QObject* parent = nullptr);

    widgets::FormField& field(Field which) { return *_fields[which]; }
    QString label(Field which) const;
    bool expanded() const { return _expanded; }
    void toggleExpanded();

    // The check of one field against the texts the other four hold now.
    std::optional<QString> check(Field which, const QString& text) const;
    // False while a shown field has an error that still holds (one a later edit elsewhere has mended does not
    // count). A hidden field's error leaves Submit on: pressing it opens the form on that field.
    bool canSubmit() const;
    // Checks all five fields; the ports when every one is valid (the form expands when a hidden one is not).
    std::optional<PortValues> submit();

signals:
    void expandedChanged(bool expanded);

private:
    const l10n::AppLocalizations& _l;
    std::array<widgets::FormField*, kFieldCount> _fields{}; // children
    bool _expanded = false;
};

} // namespace korvel::settings
