// The Strategy Lab tab of the bottom panel: the header with the run kinds and
// the run, stop and export bar, the setup form on the left and the results
// of the chosen run kind on the right (for the optimizer a table or a heat
// map, a click on either putting those inputs on the chart's strategy).
#pragma once

#include "app/lab/lab_setup.hpp"
#include "app/widgets/panel_env.hpp"
#include "engine/lab/param_range.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

struct LabContext;

inline constexpr std::string_view kLabNoStrategyOnChart = "No strategy on the chart";
inline constexpr std::string_view kLabAddSample = "Add the SMA cross sample";
inline constexpr std::string_view kLabNoInputs = "This strategy has no inputs to vary.";

// The left column's width for a tab `width` points wide.
float lab_setup_width(float width);
// The summary line under the setup form for Optimize and Walk-forward.
std::string lab_summary_line(const LabSetup& setup, std::span<const engine::LabParam> ticked, std::uint64_t bars);
// The walk-forward windows `bars` bars allow.
std::uint64_t lab_window_count(std::uint64_t bars, std::uint64_t in_sample, std::uint64_t out_sample);

// The tab in `region`: header, setup form and results; what the user asks of
// the lab is carried out. True when the user asked for the sample strategy on
// the chart, which the caller adds.
bool lab_tab(core::StoreWrite can_write, const LabContext& cx, PanelEnv& env, Rect region);

}  // namespace orv::app
