// The four routes of the helper protocol as pure decoding: a request becomes the call of one route with its
// decoded input, or the reply for a request that no route accepts. The work behind the calls is HelperTasks.
#pragma once

#include "protocol/messages.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvel::helper {

struct PingQuery {
    std::string coreSha256;
};
struct StartParams {
    std::string address;
    std::string sessionId;
};
struct StopParams {
    std::string sessionId;
};
struct LogsCall {};

using RouteCall = std::variant<Reply, PingQuery, StartParams, StopParams, LogsCall>;

RouteCall routeRequest(const Request& request);

// The guard in front of every route: a Host other than the helper's own loopback address and port, or any Origin
// (a web page reaching loopback, DNS rebinding), is refused with 403.
std::optional<Reply> refuseForeignRequest(const Request& request, unsigned short port);

// Paths of the routes that only the installed client may call: /start, /stop and /logs.
bool isClientOnlyPath(std::string_view target);
Reply callerRefusedReply();
// The reply to any request of another account than the one the helper serves; with the protocol header on /ping,
// as every /ping reply.
Reply accountRefusedReply(std::string_view target);

bool isValidSessionId(std::string_view sessionId);
bool isValidPipeAddress(std::string_view address);

} // namespace korvel::helper
