// Whether the window's data connection is down, as the hub's failures word
// it: a failure that blames the user's own connection (rather than a data
// service) begins with kNoConnectionText.
#pragma once

#include "data/http.hpp"

#include <string_view>

namespace orv::app {

using data::kNoConnectionText;
// Shown where a price is missing for want of a connection.
inline constexpr std::string_view kOfflineWord = "Offline";

inline bool blames_connection(std::string_view failure) { return failure.starts_with(kNoConnectionText); }

}  // namespace orv::app
