/*
 * Turns the core's JSON into typed records and works out what the group, log and connection views
 * show. ConnectionsReader catches a failure per connection, so one bad entry does not cost the
 * rest, and remembers the failures between answers to avoid repeated log lines. The list() methods
 * filter the stored state without changing it.
 */
#include "models/core_records.h"

#include "util/format.h"

namespace korvel {

QDateTime readCoreDateTime(const Json& json)
{
    const QDateTime t = readValue<QDateTime>(json);
    // A time without a zone stays local, since converting it would present a guess as UTC; any
    // other is normalised to UTC.
    return t.timeSpec() == Qt::LocalTime ? t : t.toUTC();
}

GroupType readGroupTypeJson(const Json& json) { return parseGroupType(readValue<QString>(json)); }

QString Group::getCurrentSelectedName(const QString& proxyName) const
{
    const QString current = now.value_or(QString());
    // Each side falls back to the other: a computed group without a current member shows the
    // stored choice, another group without a stored choice shows the current member.
    if (isComputedSelected(type)) {
        return current.isEmpty() ? proxyName : current;
    }
    return proxyName.isEmpty() ? current : proxyName;
}

std::optional<Group> getGroup(const QList<Group>& groups, const QString& name)
{
    for (const Group& g : groups) {
        if (g.name == name) {
            return g;
        }
    }
    return std::nullopt;
}

int DelayState::compareTo(const DelayState& other) const
{
    // Ranked before the numbers are compared, or -1 and 0 would sort ahead of real delays. The
    // order is 80, 200, 0, -1.
    const auto rank = [](qint64 delay) { return delay > 0 ? 0 : delay == 0 ? 1 : 2; };
    if (const int r = rank(delay) - rank(other.delay); r != 0) {
        return r;
    }
    if (delay != other.delay) {
        return delay < other.delay ? -1 : 1;
    }
    // When only this one is a group the result is 0 - 1 = -1, which puts it first.
    return int(other.group) - int(group);
}

QString Traffic::desc() const
{
    return num_ext::traffic(up).show() + QStringLiteral(" \u2191 ") + num_ext::traffic(down).show()
           + QStringLiteral(" \u2193");
}

QString TrackerInfo::progressText() const
{
    QString text = metadata.process;
    if (metadata.uid != 0) {
        text += QLatin1Char('(') + QString::number(metadata.uid) + QLatin1Char(')');
    }
    return text.trimmed();
}

ConnectionsReader::ConnectionsReader(std::function<void(const QString&)> log) : _log(std::move(log)) {}

QList<TrackerInfo> ConnectionsReader::read(const Json& answer)
{
    // Static, so the reference below can bind to it or to the answer's own array without a copy.
    static const Json none = Json::array();
    const auto found = answer.is_object() ? answer.find("connections") : answer.end();
    const Json& connections = found != answer.end() && found->is_array() ? *found : none;
    QList<TrackerInfo> out;
    out.reserve(static_cast<qsizetype>(connections.size()));
    QSet<QString> unreadable;
    for (const Json& entry : connections) {
        if (!entry.is_object()) {
            continue;
        }
        try {
            out.append(readRecord<TrackerInfo>(entry));
        } catch (const Error& e) {
            const auto id = entry.find("id");
            // An entry without a text id is known by its whole JSON, so it is logged again once
            // its content changes.
            const QString key = id != entry.end() && id->is_string() ? qstr(*id) : dumpJson(entry);
            if (!_unreadable.contains(key)) {
                _log(QStringLiteral("Skipped an unreadable connection %1: %2").arg(key, e.message()));
            }
            unreadable.insert(key);
        }
    }
    // Replaced, not merged: closed connections drop out, so the set cannot grow without end, and
    // an entry that returns after a gap is logged again.
    _unreadable = std::move(unreadable);
    return out;
}

QString logTimeStamp() { return date_ext::showFull(QDateTime::currentDateTime()); }

Log Log::app(const QString& payload) { return Log{LogLevel::info, payload, logTimeStamp()}; }

QList<Log> LogsState::list() const
{
    // Nothing to filter by: the lines themselves, shared.
    if (query.isEmpty() && keywords.isEmpty()) {
        return logs;
    }
    const QString q = query.toLower();
    QList<Log> out;
    for (const Log& log : logs) {
        const QString& level = enumName(log.logLevel);
        // True for an empty list, so no keywords keep every level, while two different ones keep
        // none.
        const bool levelKept =
            std::all_of(keywords.cbegin(), keywords.cend(), [&](const QString& k) { return k == level; });
        if (levelKept && (log.payload.toLower().contains(q) || level.contains(q))) {
            out.append(log);
        }
    }
    return out;
}

QList<TrackerInfo> TrackerInfosState::list() const
{
    const QString untrimmed = query.toLower();
    const QString q = untrimmed.trimmed();
    QList<TrackerInfo> out;
    for (const TrackerInfo& info : trackerInfos) {
        const bool keywordsKept = std::all_of(keywords.cbegin(), keywords.cend(), [&](const QString& k) {
            return info.chains.contains(k) || info.metadata.process == k;
        });
        if (!keywordsKept) {
            continue;
        }
        const Metadata& m = info.metadata;
        // An empty query is contained in every text, so then the keywords alone decide. Chain
        // names are joined without a separator, so a query can match across two neighbours.
        if (m.network.toLower().contains(q) || m.host.toLower().contains(q)
            || m.destinationIP.toLower().contains(untrimmed) || m.process.toLower().contains(q)
            || info.chains.join(QString()).toLower().contains(q)) {
            out.append(info);
        }
    }
    return out;
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json& json)
{
    if (json.is_null()) {
        return std::nullopt;
    }
    if (!json.is_object()) {
        detail::throwType("Map", json);
    }
    // A missing or null figure counts as 0: an object with only "Total" 100 gives 0, 0, 100, 0.
    const auto figure = [&](const char* key) {
        const auto it = json.find(key);
        return it == json.end() || it->is_null() ? qint64{0} : readValue<qint64>(*it);
    };
    return SubscriptionInfo{figure("Upload"), figure("Download"), figure("Total"), figure("Expire")};
}

KORVEL_RECORD_DEFINE(ProxiesData)
KORVEL_RECORD_DEFINE(Proxy)
KORVEL_RECORD_DEFINE(Group)
KORVEL_RECORD_DEFINE(Delay)
KORVEL_RECORD_DEFINE(DelayState)
KORVEL_RECORD_DEFINE(Traffic)
KORVEL_RECORD_DEFINE(Metadata)
KORVEL_RECORD_DEFINE(TrackerInfo)
KORVEL_RECORD_DEFINE(Log)
KORVEL_RECORD_DEFINE(LogsState)
KORVEL_RECORD_DEFINE(TrackerInfosState)
KORVEL_RECORD_DEFINE(ExternalProvider)

} // namespace korvel
