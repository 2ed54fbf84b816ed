// The table of every Pine built-in function and variable: name, parameters,
// handler and flags. Built once per process on first lookup, then read-only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pine/error.hpp"
#include "pine/value.hpp"

namespace orv::pine {

struct SymbolContext;

// A built-in's result: a value, or a run-time error whose message is the
// text (its line is filled in by the interpreter).
using NativeResult = PineResult<Value>;

// A built-in's implementation: context, arguments (one per parameter, or as
// written for "*" entries) and the call site's state cell.
using NativeFn = NativeResult (*)(SymbolContext&, const std::vector<Value>&, Value& state);

struct NativeEntry {
    std::string_view name;
    std::vector<std::string_view> params;  // {"*"}: any number of positional arguments
    NativeFn handler = nullptr;            // null until the built-in's implementation is linked in
    bool has_state = false;
    bool is_pure = false;
    bool is_variable = false;

    bool variadic() const { return params.size() == 1 && params[0] == "*"; }
};

// The table, which the built-in families fill (natives/builtin_table.cpp).
const NativeEntry* native_lookup(std::string_view name);
std::size_t native_table_size();
// Every entry, in group order.
const std::vector<NativeEntry>& native_entries();

}  // namespace orv::pine
