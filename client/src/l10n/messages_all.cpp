/*
 * Loads message catalogues from the program's resources on first use and answers text lookups for
 * a locale name. Control passes through here twice: initializeMessages settles a name against the
 * catalogue list and gives the registry findGeneratedMessagesFor to load with, and later
 * lookupMessage asks that registry with the current locale name. The parsed catalogues live in a
 * static map inside findExact, and the registry holds plain pointers into it. Until
 * initializeMessages has succeeded for the installed Localization, lookupMessage gives back the
 * text it was passed.
 */
#include "l10n/messages_all.h"

#include "base/errors.h"
#include "l10n/locale_name.h"
#include "l10n/localization.h"

#include <QDebug>
#include <QFile>

#include <map>
#include <memory>

namespace korvel::l10n {

const QStringList& catalogueNames()
{
    static const QStringList names{"en", "ja", "ko", "ru", "vi", "zh_CN", "zh_TW"};
    return names;
}

QString catalogueResource(const QString& name) { return QStringLiteral(":/l10n/intl/messages_%1.json").arg(name); }

const MessageLookup* findExact(const QString& name)
{
    if (!catalogueNames().contains(name)) {
        return nullptr;
    }
    // Made once and kept for the life of the process; a malformed file stays a failure.
    static std::map<QString, std::optional<MessageLookup>> catalogues;
    // Entries of a std::map stay where they are when others are added, so the pointers handed out
    // remain valid.
    auto it = catalogues.find(name);
    if (it == catalogues.end()) {
        QFile file(catalogueResource(name));
        // Nothing is stored on this path, so a missing resource is tried again at the next call.
        if (!file.open(QIODevice::ReadOnly)) {
            return nullptr; // this program holds no catalogue of the name
        }
        std::optional<MessageLookup> catalogue;
        try {
            catalogue = MessageLookup::fromJson(file.readAll(), messageKeys());
        } catch (const Error& e) {
            qWarning().noquote() << "[APP] catalogue" << name << "is unusable:" << e.message();
        }
        // A failed parse is stored as an empty optional: the file is read and the warning logged
        // once, and each call for that name then throws below.
        it = catalogues.emplace(name, std::move(catalogue)).first;
    }
    if (!it->second) {
        throw FormatError(QStringLiteral("the catalogue %1 is malformed").arg(name));
    }
    return &*it->second;
}

bool messagesExistFor(const QString& name)
{
    try {
        return findExact(name) != nullptr;
    } catch (const Error&) {
        return false;
    }
}

const MessageLookup* findGeneratedMessagesFor(const QString& name)
{
    // The predicate swallows a malformed catalogue, so it counts here as one that is not there.
    const auto verified = verifiedLocale(name, messagesExistFor);
    return verified ? findExact(*verified) : nullptr;
}

bool initializeMessages(const QString& name)
{
    // Only the list of names is consulted, so true means that a listed name serves this one, not
    // that its catalogue was loaded.
    const auto verified =
        verifiedLocale(name, [](const QString& candidate) { return catalogueNames().contains(candidate); });
    if (!verified) {
        return false;
    }
    auto& messages = Localization::installed().messages;
    if (!messages) {
        messages = std::make_unique<MessageRegistry>();
    }
    messages->addLocale(*verified, findGeneratedMessagesFor);
    return true;
}

QString currentLocaleName()
{
    auto& name = Localization::installed().currentLocaleName;
    if (!name) {
        name = QStringLiteral("en_US");
    }
    return *name;
}

void setCurrentLocaleName(const QString& name) { Localization::installed().currentLocaleName = name; }

QString lookupMessage(const QString& messageText, const QString& key, const QStringList& args)
{
    const auto& messages = Localization::installed().messages;
    if (!messages) {
        return messageText; // the placeholder: no catalogue has been initialised
    }
    return messages->lookup(messageText, key, args, currentLocaleName());
}

void MessageRegistry::addLocale(const QString& name, const Finder& finder)
{
    if (_available.contains(name)) {
        return;
    }
    const QString canonical = canonicalizedLocale(name);
    const MessageLookup* catalogue = finder(canonical);
    if (!catalogue) {
        return;
    }
    _available.insert(name, catalogue);
    _available.insert(canonical, catalogue);
    // An earlier lookup may have cached "no catalogue" for this name; clearing it makes the next
    // lookup resolve again.
    if (_lastLocale == name) {
        _lastLocale.reset();
        _lastCatalogue = nullptr;
    }
}

QString MessageRegistry::lookup(const QString& messageText, const QString& key, const QStringList& args,
                                const QString& localeName)
{
    // Resolving runs only when the locale name differs from the last one. An empty _lastLocale
    // differs from every name, so the first lookup resolves.
    if (_lastLocale != localeName) {
        const QString verified = verifiedLocale(localeName, [this](const QString& n) {
                                     return _available.contains(n);
                                 }).value_or(localeName);
        // The name as asked for is kept, not the verified one, because the next call is compared
        // by what it asks for. A null catalogue is cached too.
        _lastLocale = localeName;
        _lastCatalogue = _available.value(verified);
    }
    return _lastCatalogue ? _lastCatalogue->lookup(messageText, key, args) : messageText;
}

} // namespace korvel::l10n
