// The built-in symbol lists a lab portfolio run or a screen can cover, and the
// one-value built-in indicator the screener's columns are measured with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/symbol.hpp"
#include "core/timeframe.hpp"
#include "series/bar.hpp"

namespace orv::app {

struct SymbolPreset {
    std::string name;
    std::vector<core::Symbol> symbols;
};

// The three presets in their fixed order, built afresh on every call.
std::vector<SymbolPreset> lab_symbol_presets();
// A preset's symbols by exact name ("India large caps" is its older name); none for an unknown name.
std::vector<core::Symbol> lab_preset_by_name(std::string_view name);
core::Symbol lab_preset_meta(std::string_view id, core::AssetClass kind);

// The newest value of the first plot of the built-in `id` (three letters)
// over `bars`, its "length" set when given; NaN when there is none.
double screener_indicator_value(std::string_view id, std::optional<std::int64_t> length,
                                std::span<const series::Bar> bars, std::span<const std::uint8_t> new_day_flags,
                                core::Timeframe tf);

}  // namespace orv::app
