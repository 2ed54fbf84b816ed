// The saved form of `Symbol` and `AssetClass`, shared by every document that
// names an instrument (charts, compares, watchlists, alerts, indices).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json_read.hpp"
#include "core/symbol.hpp"

namespace orv::core {

// "Crypto", "Stock", "Fund", "Index", "Forex", "Futures", "Commodity".
std::span<const std::string_view> variant_names(AssetClass);

// {"id","description","kind","currency","tick_size","min_qty","timezone"};
// a reader needs the first five (`min_qty` 0 and `timezone` "UTC" when absent)
// and takes the seven-element array form too. A non-finite tick size or
// minimum quantity is written as null and reads back as 0.01 and 0.
bool read_json(base::json::Reader& r, Symbol& s);
void write_json(base::json::Writer& w, const Symbol& s);

// The whole-document forms.
std::string symbol_to_json(const Symbol& s);
base::Result<Symbol> read_symbol(std::string_view text);

}  // namespace orv::core
