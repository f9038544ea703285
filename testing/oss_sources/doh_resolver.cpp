/*
 * Answers DNS queries on one HttpServer path from a table of replies keyed by decoded name, which
 * setTxt and setReply fill or overwrite at any time and the path's handler reads on each request.
 */
#include "oss_sources/doh_resolver.h"

namespace korvel::standin {

DohResolver::DohResolver(const QString& path, Clock& clock, QObject* parent) : HttpServer(clock, 0, parent), _path(path)
{
    handle(path, [this](const HttpRequest& request) {
        const QString name = request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        if (const auto it = _replies.find(name); it != _replies.end()) {
            // Returned as a copy that stays in the table, so a name can be asked repeatedly,
            // unlike a reply queued with enqueue().
            return it->second;
        }
        return HttpReply::json(Json{{"Status", 3}}).header("Content-Type", "application/dns-json");
    });
}

void DohResolver::setTxt(const QString& name, const QList<QStringList>& records, qint64 delayMs)
{
    HttpReply reply = HttpReply::json(txtAnswer(name, records)).header("Content-Type", "application/dns-json");
    reply.delayMs = delayMs;
    setReply(name, std::move(reply));
}

void DohResolver::setReply(const QString& name, HttpReply reply) { _replies[name] = std::move(reply); }

QStringList DohResolver::queriedNames() const
{
    QStringList names;
    for (const HttpRequest& request : requestsTo(_path)) {
        names << request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    }
    return names;
}

QStringList DohResolver::characterStrings(const QByteArray& payload)
{
    QStringList strings;
    // 600 bytes give parts of 255, 255 and 90; an empty payload gives none. Cuts fall on bytes, so
    // a UTF-8 sequence must not straddle one.
    for (qsizetype at = 0; at < payload.size(); at += 255) {
        strings << QString::fromUtf8(payload.mid(at, 255));
    }
    return strings;
}

Json DohResolver::txtAnswer(const QString& name, const QList<QStringList>& records)
{
    Json answer = Json::array();
    for (const QStringList& strings : records) {
        QStringList quoted;
        for (const QString& s : strings) {
            quoted << u'"' + s + u'"';
        }
        // The name gains the root's trailing dot, and each record becomes one entry, however many
        // strings it holds.
        answer.push_back(Json{
            {"name", name.toStdString() + "."}, {"type", 16}, {"TTL", 600}, {"data", quoted.join(u' ').toStdString()}});
    }
    return Json{{"Status", 0}, {"TC", false}, {"Answer", answer}};
}

} // namespace korvel::standin
