// Indices that hold other indices: one may never, through any chain of
// members, contain itself, or its price could never be worked out.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/indices/index_def.hpp"

namespace orv::engine::indices {

// Why `ticker` can't have `members` given the other definitions, in words for
// the user; none when it can. A new index has a ticker no definition holds.
std::optional<std::string> index_reference_error(std::span<const IndexDef> defs, std::string_view ticker,
                                                 std::span<const core::Symbol> members);

}  // namespace orv::engine::indices
