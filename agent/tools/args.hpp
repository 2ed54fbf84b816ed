// Reading the arguments of an agent's tool call. Every value comes from the
// agent, so nothing here trusts a type or a size: a member of the wrong type
// reads as absent.
#pragma once

#include "data/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

// The member's text trimmed of white space, or the empty text.
std::string_view arg_str(const nlohmann::json& args, std::string_view key);
std::string arg_string(const nlohmann::json& args, std::string_view key);
// The member's text exactly as sent; empty when missing or not a text.
std::string arg_str_raw(const nlohmann::json& args, std::string_view key);
// A list of texts: a text split at commas, each piece trimmed and empty ones
// dropped; an array's texts exactly as sent, other elements skipped.
std::vector<std::string> arg_text_list(const nlohmann::json& args, std::string_view key);
// A JSON number, or a text that is one number as a whole.
std::optional<double> arg_f64(const nlohmann::json& args, std::string_view key);
// Rounded half away from zero; negative or NaN gives 0, too large the largest.
std::uint64_t whole_number(double v);
// Only a non-negative JSON integer counts.
std::optional<std::uint64_t> arg_count(const nlohmann::json& args, std::string_view key);
// Only a JSON boolean counts.
std::optional<bool> arg_flag(const nlohmann::json& args, std::string_view key);
// Milliseconds since 1970 UTC from a number (seconds, or milliseconds above
// 1e11 in magnitude) or a date ("2024-03-15") or UTC date-time ("2024-03-15T14:00Z").
std::optional<std::int64_t> parse_tool_time(const nlohmann::json& value);
// Letters and digits only, lower-cased.
std::string loose_key(std::string_view text);

}  // namespace orv::agent
