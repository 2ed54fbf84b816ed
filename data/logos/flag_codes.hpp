// Flag codes ("us", "eu", ...) that forex pairs and national indices show in
// place of a company logo. Pure table look-ups; anything else has no flag.
#pragma once

#include <optional>
#include <string_view>

namespace orv::data {

// From exactly three upper-case currency letters ("USD" -> "us").
std::optional<std::string_view> currency_flag_code(std::string_view currency);
// From a whole index symbol id, compared exactly ("TVC:UKX" -> "gb").
std::optional<std::string_view> index_flag_code(std::string_view symbol_id);

}  // namespace orv::data
