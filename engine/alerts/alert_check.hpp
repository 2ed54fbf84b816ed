// What a condition must hold before an alert is saved, for every way of making one.
#pragma once

#include "base/error.hpp"
#include "engine/alerts/alert.hpp"

#include <string_view>

namespace orv::engine {

inline constexpr std::string_view kEnterPrice = "Enter a price.";
inline constexpr std::string_view kEnterValue = "Enter a value.";
inline constexpr std::string_view kLineNotFinite = "The line's points need finite prices.";

// Refuses a level that is not a finite number: stored as null, a plot's level
// would read back as "compare with the close" and the alert would watch
// another condition after a restart or in the background.
base::Result<void> check_alert_condition(const Condition& c);

}  // namespace orv::engine
