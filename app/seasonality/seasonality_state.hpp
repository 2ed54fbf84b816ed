// What the Seasonality tab keeps: the active symbol's monthly rows (for the
// table and the agent's tool), its daily curves (for the chart), the request
// ids that tell current replies from stale ones, the years shown, and the
// retry clock of a failed monthly request.
#pragma once

#include "app/seasonality/seasonality_lists.hpp"
#include "series/profile.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orv::app {

struct SeasonalDailyLoading {};
using SeasonalDaily = std::variant<SeasonalDailyLoading, std::vector<SeasonalYear>, std::string>;

struct SeasonalState {
    std::string monthly_symbol;
    std::vector<series::SeasonalityRow> monthly_rows;  // newest first
    std::optional<std::string> monthly_error;
    bool loading = false;
    std::string daily_symbol;
    SeasonalDaily daily;
    std::uint64_t counter = 0;
    std::uint64_t awaited_monthly = 0;
    std::uint64_t awaited_daily = 0;
    std::optional<std::int16_t> default_years;  // still pictures only
    bool range_set = false;
    std::int16_t from_year = 0, to_year = 0;
    // A failed monthly request is asked again after a growing wait.
    std::chrono::steady_clock::time_point failed_at{};
    std::uint32_t failures = 0;
};

}  // namespace orv::app
