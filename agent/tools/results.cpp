#include "agent/tools/results.hpp"

#include "agent/tool_result.hpp"

namespace orv::agent {

using nlohmann::json;

json jsonrpc_result(const json& id, json result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; }

std::string json_pretty(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }

json tool_json_result(std::expected<json, std::string> outcome) {
    if (!outcome) return tool_error_result(std::move(outcome.error()));
    return tool_text_result(json_pretty(*outcome));
}

}  // namespace orv::agent
