#include "l10n/message_lookup.h"

#include "base/assert.h"
#include "base/errors.h"
#include "base/json.h"

#include <QRegularExpression>

namespace korvel::l10n {

namespace {

// A catalogue's order does not matter, and the ordered JSON type searches its keys in turn as it inserts each one:
// over a catalogue's thousand messages that was most of the start's parse.
using CatalogueJson = nlohmann::json;

CatalogueJson parseCatalogue(const QByteArray& text)
{
    try {
        return CatalogueJson::parse(text.constBegin(), text.constEnd());
    } catch (const CatalogueJson::exception& e) {
        throw FormatError(e.what());
    }
}

QString jsonText(const CatalogueJson& value, const QString& what)
{
    if (!value.is_string()) {
        throw FormatError(QStringLiteral("catalogue: %1 is not a text").arg(what));
    }
    return qstr(value.get_ref<const std::string&>());
}

} // namespace

QList<MessageLookup::Part> MessageLookup::templateParts(const QString& text, const QString& key,
                                                        const QStringList& params)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    QList<Part> parts;
    qsizetype pos = 0;
    for (const auto& m : placeholder.globalMatch(text)) {
        const int index = int(params.indexOf(m.captured(1)));
        if (index < 0) {
            throw FormatError(QStringLiteral("catalogue: %1 has the unknown placeholder %2").arg(key, m.captured(0)));
        }
        if (m.capturedStart() > pos) {
            parts.append(text.mid(pos, m.capturedStart() - pos));
        }
        parts.append(index);
        pos = m.capturedEnd();
    }
    if (pos < text.size()) {
        parts.append(text.mid(pos));
    }
    return parts;
}

MessageLookup MessageLookup::fromJson(const QByteArray& json, const QList<MessageKey>& keys)
{
    // The catalogue keeps the key list's own texts of the keys rather than copies read from the file.
    QHash<QString, const MessageKey*> known;
    for (const MessageKey& key : keys) {
        known.insert(key.name, &key);
    }
    const CatalogueJson root = parseCatalogue(json);
    if (!root.is_object() || !root.contains("messages") || !root["messages"].is_object()) {
        throw FormatError(QStringLiteral("catalogue: no \"messages\" object"));
    }
    MessageLookup lookup;
    lookup._localeName = jsonText(root.value("locale", CatalogueJson()), QStringLiteral("\"locale\""));
    for (const auto& [k, value] : root["messages"].items()) {
        const MessageKey* listed = known.value(qstr(k));
        const QString key = listed ? listed->name : qstr(k);
        Message message;
        if (value.is_string()) {
            message.text = qstr(value.get_ref<const std::string&>());
        } else {
            const QStringList params = listed ? listed->parameters : QStringList();
            if (!value.is_object() || params.isEmpty()) {
                throw FormatError(QStringLiteral("catalogue: %1 is neither a text nor an argument message").arg(key));
            }
            message.hasArguments = true;
            message.parts = templateParts(jsonText(value.value("text", CatalogueJson()), key), key, params);
            if (value.contains("one")) {
                message.one = templateParts(jsonText(value["one"], key), key, params);
            }
        }
        lookup._messages.insert(key, std::move(message));
    }
    return lookup;
}

std::optional<QString> MessageLookup::message(const QString& key, const QStringList& args) const
{
    const auto it = _messages.constFind(key);
    if (it == _messages.cend()) {
        return std::nullopt;
    }
    if (!it->hasArguments) {
        return it->text;
    }
    QString result;
    const QList<Part>& parts = !it->one.isEmpty() && args.value(0) == QLatin1String("1") ? it->one : it->parts;
    for (const Part& part : parts) {
        if (const auto* literal = std::get_if<QString>(&part)) {
            result += *literal;
            continue;
        }
        const int index = std::get<int>(part);
        KORVEL_ASSERT(index < args.size(), continue);
        result += args[index];
    }
    return result;
}

QString MessageLookup::lookup(const QString& messageText, const QString& key, const QStringList& args) const
{
    return message(key.isEmpty() ? messageText : key, args).value_or(messageText);
}

} // namespace korvel::l10n
