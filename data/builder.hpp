// Picks the data source for a symbol from its exchange, the demo flag and the
// configured provider credentials.
#pragma once

#include "data/source.hpp"

#include <functional>

namespace orv::data {

// Never fails: a symbol nobody can serve gets a source that refuses with the reason.
SourcePtr data_source_for(const core::Symbol& symbol, bool demo);

// What makes a symbol's source for the hub and its jobs: empty means
// `data_source_for` (tests and tools give scripted sources instead).
using SourceFactory = std::function<SourcePtr(const core::Symbol&, bool demo)>;
SourcePtr source_from(const SourceFactory& sources, const core::Symbol& symbol, bool demo);

}  // namespace orv::data
