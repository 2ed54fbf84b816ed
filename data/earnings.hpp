// Earnings report rows shown as markers on charts.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orv::data {

struct EarningsRow {
    std::optional<double> actual;    // reported earnings per share
    std::optional<double> estimate;  // consensus before the report
    std::optional<double> surprise;  // percent
    std::int64_t date = 0;           // 00:00 UTC of the exchange-local report date
    friend bool operator==(const EarningsRow&, const EarningsRow&) = default;
};

// Orders rows by date, merges rows at most five days apart (one report seen
// through several feeds) and fills in missing surprises.
std::vector<EarningsRow> finish_earnings_rows(std::vector<EarningsRow> rows);

}  // namespace orv::data
