// The Screener tab of the bottom panel: the run bar, the filter strip and the
// results table, drawn from the screener's state every frame.
#pragma once

#include "app/widgets/panel_env.hpp"
#include "core/symbol.hpp"
#include "core/store_write.hpp"

#include <optional>

namespace orv::app {

struct ScreenerContext;

// The tab drawn and a run started when asked; the symbol of a clicked row,
// which the caller shows on the chart.
std::optional<core::Symbol> screener_tab(core::StoreWrite can_write, const ScreenerContext& cx, PanelEnv& env,
                                         Rect region);

}  // namespace orv::app
