#include "agent/codex_wire.hpp"

#include "agent/json_fields.hpp"

namespace orv::agent {

nlohmann::json codex_initialize_request(std::uint64_t id, std::string_view client_version) {
    return {{"id", id},
            {"method", "initialize"},
            {"params", {{"clientInfo", {{"name", "orvantis"}, {"title", "Orvantis"}, {"version", client_version}}}}}};
}

bool is_reply_to(const nlohmann::json& message, std::uint64_t id) {
    const auto& v = detail::member(message, "id");
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() == id;
    if (v.is_number_integer()) return v.get<std::int64_t>() >= 0 && std::uint64_t(v.get<std::int64_t>()) == id;
    return false;
}

std::string json_line(const nlohmann::json& value) {
    std::string line = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    return line;
}

}  // namespace orv::agent
