// Search texts that scoring the catalogue alone does not answer: tastytrade
// instruments, symbol expressions and broker rows under "IBKR:" or "OANDA:".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/symbol.hpp"

namespace orv::data {

// The trimmed text after a leading "tastytrade:" (any letter case), or nothing.
std::optional<std::string> strip_tastytrade_prefix(std::string_view text);
// The tastytrade instrument the text names: the two index futures or a U.S. equity.
std::optional<core::Symbol> tastytrade_symbol(std::string_view text);
// A query that starts with "/" and holds only ASCII letters, digits, "!", ":" and "=".
bool is_tastytrade_futures_text(std::string_view trimmed);
// Whether the text tokenizes as an expression with an operator or a parenthesis.
bool is_expression_query(std::string_view text);
// The row for `text` (upper-cased, trimmed, not empty) under the prefix "IBKR" or "OANDA".
core::Symbol broker_symbol(std::string_view prefix, std::string_view text);

}  // namespace orv::data
