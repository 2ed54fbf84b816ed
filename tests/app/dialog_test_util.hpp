// A symbol record for the dialog tests.
#pragma once

#include "core/symbol.hpp"

#include <string>

namespace orv::app::testing_util {

inline core::Symbol test_symbol(std::string id, std::string description,
                                core::AssetClass kind = core::AssetClass::Crypto) {
    core::Symbol s;
    s.id = std::move(id);
    s.description = std::move(description);
    s.kind = kind;
    return s;
}

}  // namespace orv::app::testing_util
