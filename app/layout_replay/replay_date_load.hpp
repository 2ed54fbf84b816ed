// Starting a layout replay from a calendar date: every chart must first hold
// bars that reach back to the day, so older candles are asked for one chart
// at a time (bounded in requests and bars), and the replay then starts at the
// first candle that closed after the day began.
#pragma once

#include "app/layout_replay/layout_replay.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// At most this many older-candle requests per load, and no more requests for
// a chart already holding this many bars; past either the load ends with a notice.
inline constexpr std::uint32_t kReplayLoadMaxRequests = 60;
inline constexpr std::size_t kReplayLoadMaxBars = 2'000'000;
inline constexpr std::chrono::seconds kReplayLoadTimeout{75};

// Replaces any pending load by one for the layout's charts as they are now.
void request_replay_date_load(const LayoutReplayContext& cx, std::int64_t day_start_ms, std::int64_t next_day_start_ms);
void cancel_replay_date_load(LayoutReplayState& state);
void poll_replay_date_load(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake);
void on_older_candles_reply(const LayoutReplayContext& cx, std::uint64_t chart_id, std::int64_t before_ms,
                            const std::optional<std::string>& error);
void on_chart_source_changed(const LayoutReplayContext& cx, std::uint64_t chart_id);
// The pop-up that ends a pending load.
void replay_start_failed_toast(const LayoutReplayContext& cx, std::string_view text);

}  // namespace orv::app
