// The saved form of a layout: the grid of charts, which one is active, what
// the charts keep in step, and each chart's state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/chart/mod/saved.hpp"
#include "base/error.hpp"
#include "base/json_read.hpp"

namespace orv::app {

enum class LayoutGrid : std::uint8_t {
    One, TwoCols, TwoRows, ThreeCols, ThreeRows, BigLeftTwo, BigTopTwo, Four, FourCols, BigLeftThree, Five, Six,
    SixRows, Seven, Eight
};
std::span<const std::string_view> variant_names(LayoutGrid);
// How many charts the grid shows.
std::size_t grid_chart_count(LayoutGrid grid);

struct Sync {
    bool symbol = false;
    bool interval = false;
    bool crosshair = true;
    bool time = false;
    bool date_range = false;
    friend bool operator==(const Sync&, const Sync&) = default;
};

struct LayoutState {
    std::uint32_t version = 2;
    LayoutGrid grid = LayoutGrid::One;
    Sync sync;
    std::uint64_t active = 0;  // position in `charts`
    std::vector<ChartState> charts;
    friend bool operator==(const LayoutState&, const LayoutState&) = default;
};

bool read_json(base::json::Reader& r, Sync& v);
bool read_json(base::json::Reader& r, LayoutState& v);
void write_json(base::json::Writer& w, const Sync& v);
void write_json(base::json::Writer& w, const LayoutState& v);

// The member "charts" of a layout.
void charts_to_json(base::json::Writer& w, const std::vector<ChartState>& charts);

// The compact document of a layout.
std::string layout_state_to_json(const LayoutState& layout);
// Reads a layout document; a text that is not a layout with at least one
// chart is read as a single chart and becomes a one-chart layout. The error
// returned when both fail is the single chart's.
base::Result<LayoutState> read_layout(std::string_view text);

}  // namespace orv::app
