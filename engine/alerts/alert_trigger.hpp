// Whether an alert fires at this test, from its watched pair, the pair seen
// before and its repeat rule; and the two texts every alert screen shows.
#pragma once

#include "engine/alerts/alert.hpp"
#include "engine/alerts/alert_checks.hpp"

#include <optional>

#include <string>

namespace orv::engine {

// The trigger test of one alert over the state its tests keep; what fired
// before that state began (a load, a hand-over) comes from the stored rule.
bool alert_trigger_test(AlertState& state, const Alert& alert, double a, double b, std::int64_t now,
                        std::int64_t bar_time);

// The rule itself, on the check of an active, unexpired price, line or plot
// alert: what it fires for now (the bar and pair its firing stores), if it fires.
std::optional<FiredOn> alert_check_fires(AlertCheck& check, AlertPair pair, std::int64_t now, std::int64_t bar_time);

// "Price crossing up 101.25", "RSI 14 greater than 70", "MyScript: any alert() call".
std::string alert_condition_text(const Condition& c);
// Eight decimals, trailing zeros and point removed: 100, 0.5, 1.23456789.
std::string alert_number_text(double x);

}  // namespace orv::engine
