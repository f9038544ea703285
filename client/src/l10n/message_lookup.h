#pragma once

// One language's catalogue: its locale name and a message for each key, read from the catalogue's JSON file.

#include "l10n/message_keys.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace korvel::l10n {

class MessageLookup {
public:
    // {"locale": "en", "messages": {"key": "text", "argKey": {"function": "m0", "text": "... {name} ..."}}}.
    // Placeholders are numbered by the parameters that keys gives the argument key. An argument message may add
    // "one": the text when its first argument is 1 ("{count} day ago"), for a language that says one apart. Throws
    // FormatError on a malformed file, an unknown placeholder or an argument message of a key that takes no
    // arguments.
    static MessageLookup fromJson(const QByteArray& json, const QList<MessageKey>& keys);

    const QString& localeName() const { return _localeName; }

    // The message of key with the arguments put in; none when the catalogue lacks the key.
    std::optional<QString> message(const QString& key, const QStringList& args) const;
    // The answer to a lookup: the message of key (of messageText when key is empty), else messageText.
    QString lookup(const QString& messageText, const QString& key, const QStringList& args) const;

private:
    // A template: literal text and argument positions in turn.
    using Part = std::variant<QString, int>;
    struct Message {
        QString text;      // a plain message
        QList<Part> parts; // an argument message
        QList<Part> one;   // its form for a first argument of 1; empty: the same
        bool hasArguments = false;
    };

    // A message's text as its parts; params name the placeholders in order.
    static QList<Part> templateParts(const QString& text, const QString& key, const QStringList& params);

    QString _localeName;
    QHash<QString, Message> _messages;
};

} // namespace korvel::l10n
