/*
 * Decides the role of this launch by two tests in a fixed order: serving the channel, then taking
 * the lock file. A launch that fails either because of another process sends its arguments as
 * JSON, and the serving side decodes them and emits secondInstance.
 */
#include "platform/single_instance_gate.h"

#include "l10n/app_localization_texts.h"
#include "util/common_print.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korvel::platform {

SingleInstanceGate::SingleInstanceGate(std::unique_ptr<InstanceChannel> channel, QString lockPath, QObject* parent)
    : QObject(parent), _channel(std::move(channel)), _lock(std::move(lockPath))
{
    connect(_channel.get(), &InstanceChannel::messageReceived, this, [this](const QByteArray& message) {
        if (const std::optional<QStringList> arguments = decodeArguments(message)) {
            emit secondInstance(*arguments);
        }
    });
}

InstanceRole SingleInstanceGate::ensure(const QStringList& arguments)
{
    if (!_channel->serve()) {
        // The result is ignored: the role stays second even when the message reached nobody.
        _channel->notify(encodeArguments(arguments));
        return InstanceRole::second;
    }
    switch (_lock.acquire()) {
    case LockOutcome::held:
        return InstanceRole::first;
    case LockOutcome::heldElsewhere:
        _channel->notify(encodeArguments(arguments));
        return InstanceRole::second;
    case LockOutcome::cannotOpen:
        break;
    }
    // Not a second instance: nobody else runs, so ending quietly would leave the user with nothing.
    CommonPrint::log(QStringLiteral("single instance lock cannot be opened: ") + _lock.path(), LogLevel::error);
    return InstanceRole::failed;
}

QString SingleInstanceGate::failureText() const { return l10n::AppLocalizationTexts().instanceLockFailed(); }

QByteArray SingleInstanceGate::encodeArguments(const QStringList& arguments)
{
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> SingleInstanceGate::decodeArguments(const QByteArray& message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    // An array cut at the channel's length limit has lost its closing bracket, so it fails to
    // parse and is dropped without a signal.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        // Other element types go through QVariant, so ["a",5] gives "a" and "5", while null
        // becomes an empty string that keeps its place.
        arguments.append(value.isString() ? value.toString() : value.toVariant().toString());
    }
    return arguments;
}

} // namespace korvel::platform
