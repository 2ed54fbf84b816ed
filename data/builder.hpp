// Picks the data source for a symbol from its exchange, the demo flag and the
// configured provider credentials.
#pragma once

#include "data/source.hpp"

#include <functional>

namespace orv::data {

// Never fails: a symbol nobody can serve gets a source that refuses with the reason.
SourcePtr data_source_for(const core::Symbol& symbol, bool demo);

// Replaces the factory for the whole process (tests and tools that feed
// scripted sources); an empty function restores it.
using SourceFactory = std::function<SourcePtr(const core::Symbol&, bool demo)>;
void set_source_factory(SourceFactory factory);

}  // namespace orv::data
