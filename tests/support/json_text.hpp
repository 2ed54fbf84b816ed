// JSON a test writes as text, read at run time into the value the same
// braces in C++ would build. A brace literal compiles some sixty functions of
// the JSON library for each length of string it holds; text goes through the
// one parser data/json.cpp compiles.
#pragma once

#include "data/json.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

namespace orv::test {

// Integers come back signed, as the braces' int literals make them (a parse
// alone makes a non-negative one unsigned, which some readers tell apart).
inline bool json_text_signed(int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    constexpr auto most = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (event == nlohmann::json::parse_event_t::value && parsed.is_number_unsigned() &&
        parsed.get<std::uint64_t>() <= most)
        parsed = std::int64_t(parsed.get<std::uint64_t>());
    return true;
}

inline nlohmann::json json_text(std::string_view text) {
    return nlohmann::json::parse(text.data(), text.data() + text.size(), json_text_signed);
}

}  // namespace orv::test
