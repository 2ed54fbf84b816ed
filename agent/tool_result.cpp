#include "agent/tool_result.hpp"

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
    const double r = std::round(v * 100.0) / 100.0;
    return std::isfinite(r) ? nlohmann::json(r) : nlohmann::json();
}

}  // namespace orv::agent
