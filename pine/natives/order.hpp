// The one total order over Pine values that sorting and binary searches use:
// strings by bytes, numbers by the IEEE total order, everything else last.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "pine/value.hpp"

namespace orv::pine {

std::weak_ordering compare_values(const Value& a, const Value& b);

// Reorders positions stably so the values at them are ascending (or descending,
// by swapping the comparison, so equal values keep their input order).
void sort_indices_by_value(std::vector<std::uint64_t>& indices, std::span<const Value> values, bool descending);

// A sort is descending when its order argument is the int -1.
bool is_descending_order(const Value& order);

}  // namespace orv::pine
