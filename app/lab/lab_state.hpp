// What the application keeps for the strategy lab beside its setup: the run
// in progress, the last result of each run kind, the status line, the heat
// map's choices and the export being written.
#pragma once

#include "core/symbol.hpp"
#include "engine/lab/batch_run.hpp"
#include "engine/lab/heat_map.hpp"
#include "engine/lab/lab_job.hpp"

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

// A portfolio run waiting for the bars of its symbols: the replies kept so
// far, and what makes the run's body once the last one is in.
struct LabPortfolioLoading {
    std::vector<core::Symbol> symbols;  // each symbol id once
    std::vector<engine::PortfolioInput> received;
    std::uint64_t base_id = 0;
    std::move_only_function<engine::LabBody(std::vector<engine::PortfolioInput>)> make_body;
};

struct LabState {
    bool setup_loaded = false;
    std::optional<engine::LabJob> job;
    std::optional<LabPortfolioLoading> loading;
    std::uint64_t loads = 0;  // gives each portfolio loading its own block of request ids
    std::string status;
    std::optional<engine::OptimizeDone> optimizer;
    std::optional<engine::WfResults> walk_forward;
    std::optional<engine::McResults> monte_carlo;
    std::optional<engine::PortfolioResult> portfolio;
    std::vector<std::string> portfolio_failed;
    // Counts optimizer results taken in, so the heat map's grid is made once
    // per result and pair of inputs, not every frame.
    std::uint64_t optimizer_generation = 0;
    struct HeatCache {
        std::uint64_t generation = 0, x = 0, y = 0;
        base::Result<engine::HeatGrid> grid;  // or why there is no map
    };
    std::optional<HeatCache> heat_cache;
    bool heat_map = false;
    std::uint64_t heat_x = 0;
    std::uint64_t heat_y = 1;
    // The optimizer table's selected row; a new optimizer run clears it.
    std::optional<std::size_t> selected_row;
    float view_h = 0.0f;
    // A run staged by the still-picture options waits for the chart's bars.
    bool autostart = false;
    // A run waits for other symbols' bars its strategy asks for through
    // request.security; each frame looks again.
    bool security_wait = false;
    // An export being written on its worker: the status it ends with.
    std::optional<std::future<std::string>> export_job;
};

}  // namespace orv::app
