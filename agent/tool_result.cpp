#include "agent/tool_result.hpp"

namespace orv::agent {

nlohmann::json tool_text_result(std::string text) {
    return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", std::move(text)}}})}};
}

nlohmann::json tool_text_result_str(std::string_view text) { return tool_text_result(std::string(text)); }

nlohmann::json tool_error_result(std::string text) {
    auto result = tool_text_result(std::move(text));
    result["isError"] = true;
    return result;
}

nlohmann::json tool_error_result_str(std::string_view text) { return tool_error_result(std::string(text)); }

}  // namespace orv::agent
