// The texts of the measuring tools: the span between two bar times, the
// change and percent change of a price range.
#pragma once

#include <cstdint>
#include <string>

namespace orv::app {

// "1d 1h", "1h 30m", "45m": the absolute span; seconds are dropped.
std::string span_duration_text(std::int64_t t0, std::int64_t t1);
// "+5.00%": the change from `from` to `to` in percent; "—" when it has no
// meaning (not finite, or measured from a price of 0).
std::string range_percent_text(double from, double to);

}  // namespace orv::app
