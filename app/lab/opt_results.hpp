// The optimizer's results beside the lab's setup form: a head row with the
// best inputs and "Apply best", then either the ranked trials as a table
// (a click selects a row, a double click puts its inputs on the chart) or the
// score over two chosen inputs as a heat map (a click puts the best of that
// cell on the chart).
#pragma once

#include "app/lab/lab_table_view.hpp"
#include "app/widgets/panel_env.hpp"
#include "engine/lab/optimizer.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct LabState;

inline constexpr std::string_view kLabNoRunMet = "No run met the conditions (too few trades, or the script failed).";
inline constexpr std::string_view kLabApplyBest = "Apply best";
inline constexpr std::string_view kLabApplyBestHint = "Put the best inputs on the chart's strategy";
inline constexpr std::string_view kLabRowHint = "Double-click to put these inputs on the chart";
inline constexpr std::string_view kLabScriptFailed = "Script failed";

// The table's column titles for the varied inputs and objective.
std::vector<std::string> lab_result_columns(std::span<const engine::LabParam> params, engine::Objective objective);
// The width of every column but "#" (36 points) for `columns` columns.
float lab_result_column_width(float available, std::size_t columns);
// The cells of one trial's row, `rank` counting from 1.
std::vector<LabTableCell> lab_trial_cells(const engine::TrialResult& trial, std::size_t rank, bool objective_column,
                                          const ThemePalette& palette);
// The fill of the selected row: the accent laid over the panel.
Rgba lab_selection_tint(const ThemePalette& palette);
// "Best: Fast 8 · Slow 20  →  1,234.50 (12.35%), 17 trades".
std::string lab_best_line(std::span<const engine::LabParam> params, const engine::TrialResult& best);
// The first trial, in ranked order, whose inputs x and y hold these values.
std::optional<std::size_t> lab_trial_in_cell(std::span<const engine::TrialResult> results, std::size_t x, std::size_t y,
                                             const engine::InputValue& xv, const engine::InputValue& yv);

// The head row and the table or heat map of the kept optimizer results; the
// trial whose inputs the user put on the chart, which the caller applies.
std::optional<std::size_t> lab_optimizer_results(LabState& st, PanelEnv& env, Rect area);

}  // namespace orv::app
