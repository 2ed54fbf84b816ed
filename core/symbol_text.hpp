// Symbol ids ("NASDAQ:AAPL"): splitting them and the record of an id without metadata.
#pragma once

#include <string_view>

#include "core/symbol.hpp"

namespace orv::core {

// Everything before the first colon; empty when there is none.
std::string_view symbol_exchange(std::string_view id);

// Everything after the first colon (further colons stay); the whole id when there is none.
std::string_view symbol_ticker(std::string_view id);

// Whether the id's ticker names a perpetual contract: at least two characters
// ending in ".P" (a bare ticker reads as its own ticker).
bool is_perpetual_ticker(std::string_view id);

// Whether the symbol's bars carry a traded volume: a custom index ("CUSTOM:"),
// a weighted sum of other symbols' prices, has none.
bool symbol_has_volume(std::string_view id);

// The zone a stored symbol record without one reads as.
std::string_view default_timezone();

// The instrument record of an id that has no stored metadata.
Symbol default_symbol_info(std::string_view id);

}  // namespace orv::core
