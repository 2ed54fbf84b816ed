/*
 * Keeps a declaration's named properties and turns the text or number stored as an input's default
 * into a constant Value. Option and colour defaults arrive as text, so input_const_value sends
 * them through the small readers here, which yield zero for text they cannot read.
 */
#include "pine/program.hpp"

#include <charconv>
#include <cmath>

#include "base/text.hpp"
#include "pine/unicode.hpp"

namespace orv::pine {

// A repeated key overwrites its value in place, so the entry keeps the position of its first set.
void DeclProps::set(const std::string& key, PropValue v) {
    for (auto& [k, old] : entries)
        if (k == key) {
            old = std::move(v);
            return;
        }
    entries.emplace_back(key, std::move(v));
}

// The pointer reaches into entries: a later set that appends may reallocate the vector and leave
// it dangling.
const PropValue* DeclProps::find(std::string_view key) const {
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

std::optional<std::uint32_t> parse_hex_color(std::string_view text) {
    std::string_view t = detail::trim_white(text);
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    // Stored inputs may carry a sign where the first digit belongs ("+1234567"): it reads as a 0.
    if (t.size() == 8 && t[0] == '+') return base::hex_colour_digits("0" + std::string(t.substr(1)));
    return base::hex_colour_digits(t);
}

namespace {

std::int64_t parse_option_int(const std::string& s) {
    std::string_view t = s;
    bool neg = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return 0;
    for (char c : t)
        if (c < '0' || c > '9') return 0;
    // The minus goes back on before conversion, since -9223372036854775808 fits while its
    // magnitude alone does not. A plus stays off because from_chars rejects it. Overflow gives 0.
    std::string full = (neg ? "-" : "") + std::string(t);
    std::int64_t v = 0;
    auto r = std::from_chars(full.data(), full.data() + full.size(), v);
    return r.ec == std::errc() && r.ptr == full.data() + full.size() ? v : 0;
}

double parse_option_float(const std::string& s) {
    std::string lower;
    for (char c : s) lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::string_view t = lower;
    bool neg = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t == "inf" || t == "infinity") return neg ? -INFINITY : INFINITY;
    if (t == "nan") return NAN;
    std::string norm(t);
    // Gives a bare point its leading zero: "-.5" loses its sign, becomes "0.5" and returns as
    // -0.5.
    if (!norm.empty() && norm[0] == '.') norm.insert(norm.begin(), '0');
    double v = 0;
    auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    if (norm.empty() || r.ec != std::errc() || r.ptr != norm.data() + norm.size()) return 0.0;
    return neg ? -v : v;
}

}  // namespace

Value input_const_value(const std::vector<ScriptInput>& inputs, std::uint16_t index) {
    if (index >= inputs.size()) return Value::na();
    const ScriptInput& in = inputs[index];
    return std::visit(
        [&](const auto& d) -> Value {
            using T = std::decay_t<decltype(d)>;
            // The stored type decides first; the input's kind matters only for text, where "20" is
            // the integer 20 under IntOptions but stays a string under String.
            if constexpr (std::is_same_v<T, std::int64_t>) return Value::integer(d);
            else if constexpr (std::is_same_v<T, double>) return Value::floating(d);
            else if constexpr (std::is_same_v<T, bool>) return Value::boolean(d);
            else {
                switch (in.kind) {
                    case InputKind::Color: return Value::color(parse_hex_color(d).value_or(0));
                    case InputKind::IntOptions: return Value::integer(parse_option_int(d));
                    case InputKind::FloatOptions: return Value::floating(parse_option_float(d));
                    default: return Value::string(d);
                }
            }
        },
        in.default_value);
}

}  // namespace orv::pine
