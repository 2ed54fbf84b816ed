// Number, money and percent texts of the strategy report and the lab.
#pragma once

#include <string>
#include <string_view>

namespace orv::engine {

// |x| rounded to `decimals` (ties to even on the exact value), integer digits
// grouped by "," and a U+2212 minus when a non-zero digit remains of a
// negative value: (-1234.5, 0) gives "−1,234". NaN gives "NaN", infinities "inf".
std::string format_signed_grouped(double value, int decimals);

// Two decimals and "%"; "—" for a value that is not finite.
std::string format_percent(double value);

// Two decimals, a blank and the suffix; "—" alone for a value that is not finite.
std::string format_money_with_suffix(double value, std::string_view suffix);

}  // namespace orv::engine
