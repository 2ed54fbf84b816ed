// The symbols the quote watch follows for the custom indices.
#pragma once

#include <span>
#include <vector>

#include "core/symbol.hpp"
#include "engine/indices/index_def.hpp"

namespace orv::app {

// Each index that has a weighting period ("CUSTOM:<ticker>"), then every
// member of every index and the ids its newest period still prices.
std::vector<core::Symbol> custom_index_quote_symbols(std::span<const engine::indices::IndexDef> defs);

}  // namespace orv::app
