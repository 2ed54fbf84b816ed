/*
 * Builds the JSON that answers a tool call: a content list with one text item, the same with an
 * error mark, and numbers rounded for reading. The number helpers answer null for NaN and the
 * infinities, and json_price works out a digit count from the tick before it hands over to
 * json_decimals.
 */
#include "agent/tool_result.hpp"

#include "base/text.hpp"
#include "core/tick.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orv::agent {

nlohmann::json tool_text_result(std::string text) {
    return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", std::move(text)}}})}};
}

nlohmann::json tool_error_result(std::string text) {
    auto result = tool_text_result(std::move(text));
    result["isError"] = true;
    return result;
}

nlohmann::json json_cents(double v) {
    if (!std::isfinite(v)) return nullptr;
    // The product can overflow although v is finite: 1e307 * 100 is infinite. The second check
    // therefore turns such a value into null as well.
    const double r = std::round(v * 100.0) / 100.0;
    return std::isfinite(r) ? nlohmann::json(r) : nlohmann::json();
}

nlohmann::json json_decimals(double v, int decimals) {
    if (!std::isfinite(v)) return nullptr;
    // The double nearest the decimal text, which the writer gives back as that text.
    const std::string text = base::fixed_number(v, std::clamp(decimals, 0, 17));
    // from_chars leaves its target alone when it fails, so starting from v makes the unrounded
    // value the fallback.
    double r = v;
    std::from_chars(text.data(), text.data() + text.size(), r);
    return r;
}

nlohmann::json json_price(double v, double tick_size) { return json_decimals(v, core::tick_decimals(tick_size)); }

}  // namespace orv::agent
