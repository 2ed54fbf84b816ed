// The raw built-in name lists: name, comma-separated parameters ("*" for any
// number of arguments) and flags (S keeps state, P pure, V readable bare).
#pragma once

#include <vector>

namespace orv::pine::detail {

struct BuiltinName {
    const char* name;
    const char* params;
    const char* flags;
};

const std::vector<BuiltinName>& core_builtin_names();
const std::vector<BuiltinName>& ta_builtin_names();
const std::vector<BuiltinName>& strategy_builtin_names();
const std::vector<BuiltinName>& collections_builtin_names();
const std::vector<BuiltinName>& drawings_builtin_names();

}  // namespace orv::pine::detail
