#pragma once

// The message registry: the catalogues compiled into the program, the locale names that find them, and the lookup
// that every AppLocalizations getter makes. Everything runs on the GUI thread and completes without waiting.

#include "l10n/message_lookup.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvel::l10n {

// The catalogue names, in matching order: "en", "ja", "ko", "ru", "vi", "zh_CN", "zh_TW".
const QStringList& catalogueNames();

// The catalogue file of a name inside the program's resources.
QString catalogueResource(const QString& name);

// The catalogue whose name is exactly name, made at its first use from its resource; none for another name or
// when the program holds no such catalogue. Throws FormatError when the catalogue file is malformed.
const MessageLookup* findExact(const QString& name);
// Whether findExact gives a catalogue; a failure counts as none.
bool messagesExistFor(const QString& name);
// The catalogue that serves name after verification (shorter and deprecated forms), or none.
const MessageLookup* findGeneratedMessagesFor(const QString& name);

// Makes the catalogue that serves name available to lookups; false (and nothing changes) when no catalogue name
// serves it.
bool initializeMessages(const QString& name);

// The installed Localization's current locale name; AppLocalizations::load sets it. Reading it while none is set
// takes "en_US" and keeps it.
QString currentLocaleName();
void setCurrentLocaleName(const QString& name);

// The text of key (of messageText when key is empty) in the current locale's catalogue (of the installed
// Localization), else messageText.
QString lookupMessage(const QString& messageText, const QString& key = {}, const QStringList& args = {});

// The registered catalogues and the one the current locale name last resolved to.
class MessageRegistry {
public:
    using Finder = std::function<const MessageLookup*(const QString&)>;

    // Enters the catalogue that finder gives for the canonical form of name under name and that form.
    void addLocale(const QString& name, const Finder& finder);
    QString lookup(const QString& messageText, const QString& key, const QStringList& args, const QString& localeName);

private:
    QHash<QString, const MessageLookup*> _available;
    std::optional<QString> _lastLocale;
    const MessageLookup* _lastCatalogue = nullptr;
};

} // namespace korvel::l10n
