#include "agent/json_fields.hpp"

#include <limits>

namespace orv::agent::detail {

namespace {

template <class Json>
Json parse_bounded(std::string_view line) {
    // The library builds the tree without recursion; the callback sees each
    // container open with its depth, and a line that goes too deep keeps no
    // containers at all, so nothing deep is ever built.
    bool too_deep = false;
    auto bounded = [&too_deep](int depth, typename Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxLineNesting)
            too_deep = true;
        return !too_deep;
    };
    Json value = Json::parse(line, bounded, false);
    if (too_deep) return Json(Json::value_t::discarded);
    return value;
}

template <class Json>
const Json& member_of(const Json& v, std::string_view key) {
    static const Json null_value;
    if (!v.is_object()) return null_value;
    auto it = v.find(key);
    return it == v.end() ? null_value : *it;
}

}  // namespace

nlohmann::json parse_agent_line(std::string_view line) { return parse_bounded<nlohmann::json>(line); }

nlohmann::ordered_json parse_agent_line_in_order(std::string_view line) { return parse_bounded<nlohmann::ordered_json>(line); }

const nlohmann::json& member(const nlohmann::json& v, std::string_view key) { return member_of(v, key); }

const nlohmann::ordered_json& member(const nlohmann::ordered_json& v, std::string_view key) { return member_of(v, key); }

std::string text_of(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
    return text;
}

std::uint64_t unsigned_of(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        return i < 0 ? 0 : std::uint64_t(i);
    }
    return 0;
}

std::int64_t signed_of(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? 0 : std::int64_t(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return 0;
}

double number_of(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return double(v.get<std::uint64_t>());
    if (v.is_number_integer()) return double(v.get<std::int64_t>());
    if (v.is_number_float()) return v.get<double>();
    return 0.0;
}

}  // namespace orv::agent::detail
