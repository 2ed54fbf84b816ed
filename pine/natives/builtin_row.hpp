// One row of a built-in family's table: the Pine name, its parameters, its
// flags and its handler, declared side by side. The built-in table is the
// union of the family tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pine/builtin_table.hpp"

namespace orv::pine {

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
    const NumericCall* numeric = nullptr;
    const PureNumeric* pure_numeric = nullptr;
};

using BuiltinRows = std::span<const BuiltinRow>;

// A Pine name as a template argument, so that one handler template can serve
// a family of names that differ only in the name they pass on.
template <std::size_t N>
struct BuiltinName {
    char text[N]{};
    consteval BuiltinName(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

}  // namespace orv::pine
