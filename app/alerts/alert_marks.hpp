// A price alert's level on a chart of its symbol: what its line and its
// price-axis label need, without the alert record.
#pragma once

#include <cstdint>

namespace orv::app {

struct AlertMark {
    std::int64_t id = 0;
    double price = 0.0;
    int colour = 0;       // palette slot of the alert's status, as the alerts list shows it
    bool active = false;  // an active alert's line is dashed, any other's dotted
};

}  // namespace orv::app
