// The symbols the quote watch follows for the custom indices.
#pragma once

#include <span>
#include <vector>

#include "core/symbol.hpp"
#include "engine/indices/index_def.hpp"

namespace orv::app {

// Each index that has a weighting period ("CUSTOM:<ticker>") and every
// member of every index, in list order.
std::vector<core::Symbol> custom_index_quote_symbols(std::span<const engine::indices::IndexDef> defs);

}  // namespace orv::app
