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

namespace orv::app {

enum class LayoutGrid : std::uint8_t {
    One,
    TwoCols,
    TwoRows,
    ThreeCols,
    ThreeRows,
    BigLeftTwo,
    BigTopTwo,
    Four,
    FourCols,
    BigLeftThree,
    Five,
    Six,
    SixRows,
    Seven,
    Eight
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
    // The layout's identity, given when it is made (core::layout_identity):
    // an import matches layouts by it. None in a layout saved before identities.
    std::string uid;
    friend bool operator==(const LayoutState&, const LayoutState&) = default;
};

}  // namespace orv::app
