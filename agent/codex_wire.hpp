// Messages of the Codex app server's JSON-RPC that more than one caller writes.
#pragma once

#include "data/json.hpp"

#include <cstdint>
#include <string_view>

namespace orv::agent {

// The "initialize" request that opens every app-server connection.
nlohmann::json codex_initialize_request(std::uint64_t id, std::string_view client_version);

// True when `message` is a reply whose "id" is the integer `id`.
bool is_reply_to(const nlohmann::json& message, std::uint64_t id);

// One compact JSON line (keys in ascending order) with its line feed.
std::string json_line(const nlohmann::json& value);

}  // namespace orv::agent
