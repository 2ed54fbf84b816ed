// The table of every Pine built-in function and variable: name, parameters,
// handler and flags. Built once per process on first lookup, then read-only,
// from the families' rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

// One row of a built-in family's table: the Pine name, its parameters, its
// flags and its handler, declared side by side in the family's file.
enum class BuiltinFlag : std::uint8_t {
    State = 1,     // every call site keeps its own state cell
    Pure = 2,      // depends on its arguments alone; folded when they are constants
    Variable = 4,  // may be written without brackets
};

class BuiltinFlags {
public:
    constexpr BuiltinFlags() = default;
    constexpr BuiltinFlags(BuiltinFlag f) : bits_(std::uint8_t(f)) {}
    constexpr BuiltinFlags operator|(BuiltinFlags o) const { return from_bits(std::uint8_t(bits_ | o.bits_)); }
    constexpr bool has(BuiltinFlag f) const { return (bits_ & std::uint8_t(f)) != 0; }

private:
    static constexpr BuiltinFlags from_bits(std::uint8_t b) {
        BuiltinFlags f;
        f.bits_ = b;
        return f;
    }
    std::uint8_t bits_ = 0;
};

constexpr BuiltinFlags operator|(BuiltinFlag a, BuiltinFlag b) { return BuiltinFlags(a) | BuiltinFlags(b); }

inline constexpr BuiltinFlags kNoFlags{};
inline constexpr BuiltinFlags kState{BuiltinFlag::State};
inline constexpr BuiltinFlags kPure{BuiltinFlag::Pure};
inline constexpr BuiltinFlags kVariable{BuiltinFlag::Variable};
inline constexpr BuiltinFlags kStateVariable = BuiltinFlag::State | BuiltinFlag::Variable;

struct BuiltinRow {
    std::string_view name;
    std::string_view params;  // comma-separated; "*" takes any number of positional arguments
    BuiltinFlags flags;
    NativeFn handler = nullptr;  // null while the family is not implemented yet
};

using BuiltinRows = std::span<const BuiltinRow>;

// Every family's rows, in the order the table is built from. The compiler and
// the interpreter look names up here, below the built-ins they name, so this
// one function is declared here and defined above, where the families are
// (natives/builtin_families.cpp).
std::span<const BuiltinRows> builtin_families();

// The table: the union of the families' rows, indexed by name.
const NativeEntry* native_lookup(std::string_view name);
std::size_t native_table_size();
// Every entry, in group order.
const std::vector<NativeEntry>& native_entries();

}  // namespace orv::pine
