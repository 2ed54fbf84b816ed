// The replay of a whole layout on one clock, and the start from a calendar
// date that waits for older candles first. Held by value in the application.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv::app {

enum class LayoutReplayMode : std::uint8_t { Off, Choosing, Active };

struct LayoutReplay {
    LayoutReplayMode mode = LayoutReplayMode::Off;
    // Choosing: the close time of the clicked candle until a start attempt takes it.
    std::optional<std::int64_t> picked{};
    // Active: the common clock (ms), the speed row, and when the next step is due (absent: paused).
    std::int64_t time = 0;
    std::uint64_t speed_index = 2;
    std::optional<std::chrono::steady_clock::time_point> next_step{};
};

// A start from a date, waiting until every chart reaches back to it.
struct ReplayDateLoad {
    std::vector<std::uint64_t> chart_ids;  // data session ids: the active chart's first, then slot order
    std::uint64_t load_id = 0;
    std::int64_t day_start = 0;
    std::int64_t next_day_start = 0;
    // Older-candle requests sent for this load; bounded so a provider that
    // keeps answering with a little more cannot keep the load going forever.
    std::uint32_t requests_sent = 0;
};

// The older-candles request in flight, at most one.
struct OlderCandlesRequest {
    std::uint64_t load_id = 0;
    std::uint64_t chart_id = 0;
    std::int64_t before_ms = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline;  // absent: nothing outstanding
};

struct LayoutReplayState {
    LayoutReplay replay;
    std::optional<ReplayDateLoad> date_load;
    OlderCandlesRequest older;
    std::uint64_t next_load_id = 1;
};

}  // namespace orv::app
