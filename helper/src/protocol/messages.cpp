#include "protocol/messages.h"

#include <nlohmann/json.hpp>

namespace korvel::helper {

Reply textReply(int status, std::string text) { return Reply{status, "text/plain; charset=utf-8", std::move(text)}; }

Reply errorReply(int status, std::string_view code, std::string_view message)
{
    nlohmann::ordered_json body{{"code", code}, {"message", message}};
    // Failure texts of the system may hold bytes that are not UTF-8; they must not break the reply.
    return Reply{status, "application/json", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

} // namespace korvel::helper
