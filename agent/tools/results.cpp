/*
 * Wraps a result in the JSON-RPC 2.0 reply envelope and turns JSON values into readable text.
 */
#include "agent/tools/results.hpp"

#include "agent/tool_result.hpp"

namespace orv::agent {

using nlohmann::json;

// The id goes back exactly as given, whatever its JSON type, because the caller pairs replies with
// requests by it.
json jsonrpc_result(const json& id, json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// The `replace` handler matters: with the default strict one, dump throws on invalid UTF-8. The
// `false` leaves non-ASCII characters unescaped.
std::string json_pretty(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }

}  // namespace orv::agent
