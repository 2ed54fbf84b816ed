// The base asset a crypto ticker trades ("BTCUSDT" -> "btc"), which names
// its coin logo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::data {

// From an upper-cased ticker; none unless the result is ASCII letters and digits.
std::optional<std::string> crypto_base_asset(std::string_view ticker);

}  // namespace orv::data
