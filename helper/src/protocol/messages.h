// The helper protocol's requests and replies, free of any HTTP library: what the server hands over and sends back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel::helper {

inline constexpr unsigned short kHelperPort = 47890;
inline constexpr const char* kProtocolHeader = "x-quillon-helper-protocol";
inline constexpr const char* kProtocolVersion = "6";

struct Request {
    std::string method;
    std::string target; // path and query as sent
    std::optional<std::string> host;
    std::optional<std::string> contentType;
    bool hasOrigin = false;
    std::string body;
};

struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
    bool protocolHeader = false; // x-quillon-helper-protocol: 6
    bool noStore = false;        // Cache-Control: no-store
};

Reply textReply(int status, std::string text);
Reply errorReply(int status, std::string_view code, std::string_view message);

} // namespace korvel::helper
