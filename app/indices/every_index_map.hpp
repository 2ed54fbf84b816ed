// The map of every index: the members of all custom indices on one heat map,
// grouped by index, sized so that tiles compare across indices and coloured
// by their return over a chosen period; one index can be zoomed into.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>

#include "app/indices/custom_indices_state.hpp"
#include "app/widgets/panel_env.hpp"
#include "core/symbol.hpp"
#include "series/bar.hpp"

namespace orv::app {

struct LogoState;

// The seven returns of a daily series at `now_ms`, over its bars of the last
// 400 days and the one bar before them; a live member's 1D is its live change.
data::PeriodReturns index_period_returns(std::int64_t now_ms, std::span<const series::Bar> bars, bool live,
                                         double live_change);

// The model from the definitions, the computed results, the members' daily
// bars and the symbols with a live quote.
IndexMapModel build_index_map_model(std::span<const engine::indices::IndexDef> defs,
                                    const engine::indices::IndexCache& cache,
                                    const std::unordered_map<std::string, MemberRecord>& members,
                                    const std::set<std::string>& live, std::int64_t now_ms);

// The header row: the seven period buttons and, while one index is zoomed
// into, the button back to every index.
void index_map_header(PanelEnv& env, Rect row, data::PerfPeriod& period, std::optional<std::string>& focused,
                      bool pending);

// What the map reads and changes: the indices' state (its view, results and
// the model kept between frames), the symbols' logos, the ids of the symbols
// with a live quote (asked only when the model is rebuilt) and whether a
// dialog is open (then Escape is the dialog's).
struct EveryIndexMapContext {
    CustomIndicesState& indices;
    LogoState& logos;
    const std::function<std::set<std::string>()>& live_ids;
    bool dialog_open = false;
};

// The whole view in `rect`, called by the indices panel while the map is on;
// gives the member clicked, which the caller opens on the chart.
std::optional<core::Symbol> every_index_map(const EveryIndexMapContext& ctx, PanelEnv& env, Rect rect);

}  // namespace orv::app
