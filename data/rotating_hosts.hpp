// Services reachable under several hosts: try them in turn, starting with the
// one that answered last.
#pragma once

#include "data/http.hpp"

#include <atomic>
#include <span>
#include <string>

namespace orv::data {

// Tries `bases` from `remembered` (modulo their count) until one answers with
// JSON, remembering it; else the last failure.
std::expected<nlohmann::json, FetchError> get_rotating_hosts(const HttpAgent& agent, std::span<const std::string> bases,
                                                             std::atomic<unsigned>& remembered, std::string_view path);
// The same giving the checked reply text (`data_http_get_text`).
std::expected<std::string, FetchError> get_rotating_hosts_text(const HttpAgent& agent,
                                                               std::span<const std::string> bases,
                                                               std::atomic<unsigned>& remembered,
                                                               std::string_view path);

// OKX: tries `bases` from the remembered index, moving on only when a request
// did not reach the service, and remembers the base that gave the result.
std::expected<nlohmann::json, FetchError> okx_get(const HttpAgent& agent, std::span<const std::string> bases,
                                                  std::string_view path);
std::expected<std::string, FetchError> okx_get_text(const HttpAgent& agent, std::span<const std::string> bases,
                                                    std::string_view path);
std::atomic<unsigned>& okx_index();

// The Binance spot REST bases: the public market-data host first, the main API host second.
std::vector<std::string> binance_spot_bases();
std::atomic<unsigned>& binance_spot_index();
// Tests aim the bases at loopback servers.
void set_binance_spot_bases(std::vector<std::string> bases);

}  // namespace orv::data
