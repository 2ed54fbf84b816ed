// Reading provider numbers that come as JSON numbers or numeric texts, and
// splitting an exchange ticker into its base and quote currency.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>
#include <utility>

namespace orv::data {

// A JSON number, or a text that is wholly a decimal float ("inf" and "nan" too); else nothing.
std::optional<double> json_f64_lenient(const nlohmann::json& v);

// ("BTC", "USDT") for "BTCUSDT": the first known quote ending that leaves a base.
std::optional<std::pair<std::string_view, std::string_view>> split_quote_currency(std::string_view ticker);

}  // namespace orv::data
