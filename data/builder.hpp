// Picks the data source for a symbol from its exchange, the demo flag and the
// configured provider credentials.
#pragma once

#include "data/expr_source.hpp"
#include "data/source.hpp"

#include <memory>
#include <vector>

namespace orv::data {

// Never fails: a symbol nobody can serve gets a source that refuses with the reason.
SourcePtr data_source_for(const core::Symbol& symbol, bool demo);

// The factory's source, or `data_source_for`'s when the factory is empty.
SourcePtr source_from(const SourceFactory& sources, const core::Symbol& symbol, bool demo);

// The source of a typed expression or custom index, its members' sources made
// by `data_source_for`. Nothing when the list is empty or a formula does not parse.
std::shared_ptr<ExpressionSource> build_expression_source(const std::vector<IndexSegment>& segments, bool demo);

}  // namespace orv::data
