// Whether an alert fires at this test, from its watched pair, the pair seen
// before and its repeat rule; and the two texts every alert screen shows.
#pragma once

#include "engine/alerts/alert.hpp"
#include "engine/alerts/alert_checks.hpp"

#include <optional>

#include <string>

namespace orv::engine {

// `series_reset`: the alert's bars were replaced since its last test (a
// reconnect or a reload). Such a change of the newest bar time is not a bar
// close, so a test after it only records.
bool alert_trigger_test(AlertState& state, const Alert& alert, double a, double b, std::int64_t now,
                        std::int64_t bar_time, bool series_reset = false);

// The rule itself, on the check of an active, unexpired price, line or plot
// alert. `last_fired` is the rule's stored last firing, read only by a once-
// per-bar alert about to fire with nothing remembered yet.
bool alert_check_fires(AlertCheck& check, AlertPair pair, std::int64_t now, std::int64_t bar_time, bool series_reset,
                       const std::optional<std::int64_t>& last_fired);

// "Price crossing up 101.25", "RSI 14 greater than 70", "MyScript: any alert() call".
std::string alert_condition_text(const Condition& c);
// Eight decimals, trailing zeros and point removed: 100, 0.5, 1.23456789.
std::string alert_number_text(double x);

}  // namespace orv::engine
