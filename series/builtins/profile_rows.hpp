// The rows of the studies the chart draws itself from its bars (the volume
// profiles, the visible average price, seasonality): their factories compute
// nothing, the rows carry their inputs.
#pragma once

#include <vector>

#include "series/study.hpp"

namespace orv::series {

// The twelve inputs of the volume-profile rows with the given width default.
std::vector<InputSpec> builtin_catalog_profile(double width);
void add_profile_rows(std::vector<BuiltinEntry>& rows);

}  // namespace orv::series
