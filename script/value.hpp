// The value that crosses between the script host and a script engine:
// host-call arguments and results, `syminfo`, and a script's saved `state`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv::script {

struct ScriptValue;
using ScriptList = std::vector<ScriptValue>;
using ScriptMap = std::vector<std::pair<std::string, ScriptValue>>;  // in the order added

enum class ValueTag : std::uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, List = 4, Map = 5 };

struct ScriptValue {
    std::variant<std::monostate, bool, double, std::string, ScriptList, ScriptMap> data;

    ScriptValue() = default;
    ScriptValue(std::nullptr_t) {}
    ScriptValue(bool b) : data(b) {}
    ScriptValue(double d) : data(d) {}
    ScriptValue(int i) : data(double(i)) {}
    ScriptValue(const char* s) : data(std::string(s)) {}
    ScriptValue(std::string s) : data(std::move(s)) {}
    ScriptValue(ScriptList l) : data(std::move(l)) {}
    ScriptValue(ScriptMap m) : data(std::move(m)) {}

    ValueTag tag() const { return ValueTag(data.index()); }
    bool is_null() const { return data.index() == 0; }
    bool is_bool() const { return data.index() == 1; }
    bool is_number() const { return data.index() == 2; }
    bool is_string() const { return data.index() == 3; }
    bool is_list() const { return data.index() == 4; }
    bool is_map() const { return data.index() == 5; }
    bool as_bool() const { return std::get<bool>(data); }
    double as_number() const { return std::get<double>(data); }
    const std::string& as_string() const { return std::get<std::string>(data); }
    const ScriptList& as_list() const { return std::get<ScriptList>(data); }
    const ScriptMap& as_map() const { return std::get<ScriptMap>(data); }
    ScriptList& as_list() { return std::get<ScriptList>(data); }
    ScriptMap& as_map() { return std::get<ScriptMap>(data); }

    // First entry of a map with this key; nullptr for other values or no such key.
    const ScriptValue* get(std::string_view key) const;
};

// The display text of a value, for logs, alerts and messages.
std::string script_value_text(const ScriptValue& v);
// A number as script_value_text writes it.
std::string script_number_text(double d);

// "a number" of the host's argument rules: a number as it is, a bool as 1 or 0,
// anything else NaN.
double script_number(const ScriptValue* v);
inline double script_number(const ScriptValue& v) { return script_number(&v); }

// Converting script values costs memory outside the engine's own accounting, so
// every conversion out of an engine keeps within this many (estimated) bytes;
// a shared table or a huge array length ends in kValueTooLarge, not in an
// exhausted program.
inline constexpr std::size_t kValueBudgetBytes = 268'435'456;
inline constexpr std::string_view kValueTooLarge =
    "The script's data is too large to copy (over 256 MiB). Look for a table or array that "
    "refers to itself many times or has a huge length.";
// Estimated cost of one converted value (its slot) and of one map key.
inline constexpr std::size_t kValueNodeCost = sizeof(ScriptValue) + 16;

// Keeps the running total of one conversion.
struct ValueBudget {
    std::size_t used = 0;
    bool exceeded = false;
    // Charges `bytes`; false (and `exceeded`) once the total passes the budget.
    bool charge(std::size_t bytes) {
        if (exceeded) return false;
        used += bytes;
        if (used > kValueBudgetBytes) exceeded = true;
        return !exceeded;
    }
};

// Stable sort of map entries by the UTF-8 bytes of their keys.
void sort_map_by_key(ScriptMap& m);

// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_sanitize(std::string_view bytes);

// Host-function arguments: the i-th one, or null past the end; a member of
// the i-th one when it is a map.
inline const ScriptValue* arg(const ScriptList& a, std::size_t i) { return i < a.size() ? &a[i] : nullptr; }
inline const ScriptValue* arg_member(const ScriptList& a, std::size_t i, std::string_view key) {
    const ScriptValue* o = arg(a, i);
    return o ? o->get(key) : nullptr;
}

}  // namespace orv::script
