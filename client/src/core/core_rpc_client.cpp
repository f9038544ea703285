/*
 * Sends method calls to the core as JSON and brings the answers back to the callers that wait for
 * them. Each call puts a completer into the pending map under its id, then waits for the
 * connection, the write and the reply, and the same completer can end any of these waits. Incoming
 * data and transport events settle the completers from the other side, so a lost transport ends a
 * call wherever it stands. Parsed replies also move the shared time from which the idle limit of
 * the waiting calls is counted.
 */
#include "core/core_rpc_client.h"

#include "base/errors.h"
#include "core/core_errors.h"
#include "util/common_print.h"

#include <variant>

namespace korvel::core {

namespace {

// A reply without an id settles no call but still counts as a sign of life. When error is set,
// result is not looked at.
struct Reply {
    std::optional<QString> id;
    Json result;
    std::optional<CoreMethodException> error;
};

struct Callback {
    CoreMethod method;
    Json arguments;
};

const char* kindName(CoreResultKind kind)
{
    switch (kind) {
    case CoreResultKind::text:
        return "string";
    case CoreResultKind::boolean:
        return "boolean";
    case CoreResultKind::object:
        return "object";
    case CoreResultKind::list:
        return "array";
    case CoreResultKind::any:
        break;
    }
    return "any";
}

bool hasKind(const Json& value, CoreResultKind kind)
{
    switch (kind) {
    case CoreResultKind::text:
        return value.is_string();
    case CoreResultKind::boolean:
        return value.is_boolean();
    case CoreResultKind::object:
        return value.is_object();
    case CoreResultKind::list:
        return value.is_array();
    case CoreResultKind::any:
        break;
    }
    return true;
}

// The pointer leads into object, so it may be used only while that object lives unchanged.
const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString requiredText(const Json& object, const char* key, const char* what)
{
    const Json* value = member(object, key);
    if (!value || !value->is_string()) {
        throw FormatError(QStringLiteral("%1 \"%2\" is not text").arg(what, key));
    }
    return qstr(*value);
}

// A callback when the object has "method", a reply otherwise; throws on anything the protocol does not allow.
std::variant<Reply, Callback> readMessage(const QByteArray& bytes)
{
    Json value = parseJson(bytes);
    if (!value.is_object()) {
        throw FormatError("Core transport data is not an object");
    }
    // The presence of "method" alone decides: an object that also has an "id" is still read as a
    // callback.
    if (const Json* name = member(value, "method")) {
        const auto method = name->is_string() ? enumFromName<CoreMethod>(qstr(*name)) : std::nullopt;
        if (!method) {
            throw FormatError("Unknown core method: " + jsonValueText(*name));
        }
        // Missing arguments become null, from which coreEventsFromData makes an empty list.
        Json* arguments = value.contains("arguments") ? &value["arguments"] : nullptr;
        return Callback{*method, arguments ? std::move(*arguments) : Json()};
    }
    Reply reply;
    // A null id counts as no id. An id of another type, such as the number 7, rejects the whole
    // message, and the call goes on waiting.
    if (const Json* id = member(value, "id"); id && !id->is_null()) {
        if (!id->is_string()) {
            throw FormatError("Core reply \"id\" is not text");
        }
        reply.id = qstr(*id);
    }
    // An "error" of null leaves the reply a success.
    if (const Json* error = member(value, "error"); error && error->is_object()) {
        const Json* details = member(*error, "details");
        reply.error.emplace(requiredText(*error, "code", "Core error"), requiredText(*error, "message", "Core error"),
                            details ? *details : Json());
    }
    // Without "result" the value stays null, and the waiting call gets null.
    if (value.contains("result")) {
        reply.result = std::move(value["result"]);
    }
    return reply;
}

// With the replace handler, invalid UTF-8 in a string comes out as the replacement character; the
// default handler would throw.
std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace

// The id and the method name also go through the JSON dump, which quotes and escapes them. Id "7"
// with null arguments ends up as an object with "id":"7", the method name and "arguments":null.
QByteArray coreRequestBytes(const QString& id, CoreMethod method, const Json& arguments)
{
    std::string text = R"({"id":)";
    text += dumped(Json(id.toStdString()));
    text += R"(,"method":)";
    text += dumped(Json(enumName(method).toStdString()));
    text += R"(,"arguments":)";
    text += dumped(arguments);
    text += '}';
    return QByteArray::fromStdString(text);
}

QList<CoreEvent> coreEventsFromData(const Json& arguments)
{
    QList<CoreEvent> events;
    const auto read = [&events](const Json& entry) {
        if (!entry.is_object()) {
            return;
        }
        // Caught per entry, so a list of three with a bad second entry still yields the first and
        // the third.
        try {
            events.append(readRecord<CoreEvent>(entry));
        } catch (const std::exception& e) {
            CommonPrint::log("Unable to parse Core event: " + QString::fromUtf8(e.what()), LogLevel::error);
        }
    };
    if (arguments.is_array()) {
        for (const Json& entry : arguments) {
            read(entry);
        }
    } else {
        read(arguments);
    }
    return events;
}

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding& binding, EventSink events, Clock& clock, QObject* parent)
    : QObject(parent),
      _binding(binding),
      _events(std::move(events)),
      _clock(clock),
      _wakeups(clock),
      _lastReplyMs(clock.nowMs())
{
    _subscriptions.add(connect(&binding, &DesktopCoreTransportBinding::data, this, &CoreRpcClient::handleData));
    _subscriptions.add(
        connect(&binding, &DesktopCoreTransportBinding::transportEvent, this, &CoreRpcClient::handleEvent));
}

CoreRpcClient::~CoreRpcClient() { close(); }

QCoro::Task<Json> CoreRpcClient::invoke(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs,
                                        CoreResultKind expected)
{
    if (_closed) {
        throw CoreMethodException(kTransportDisconnected, QStringLiteral("Core RPC client is closed"));
    }
    const QString id = QString::number(++_callCount);
    Completer<Json> reply;
    // Registered before the first wait, so that a transport failure during the connection or the
    // write already finds this call.
    _pending.insert(id, reply);
    const qint64 limit = timeoutMs.value_or(kDefaultCallTimeoutMs);
    const qint64 started = _clock.nowMs();
    Json result;
    bool timedOut = false;
    std::exception_ptr failure;
    try {
        result = co_await exchange(method, id, arguments, limit, started, reply.future());
        // Null passes for every expected kind, so callers must be ready for it. The TypeError
        // thrown here is caught below and reaches the caller as kTransportError.
        if (!result.is_null() && !hasKind(result, expected)) {
            throw TypeError(QStringLiteral("Core answered %1 where %2 was expected")
                                .arg(jsonTypeName(result), QLatin1String(kindName(expected))));
        }
    } catch (const TimeoutError&) {
        timedOut = true;
    } catch (const CoreMethodException&) {
        failure = std::current_exception();
    } catch (...) {
        // Other failures, such as a failed write, are folded into the one exception type callers
        // handle, with the cause text as details.
        failure = std::make_exception_ptr(
            CoreMethodException(kTransportError, QStringLiteral("Unable to send %1 to Core").arg(enumName(method)),
                                jsonFrom(errorText(std::current_exception()))));
    }
    // The entry is still there when the call ended without its reply, for example on a time-out.
    // Once it is removed, a late reply finds no call and is dropped.
    if (const auto it = _pending.constFind(id); it != _pending.cend()) {
        const Completer<Json> entry = it.value();
        _pending.erase(it);
        entry.complete(Json());
    }
    if (timedOut) {
        CommonPrint::log(
            QStringLiteral("Core method %1 timed out after %2ms").arg(enumName(method)).arg(_clock.nowMs() - started),
            LogLevel::warning);
        co_return Json();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<Json> CoreRpcClient::exchange(CoreMethod method, const QString& id, const Json& arguments, qint64 limit,
                                          qint64 started, Future<Json> reply)
{
    // A failure of all pending calls while waiting for the connection or the write is this call's outcome. Steps
    // that end at once (connected already, an idle pipe) take no race: nothing can have settled the reply meanwhile.
    QCoro::Task<TransportConnected> connecting = _binding.waitUntilConnected(std::min(kConnectionWaitLimitMs, limit));
    if (connecting.isReady()) {
        co_await connecting;
    } else {
        const auto connection = startFuture(std::move(connecting));
        co_await firstSettled(nullptr, 0, connection, reply);
        if (reply.isReady()) {
            co_return reply.result();
        }
        // Rethrows the failure if the connection attempt ended with one.
        connection.result();
    }

    // The waits share one limit. With a limit of 5000 ms and 4200 ms spent on connecting, 800 ms
    // are left for the write; with nothing left, the request is not sent.
    const qint64 remaining = limit - (_clock.nowMs() - started);
    if (remaining <= 0) {
        throw TimeoutError("No time left to send the request");
    }
    QCoro::Task<> writing = _binding.send(coreRequestBytes(id, method, arguments));
    if (writing.isReady()) {
        co_await writing;
    } else {
        const auto written = startFuture(std::move(writing));
        co_await firstSettled(&_clock, remaining, written, reply);
        // Looked at before the write, because a reply or a failure of all calls settles this call
        // even if the write has not ended.
        if (reply.isReady()) {
            co_return reply.result();
        }
        if (!written.isReady()) {
            throw TimeoutError("The request was not written in time");
        }
        written.result();
    }

    // The limit counts from the core's last sign of life, capped by the hard limit.
    const qint64 hardLimit = std::min(3 * limit, limit + kHardLimitExtraMs);
    while (!reply.isReady()) {
        const qint64 now = _clock.nowMs();
        // The smaller age counts, so a silence from before this call does not shorten its limit.
        // With a limit of 5000, a start at 0, a reply to another call at 4000 and the time now
        // 6000, the idle age is 2000 and 3000 ms are left.
        const qint64 idleLeft = limit - std::min(now - _lastReplyMs, now - started);
        const qint64 hardLeft = hardLimit - (now - started);
        const qint64 left = std::min(idleLeft, hardLeft);
        if (left <= 0) {
            throw TimeoutError("No reply in time");
        }
        const auto wakeup = _wakeups.at(now + left);
        // Replies to other calls do not end this wait. After the wake-up the loop calculates again
        // and may find that such a reply has left more time.
        co_await firstSettled(nullptr, 0, reply, wakeup->fired());
    }
    co_return reply.result();
}

void CoreRpcClient::handleData(const QByteArray& bytes)
{
    std::variant<Reply, Callback> message;
    try {
        message = readMessage(bytes);
    } catch (const std::exception& e) {
        // Data that cannot be read settles no call; those waiting keep running towards their
        // limits.
        CommonPrint::log("Failed to parse transport data: " + QString::fromUtf8(e.what()), LogLevel::error);
        return;
    }
    if (auto* reply = std::get_if<Reply>(&message)) {
        // Set before the id is looked up, so replies to calls that have already timed out extend
        // the others too.
        _lastReplyMs = _clock.nowMs();
        if (!reply->id) {
            return;
        }
        const auto it = _pending.constFind(*reply->id);
        if (it == _pending.cend() || it->isCompleted()) {
            return;
        }
        // Copied and erased before it is completed, so that the iterator is no longer needed if
        // completing leads to changes in _pending.
        const Completer<Json> call = it.value();
        _pending.erase(it);
        if (reply->error) {
            call.completeError(std::make_exception_ptr(*reply->error));
        } else {
            call.complete(std::move(reply->result));
        }
        return;
    }
    auto& callback = std::get<Callback>(message);
    if (callback.method != CoreMethod::message) {
        CommonPrint::log("Unknown core callback method: " + enumName(callback.method), LogLevel::warning);
        return;
    }
    for (const CoreEvent& event : coreEventsFromData(callback.arguments)) {
        if (_events) {
            _events(event);
        }
    }
}

void CoreRpcClient::handleEvent(const DesktopTransportEvent& event)
{
    // Other events, such as a new connection, leave the waiting calls alone.
    if (std::holds_alternative<TransportDisconnected>(event)) {
        failAll(kTransportDisconnected, QStringLiteral("Core transport disconnected"));
    } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
        failAll(kTransportError, QStringLiteral("Core transport failed"), jsonFrom(errorText(failed->error)));
    }
}

void CoreRpcClient::failAll(const char* code, const QString& message, const Json& details)
{
    // The map is emptied first, so a call added while the old ones are being failed is neither
    // failed with them nor able to disturb the loop.
    const auto calls = std::exchange(_pending, {});
    for (const Completer<Json>& call : calls) {
        call.completeError(std::make_exception_ptr(CoreMethodException(code, message, details)));
    }
}

void CoreRpcClient::close()
{
    if (_closed) {
        return;
    }
    // Set before the calls fail, so that a caller who tries again at once is refused by invoke.
    _closed = true;
    failAll(kTransportDisconnected, QStringLiteral("Core RPC client is closed"));
    _subscriptions.reset();
}

} // namespace korvel::core
