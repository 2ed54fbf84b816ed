// Walking provider replies without exceptions: a missing member, an element
// of another kind or an empty array all read as nothing.
#pragma once

#include "data/json.hpp"

#include <cstdint>
#include <limits>
#include <optional>

namespace orv::data::json_walk {

inline const nlohmann::json* member(const nlohmann::json* o, const char* key) {
    if (o == nullptr || !o->is_object()) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &*it;
}

inline const nlohmann::json* member(const nlohmann::json& o, const char* key) { return member(&o, key); }

inline const nlohmann::json* first_element(const nlohmann::json* a) {
    if (a == nullptr || !a->is_array() || a->empty()) return nullptr;
    return &(*a)[0];
}

// A JSON integer that fits a signed 64-bit number (floats are not integers here).
inline std::optional<std::int64_t> int64_of(const nlohmann::json* v) {
    if (v == nullptr) return std::nullopt;
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
}

inline std::optional<double> number_of(const nlohmann::json* v) {
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

}  // namespace orv::data::json_walk
