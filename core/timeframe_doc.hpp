// The saved form of `Timeframe` and `TimeUnit`: {"count":4,"unit":"Hour"}.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json_read.hpp"
#include "core/timeframe.hpp"

namespace orv::core {

// "Second", "Minute", "Hour", "Day", "Week", "Month".
std::span<const std::string_view> variant_names(TimeUnit);

// Both fields required; a count of 0 reads like any other.
bool read_json(base::json::Reader& r, Timeframe& tf);
void write_json(base::json::Writer& w, const Timeframe& tf);

std::string timeframe_to_json(const Timeframe& tf);
base::Result<Timeframe> read_timeframe(std::string_view text);

}  // namespace orv::core
