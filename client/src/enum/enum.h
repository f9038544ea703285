#pragma once

// The closed value sets shared by records, storage, the core configuration and the screens. Positions are part
// of the contract where noted; positions nothing uses keep placeholder members so later members keep theirs.

#include "base/enumeration.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvel {

KORVEL_ENUM(SupportPlatform, Windows, MacOS, Linux, Android)

// Ordered: getGroupType looks names up by position.
KORVEL_ENUM_EXTERNAL(GroupType, ("select", "url-test", "fallback", "load-balance", "relay"), Selector, URLTest,
                     Fallback, LoadBalance, Relay)

KORVEL_ENUM(Mode, rule, global, direct)
KORVEL_ENUM(ViewMode, mobile, laptop, desktop)
KORVEL_ENUM(LogLevel, debug, info, warning, error, silent)
// Position i stands for 1024^i bytes.
KORVEL_ENUM(TrafficUnit, B, KB, MB, GB, TB)
KORVEL_ENUM(NavigationItemMode, mobile, desktop, more)
KORVEL_ENUM(ProxiesSortType, none, delay, name)
KORVEL_ENUM(TunStack, gvisor, system, mixed)
KORVEL_ENUM(AccessControlMode, acceptSelected, rejectSelected)
KORVEL_ENUM(AccessSortType, none, name, time)
KORVEL_ENUM(ProfileType, file, url)
KORVEL_ENUM(ResultType, success, error)
KORVEL_ENUM(CoreEventType, log, delay, request, loaded, crash, geoUpdate)
KORVEL_ENUM(FindProcessMode, always, off)
KORVEL_ENUM_EXTERNAL(ChipType, ("action", "delete"), action, delete_)
KORVEL_ENUM(CommonCardType, plain, filled)
KORVEL_ENUM(ProxiesType, tab, list)
KORVEL_ENUM(ProxiesLayout, loose, standard, tight)
KORVEL_ENUM(ProxyCardType, expand, shrink, min)
KORVEL_ENUM_EXTERNAL(DnsMode, ("normal", "fake-ip", "redir-host", "hosts"), normal, fakeIp, redirHost, hosts)
// The value is the core's external-controller address.
KORVEL_ENUM_EXTERNAL(ExternalControllerStatus, ("", "127.0.0.1:9090"), close, open)
KORVEL_ENUM(ProxiesIconStyle, none, standard, icon)
KORVEL_ENUM(RouteMode, bypassPrivate, config)
// Ordered: callers compare positions.
KORVEL_ENUM(AuthorizeCode, none, success, error)
KORVEL_ENUM(TunAuthorizationState, none, authorized, unauthorized)
// Keys of debounced, throttled and serialised tasks.
KORVEL_ENUM(FunctionTag, updateConfig, unused1, updateStatus, updateGroups, applyProfile, savePreferences, changeProxy,
            checkIp, handleWill, updateDelay, unused10, autoLaunch, renderPause, unused13, unused14, unused15, logs,
            unused17, unused18, loadedProvider, unused20, updateLocalIp, unused22, suspend)
KORVEL_ENUM(GeodataLoader, standard, memconservative)
// Ordered: the core's geo URL map is written by position.
KORVEL_ENUM_EXTERNAL(GeoResource, ("mmdb", "asn", "geoip", "geosite"), MMDB, ASN, GEOIP, GEOSITE)
KORVEL_ENUM(PageLabel, dashboard, proxies, unused2, unused3, logs, unused5, resources, connections, plans, profile,
            more)
// Ordered: the order of the choices offered. JSON carries the name; a core rule line carries ruleActionValue().
KORVEL_ENUM(RuleAction, DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, GEOSITE, IP_CIDR, IP_CIDR6, IP_SUFFIX,
            IP_ASN, GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT, IN_PORT, IN_TYPE,
            IN_USER, IN_NAME, PROCESS_PATH, PROCESS_PATH_REGEX, PROCESS_NAME, PROCESS_NAME_REGEX, UID, NETWORK, DSCP,
            RULE_SET, AND, OR, NOT, SUB_RULE, MATCH)
KORVEL_ENUM(OverwriteType, standard, script, custom)
KORVEL_ENUM(RuleTarget, DIRECT, REJECT, MATCH)
KORVEL_ENUM(Language, yaml, javaScript, json)
KORVEL_ENUM(ItemPosition, start, unused1, end, startAndEnd)
KORVEL_ENUM(QueryTag, proxies)
KORVEL_ENUM(LoadingTag, unused0, unused1, proxies)
KORVEL_ENUM(CoreStatus, connecting, connected, disconnected)
KORVEL_ENUM(RuleScene, added, disabled, custom)
// The tray icon's colour variant.
KORVEL_ENUM_EXTERNAL(TrayIconColor, ("default", "blue", "green", "red"), default_, blue, green, red)

// GroupType.parse: case-insensitive core spellings; anything else throws UnimplementedError.
GroupType parseGroupType(const QString& text);
// The core picks the current member itself (url-test, fallback).
bool isComputedSelected(GroupType type);
// "Selector", "URLTest", ...: the member names in order.
QStringList groupTypeValueList();
// Exact member name lookup; "select" is not found.
std::optional<GroupType> getGroupType(const QString& text);

// GeoResource.fromJson: "mmdb", "asn", "geo-ip"/"geoip", "geo-site"/"geosite", case-sensitive; anything else
// throws InvalidArgument("Invalid geo resource", "value", text).
GeoResource geoResourceFromJson(const QString& text);
// "geo_resource_" + the member name: the key of the per-resource updating flag.
QString geoResourceUpdatingKey(GeoResource resource);

// "DIRECT", "REJECT": the targets that exist without any proxy or group.
QStringList ruleTargetBaseTargets();
// The keyword in a core rule line: the name with dashes for underscores.
QString ruleActionValue(RuleAction action);
std::optional<RuleAction> ruleActionFromValue(QStringView value);
// The kinds that take the trailing "src" and "no-resolve" options.
bool ruleActionHasParams(RuleAction action);
// Every kind except MATCH, RULE_SET and SUB_RULE, in declaration order: the choices of the rule dialog.
QList<RuleAction> addedRuleActions();

// Always Windows for this system.
inline SupportPlatform currentPlatform() { return SupportPlatform::Windows; }

} // namespace korvel
