// The items a for-in loop walks (pine/exec/statements.cpp runs the loop).
// Private to the interpreter's files.
#pragma once

#include <cstddef>
#include <vector>

#include "pine/exec/forms.hpp"

namespace orv::pine::detail {

// The items a for-in loop walks, taken when it starts, into a pooled list:
// an array's values (the index is the place), a map's keys and values in
// turn (`stride` 2), a matrix's rows as new arrays.
Flow loop_items(PineRuntime& rt, const Value& coll, std::vector<Value>& items, std::size_t& stride);

}  // namespace orv::pine::detail
