/*
 * Loads a JSON message catalogue into a table by key and answers lookups from it. A streaming
 * reader hands each finished message to a callback in fromJson, which splits argument texts into
 * literal pieces and parameter indexes; a wrong structure ends the load with FormatError. A lookup
 * then only joins the stored parts with the arguments of the call. Because the splitting is done
 * at load, an unknown placeholder stops the load instead of showing up in a text.
 */
#include "l10n/message_lookup.h"

#include "base/assert.h"
#include "base/errors.h"
#include "base/json.h"

#include <QRegularExpression>

#include <functional>
#include <optional>
#include <string>

namespace korvel::l10n {

namespace {

using CatalogueJson = nlohmann::json;

// The catalogue read as its events go by, without a document in between: building one and walking it was most of
// the catalogue's load at start. What is kept: "locale" and each message of "messages", a text or an object whose
// "text" and "one" are texts; anything else in the file is passed over.
class CatalogueReader : public nlohmann::json_sax<CatalogueJson> {
public:
    // One message as read. A plain text sets isText and text; an object fills argumentText and,
    // when it has that field, one.
    struct Entry {
        QString key;
        bool isText = false;
        QString text;
        std::optional<QString> argumentText;
        std::optional<QString> one;
    };

    // Must be set before parsing. It receives each message as soon as it is complete, so it may
    // already have run when a later fault ends the parse.
    std::function<void(Entry&&)> take;
    std::optional<QString> locale;
    // The last "locale" in the root decides: a text clears this flag and any other value sets it.
    bool localeWrong = false;
    bool sawMessages = false;
    // Set before a handler returns false, which stops the parser; fromJson reads it afterwards.
    std::optional<QString> fault;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    bool string(string_t& value) override
    {
        if (_depth == 1 && _rootKey == "locale") {
            locale = QString::fromStdString(value);
            localeWrong = false;
        } else if (_depth == 2 && _inMessages) {
            Entry entry;
            entry.key = QString::fromStdString(_messageKey);
            entry.isText = true;
            entry.text = QString::fromStdString(value);
            take(std::move(entry));
        } else if (_depth == 3 && _inMessages) {
            if (_fieldKey == "text") {
                _entry.argumentText = QString::fromStdString(value);
                _argumentTextWrong = false;
            } else if (_fieldKey == "one") {
                _entry.one = QString::fromStdString(value);
                _oneWrong = false;
            }
        }
        return true;
    }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }

    bool key(string_t& value) override
    {
        // Each level remembers its own key, so the message key is still known while the fields
        // below it are read.
        if (_depth == 1) {
            _rootKey = value;
        } else if (_depth == 2 && _inMessages) {
            _messageKey = value;
        } else if (_depth == 3 && _inMessages) {
            _fieldKey = value;
        }
        return true;
    }

    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        // The parser's own error is recorded like the reader's faults, so fromJson reports both as
        // FormatError.
        fault = QString::fromUtf8(e.what());
        return false;
    }

private:
    // A value that is no text where one was due.
    bool scalar()
    {
        if (_depth == 0) {
            return fail(QStringLiteral("catalogue: no \"messages\" object"));
        }
        if (_depth == 1 && _rootKey == "locale") {
            localeWrong = true;
        } else if (_depth == 1 && _rootKey == "messages") {
            return fail(QStringLiteral("catalogue: no \"messages\" object"));
        } else if (_depth == 2 && _inMessages) {
            return notAMessage();
        } else if (_depth == 3 && _inMessages) {
            wrongField();
        }
        return true;
    }

    bool open(bool object)
    {
        if (_depth == 0 && !object) {
            return fail(QStringLiteral("catalogue: no \"messages\" object"));
        }
        // A container under "locale" is marked wrong but still entered, so that its depth is
        // counted and its contents are passed over.
        if (_depth == 1 && _rootKey == "locale") {
            localeWrong = true;
        } else if (_depth == 1 && _rootKey == "messages") {
            if (!object) {
                return fail(QStringLiteral("catalogue: no \"messages\" object"));
            }
            // Tells the messages object from other containers of the root, whose contents lie at
            // the same depth.
            _inMessages = true;
            sawMessages = true;
        } else if (_depth == 2 && _inMessages) {
            if (!object) {
                return notAMessage();
            }
            // Starting afresh keeps a field of the previous message out of one that lacks it.
            _entry = Entry();
            _entry.key = QString::fromStdString(_messageKey);
            _argumentTextWrong = false;
            _oneWrong = false;
        } else if (_depth == 3 && _inMessages) {
            // A container in place of a field's text is noted here and then walked at depth 4 or
            // more, where nothing is kept.
            wrongField();
        }
        ++_depth;
        return true;
    }

    bool close()
    {
        // After the decrement, 1 means that a child of the root has closed and 2, inside the
        // messages, that one argument message is complete.
        --_depth;
        if (_depth == 1 && _inMessages) {
            _inMessages = false;
        } else if (_depth == 2 && _inMessages) {
            // The fields are judged at the end because they may come in either order and a
            // repeated field replaces the earlier one. "text" is required; "one" may be absent but
            // must be a text when present.
            if (_argumentTextWrong || !_entry.argumentText) {
                return fail(QStringLiteral("catalogue: %1 is not a text").arg(_entry.key));
            }
            if (_oneWrong) {
                return fail(QStringLiteral("catalogue: %1 is not a text").arg(_entry.key));
            }
            take(std::move(_entry));
        }
        return true;
    }

    // Other field names are passed over, so an extra field does not fail the load.
    void wrongField()
    {
        if (_fieldKey == "text") {
            _argumentTextWrong = true;
        } else if (_fieldKey == "one") {
            _oneWrong = true;
        }
    }

    bool notAMessage()
    {
        return fail(QStringLiteral("catalogue: %1 is neither a text nor an argument message")
                        .arg(QString::fromStdString(_messageKey)));
    }

    // Returns false in every case, so a handler can record the reason and stop the parser in one
    // statement.
    bool fail(const QString& why)
    {
        fault = why;
        return false;
    }

    // The number of open containers: 1 inside the root object, 2 inside "messages", 3 inside one
    // argument message.
    int _depth = 0;
    bool _inMessages = false;
    std::string _rootKey;
    std::string _messageKey;
    std::string _fieldKey;
    Entry _entry;
    bool _argumentTextWrong = false;
    bool _oneWrong = false;
};

} // namespace

// Cuts a text into literal pieces and indexes into params, in text order. With "count" as the
// first parameter, "{count} files" becomes index 0 and " files". Braces around something that is
// no identifier, such as "{1}", stay literal.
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
        // Skipped when a placeholder starts the text or directly follows another, so no empty
        // literal is stored.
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
    known.reserve(keys.size());
    for (const MessageKey& key : keys) {
        known.insert(key.name, &key);
    }
    MessageLookup lookup;
    lookup._messages.reserve(keys.size());
    CatalogueReader reader;
    std::optional<QString> fault;
    // Runs during the parse. A plain text is stored even when its key is not listed, but an
    // argument message needs listed parameters, because its placeholders are resolved against
    // them.
    reader.take = [&](CatalogueReader::Entry&& entry) {
        const MessageKey* listed = known.value(entry.key);
        const QString key = listed ? listed->name : entry.key;
        Message message;
        if (entry.isText) {
            message.text = std::move(entry.text);
        } else {
            const QStringList params = listed ? listed->parameters : QStringList();
            if (params.isEmpty()) {
                throw FormatError(QStringLiteral("catalogue: %1 is neither a text nor an argument message").arg(key));
            }
            message.hasArguments = true;
            message.parts = templateParts(*entry.argumentText, key, params);
            if (entry.one) {
                message.one = templateParts(*entry.one, key, params);
            }
        }
        lookup._messages.insert(key, std::move(message));
    };
    // The returned flag can be dropped because each handler that stops the parse sets fault first.
    CatalogueJson::sax_parse(json.constBegin(), json.constEnd(), &reader);
    if (reader.fault) {
        throw FormatError(*reader.fault);
    }
    if (!reader.sawMessages) {
        throw FormatError(QStringLiteral("catalogue: no \"messages\" object"));
    }
    // Checked after the parse, since "locale" may stand after "messages" in the file.
    if (!reader.locale || reader.localeWrong) {
        throw FormatError(QStringLiteral("catalogue: \"locale\" is not a text"));
    }
    lookup._localeName = *reader.locale;
    return lookup;
}

std::optional<QString> MessageLookup::message(const QString& key, const QStringList& args) const
{
    const auto it = _messages.constFind(key);
    // A missing key alone gives none; an entry whose text is empty is still a found message.
    if (it == _messages.cend()) {
        return std::nullopt;
    }
    if (!it->hasArguments) {
        return it->text;
    }
    QString result;
    // The singular is chosen by the first argument's text: "1" takes one, while "0" and "2" take
    // the general parts. A call without arguments, or a message without a singular, also takes the
    // general parts.
    const QList<Part>& parts = !it->one.isEmpty() && args.value(0) == QLatin1String("1") ? it->one : it->parts;
    for (const Part& part : parts) {
        if (const auto* literal = std::get_if<QString>(&part)) {
            result += *literal;
            continue;
        }
        const int index = std::get<int>(part);
        // When an argument is missing, its placeholder is skipped and the rest of the text is
        // still joined.
        KORVEL_ASSERT(index < args.size(), continue);
        result += args[index];
    }
    return result;
}

QString MessageLookup::lookup(const QString& messageText, const QString& key, const QStringList& args) const
{
    // An empty key makes the text its own key. When the catalogue lacks the key, messageText comes
    // back as it stands, with no arguments filled in.
    return message(key.isEmpty() ? messageText : key, args).value_or(messageText);
}

} // namespace korvel::l10n
