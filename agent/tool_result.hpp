// The answer of one of the application's tools to an agent's call: one text
// item, marked as an error for a failed or refused call.
#pragma once

#include "data/json.hpp"

#include <string>
#include <string_view>

namespace orv::agent {

nlohmann::json tool_text_result(std::string text);
nlohmann::json tool_error_result(std::string text);
// A money or percent figure rounded to cents for an answer; null when it is
// not a number, so an answer never carries NaN.
nlohmann::json json_cents(double v);
// A price as the symbol's views show it: at `decimals` digits, or at its
// tick's, written as that decimal (64863.27, never 64863.270000000004); null
// when it is not a number.
nlohmann::json json_decimals(double v, int decimals);
nlohmann::json json_price(double v, double tick_size);

}  // namespace orv::agent
