// Index members named by id alone, for the custom-index tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/symbol.hpp"

namespace orv::engine::indices::testing {

inline std::vector<core::Symbol> member_symbols(std::initializer_list<const char*> ids) {
    std::vector<core::Symbol> out;
    for (const char* id : ids) {
        out.emplace_back();
        out.back().id = id;
    }
    return out;
}

}  // namespace orv::engine::indices::testing
