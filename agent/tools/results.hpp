// The shapes of what the tool server sends back: JSON-RPC replies and the
// indented JSON text that tools answer with.
#pragma once

#include "data/json.hpp"

#include <expected>
#include <string>

namespace orv::agent {

nlohmann::json jsonrpc_result(const nlohmann::json& id, nlohmann::json result);
// Two spaces per level, keys in byte order; invalid UTF-8 replaced.
std::string json_pretty(const nlohmann::json& value);

}  // namespace orv::agent
