#pragma once

// The arguments of the core calls, under the core's dash-separated keys, and the events the core pushes.

#include "base/record.h"
#include "enum/enum.h"
#include "models/clash_config.h"

#include <QString>

namespace korvel {

// initClash
struct InitParams {
    QString homeDir;
    // The Windows build number found at start-up.
    qint64 version = 0;
};
KORVEL_RECORD(InitParams, KORVEL_FIELD(homeDir).key("home-dir"), KORVEL_FIELD(version))

// setupConfig: apply the configuration file the client has written.
struct SetupParams {
    // Group name to the proxy chosen in it.
    Map<QString, QString> selectedMap;
    QString testUrl;
};
KORVEL_RECORD(SetupParams, KORVEL_FIELD(selectedMap).key("selected-map"), KORVEL_FIELD(testUrl).key("test-url"))

// updateConfig: the running core's general settings, without a new configuration file.
struct UpdateParams {
    Tun tun;
    qint64 mixedPort = 0;
    bool allowLan = false;
    FindProcessMode findProcessMode = FindProcessMode::always;
    Mode mode = Mode::rule;
    LogLevel logLevel = LogLevel::info;
    bool ipv6 = false;
    bool tcpConcurrent = false;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    bool unifiedDelay = false;
    bool geoAutoUpdate = false;
    qint64 geoUpdateInterval = 0;

    // From the user's core configuration: the TUN section as the core receives it, and each setting that the
    // declaration (core_settings.h) says applies live, in its field.
    static UpdateParams from(const ClashConfig& config, RouteMode routeMode);
};
KORVEL_RECORD(UpdateParams, KORVEL_FIELD(tun), KORVEL_FIELD(mixedPort).key("mixed-port"),
              KORVEL_FIELD(allowLan).key("allow-lan"), KORVEL_FIELD(findProcessMode).key("find-process-mode"),
              KORVEL_FIELD(mode), KORVEL_FIELD(logLevel).key("log-level"), KORVEL_FIELD(ipv6),
              KORVEL_FIELD(tcpConcurrent).key("tcp-concurrent"),
              KORVEL_FIELD(externalController).key("external-controller"),
              KORVEL_FIELD(unifiedDelay).key("unified-delay"), KORVEL_FIELD(geoAutoUpdate).key("geo-auto-update"),
              KORVEL_FIELD(geoUpdateInterval).key("geo-update-interval"))

// changeProxy
struct ChangeProxyParams {
    QString groupName;
    QString proxyName;
};
KORVEL_RECORD(ChangeProxyParams, KORVEL_FIELD(groupName).key("group-name"), KORVEL_FIELD(proxyName).key("proxy-name"))

// An event the core pushes, or a crash the client raises itself; data exactly as read.
//   log: a Log object; delay: a Delay object; request: a TrackerInfo object; loaded: a provider name;
//   crash: a description; geoUpdate: {"type", "updating", "skipped"?, "error"?}.
struct CoreEvent {
    CoreEventType type = CoreEventType::log;
    Json data;
};
KORVEL_RECORD(CoreEvent, KORVEL_FIELD(type).required(), KORVEL_FIELD(data))

} // namespace korvel
