#pragma once

// What the running core reports: its proxies and groups, delays, traffic, live connections, log lines and
// providers, under the core's own keys; and the states of the logs and connections views.

#include "base/record.h"
#include "enum/enum.h"
#include "models/profile.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace korvel {

// The core's dates: ISO-8601 with "T" or a blank; a zone gives a UTC time, none a local time. Null fails.
QDateTime readCoreDateTime(const Json& json);

// The answer of getProxies: every proxy and group by name, raw, and the names in the core's order.
struct ProxiesData {
    Map<QString, Json> proxies;
    QList<QString> all;
};
KORVEL_RECORD(ProxiesData, KORVEL_FIELD(proxies).required(), KORVEL_FIELD(all).required())

// One member of a group; a nested group carries its group type in type.
struct Proxy {
    QString name;
    QString type;
    std::optional<QString> now;
};
KORVEL_RECORD(Proxy, KORVEL_FIELD(name).required(), KORVEL_FIELD(type).required(), KORVEL_FIELD(now))

GroupType readGroupTypeJson(const Json& json);

// A proxy group as the running core reports it. The type is read leniently (GroupType.parse).
struct Group {
    GroupType type = GroupType::Selector;
    QList<Proxy> all;
    // The member the group uses now.
    std::optional<QString> now;
    std::optional<bool> hidden;
    std::optional<QString> testUrl;
    QString icon;
    QString name;

    // The member to show as chosen, given the user's stored choice ("" when none): the core's own choice wins
    // for url-test and fallback groups, the user's for the others.
    QString getCurrentSelectedName(const QString& proxyName) const;
};
KORVEL_RECORD(Group, KORVEL_FIELD(type).readWith(readGroupTypeJson), KORVEL_FIELD(all), KORVEL_FIELD(now),
              KORVEL_FIELD(hidden), KORVEL_FIELD(testUrl), KORVEL_FIELD(icon), KORVEL_FIELD(name).required())

// The first group with exactly this name.
std::optional<Group> getGroup(const QList<Group>& groups, const QString& name);

// One delay result in milliseconds: 0 while a test runs, -1 for a failed test, none when unknown.
struct Delay {
    QString name;
    QString url;
    std::optional<qint64> value;
};
KORVEL_RECORD(Delay, KORVEL_FIELD(name).required(), KORVEL_FIELD(url).required(), KORVEL_FIELD(value))

// The sort key of a group member when a group is sorted by delay.
struct DelayState {
    // The delay of the proxy the member leads to; 0 when none is known.
    qint64 delay = 0;
    // The member is itself a group.
    bool group = false;

    // Measured delays first (smaller first), then unknown, then failed; at equal delay a group first.
    int compareTo(const DelayState& other) const;
};
KORVEL_RECORD(DelayState, KORVEL_FIELD(delay), KORVEL_FIELD(group))

// Upload and download bytes, per second or as running totals; numbers are kept as read (1 equals 1.0).
struct Traffic {
    double up = 0;
    double down = 0;

    // "1.5KB ↑ 300B ↓"
    QString desc() const;
};
KORVEL_RECORD(Traffic, KORVEL_FIELD(up), KORVEL_FIELD(down))

// The addresses and origin of a connection; absent texts read as "".
struct Metadata {
    qint64 uid = 0;
    QString network;
    QString sourceIP;
    QString sourcePort;
    QString destinationIP;
    QString destinationPort;
    QString host;
    std::optional<DnsMode> dnsMode;
    QString process;
    QString processPath;
    QString remoteDestination;
    QList<QString> sourceGeoIP;
    QList<QString> destinationGeoIP;
    QString destinationIPASN;
    QString sourceIPASN;
    QString specialRules;
    QString specialProxy;
};
KORVEL_RECORD(Metadata, KORVEL_FIELD(uid), KORVEL_FIELD(network), KORVEL_FIELD(sourceIP), KORVEL_FIELD(sourcePort),
              KORVEL_FIELD(destinationIP), KORVEL_FIELD(destinationPort), KORVEL_FIELD(host), KORVEL_FIELD(dnsMode),
              KORVEL_FIELD(process), KORVEL_FIELD(processPath), KORVEL_FIELD(remoteDestination),
              KORVEL_FIELD(sourceGeoIP), KORVEL_FIELD(destinationGeoIP), KORVEL_FIELD(destinationIPASN),
              KORVEL_FIELD(sourceIPASN), KORVEL_FIELD(specialRules), KORVEL_FIELD(specialProxy))

// One live connection of the core.
struct TrackerInfo {
    QString id;
    qint64 upload = 0;
    qint64 download = 0;
    QDateTime start;
    Metadata metadata;
    // The proxies and groups the connection passes.
    QList<QString> chains;
    QString rule;
    QString rulePayload;
    std::optional<qint64> downloadSpeed;
    std::optional<qint64> uploadSpeed;

    // The process, with "(uid)" when the uid is not 0, trimmed.
    QString progressText() const;
};
KORVEL_RECORD(TrackerInfo, KORVEL_FIELD(id).required(), KORVEL_FIELD(upload), KORVEL_FIELD(download),
              KORVEL_FIELD(start).readWith(readCoreDateTime), KORVEL_FIELD(metadata).required(),
              KORVEL_FIELD(chains).required(), KORVEL_FIELD(rule).required(), KORVEL_FIELD(rulePayload).required(),
              KORVEL_FIELD(downloadSpeed), KORVEL_FIELD(uploadSpeed))

// Reads the connections of a getConnections answer. An entry that cannot be read (a value of a newer core, say)
// is skipped and logged once while it stays in the answers; the other entries are kept.
class ConnectionsReader {
public:
    explicit ConnectionsReader(std::function<void(const QString&)> log);

    // No answer, or no "connections" array, gives an empty list; elements that are not objects are skipped.
    QList<TrackerInfo> read(const Json& answer);

private:
    std::function<void(const QString&)> _log;
    // The unreadable entries of the last answer, by id.
    QSet<QString> _unreadable;
};

// The time stamp of a log line: local "yyyy-MM-dd HH:mm:ss" of now.
QString logTimeStamp();

// One log line, from the core or from the client itself. Read lines carry the time stamp of their reading; the
// string form is the line of the log export.
struct Log {
    LogLevel logLevel = LogLevel::info;
    QString payload;
    QString dateTime = logTimeStamp();

    // A line of the client itself: level info, stamped now.
    static Log app(const QString& payload);
};
KORVEL_RECORD(Log, KORVEL_FIELD(logLevel).key("LogLevel"), KORVEL_FIELD(payload).key("Payload"),
              KORVEL_FIELD(dateTime).readWith(+[](const Json&) { return logTimeStamp(); }))

struct LogsState {
    QList<Log> logs;
    // Level names chosen as filters.
    QList<QString> keywords;
    QString query;
    bool autoScrollToEnd = true;

    // The lines of every keyword's level whose payload or level name contains the query (not trimmed).
    QList<Log> list() const;
};
KORVEL_RECORD(LogsState, KORVEL_FIELD(logs), KORVEL_FIELD(keywords), KORVEL_FIELD(query), KORVEL_FIELD(autoScrollToEnd))

struct TrackerInfosState {
    QList<TrackerInfo> trackerInfos;
    // Chain or process names chosen as filters.
    QList<QString> keywords;
    QString query;
    bool autoScrollToEnd = true;

    // The connections that pass every keyword and match the query in network, host, destination address,
    // process or chain.
    QList<TrackerInfo> list() const;
};
KORVEL_RECORD(TrackerInfosState, KORVEL_FIELD(trackerInfos), KORVEL_FIELD(keywords), KORVEL_FIELD(query),
              KORVEL_FIELD(autoScrollToEnd))

// The usage figures inside a provider ("Upload", "Download", "Total", "Expire"); none for null.
std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json& json);

// A proxy or rule provider of the running core.
struct ExternalProvider {
    QString name;
    QString type;
    std::optional<QString> path;
    qint64 count = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    QString vehicleType;
    QDateTime updateAt;
};
KORVEL_RECORD(ExternalProvider, KORVEL_FIELD(name).required(), KORVEL_FIELD(type).required(), KORVEL_FIELD(path),
              KORVEL_FIELD(count).required(),
              KORVEL_FIELD(subscriptionInfo).key("subscription-info").readWith(subscriptionInfoFormCore),
              KORVEL_FIELD(vehicleType).key("vehicle-type").required(),
              KORVEL_FIELD(updateAt).key("update-at").readWith(readCoreDateTime))

} // namespace korvel
