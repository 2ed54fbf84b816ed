// The pieces the agent's tool answers are built from: the ids a drawings
// call added, the symbols a watchlist call names, the scripts and screener
// rows that failed with their errors, and a study's plot values at one bar.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orv::app {

struct ChartScript;
struct Drawing;
struct ScreenRow;
struct StudyEntry;

// The ids of the drawings one call added, in the order they were added.
std::vector<std::uint64_t> added_drawing_ids(std::span<const Drawing> added);
// Each symbol text upper-cased, in order.
std::vector<std::string> uppercase_symbol_list(std::span<const std::string> symbols);

// {"script_file", "error"} of each script that is not on the chart and has an error.
nlohmann::json script_error_entries(std::span<const ChartScript> scripts);
// {"symbol", "error"} of each screener row that has an error.
nlohmann::json screener_error_entries(std::span<const ScreenRow> rows);
// (title, value) of each plot with a value at 1-based bar `bar_number`: the
// value as text with `decimals` digits but never fewer than 2, null when not
// finite. A plot whose series is shorter is left out.
std::vector<std::pair<std::string, nlohmann::json>> plot_value_entries(const StudyEntry& study, std::size_t bar_number,
                                                                       int decimals);

}  // namespace orv::app
