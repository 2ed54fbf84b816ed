// A script whose alertcondition fires on every bar with an alert() call after
// it, and the alert on the condition's title, as the window and the
// background process both watch it.
#pragma once

#include "engine/alerts/alert_runtime.hpp"

namespace orv::app::testing_util {

inline constexpr const char* kConditionThenCall =
    "//@version=6\nindicator(\"Cond\")\nalertcondition(true, \"T\", \"cond {{close}}\")\nalert(\"call\")\n"
    "plot(close)\n";

// On minute bars of a market that never closes: every new bar, and every new
// close of the forming one, makes a message not seen before.
inline engine::Alert condition_alert() {
    engine::Alert a;
    a.symbol = "BINANCE:BTCUSDT";
    a.tf = "1m";
    a.condition = engine::condition::Script{1, "Cond", std::string("T")};
    a.study_spec = engine::StudySpec{"pine:cond.pine", base::json::Value()};
    a.freq = engine::AlertFreq::EveryTime;
    a.notify = false;
    a.sound = false;
    return a;
}

}  // namespace orv::app::testing_util
