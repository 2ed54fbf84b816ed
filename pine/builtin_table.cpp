// The table is a name index over the five groups of built-in names. The
// handlers of the value-only built-ins that the compiler folds live here;
// the rest are filled in by the runtime's built-in modules.
#include "pine/builtin_table.hpp"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "pine/builtin_names.hpp"
#include "pine/natives/handlers.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine {

namespace {

using Args = std::vector<Value>;
using Out = NativeResult;

const Value& arg(const Args& a, std::size_t i) {
    static const Value na;
    return i < a.size() ? a[i] : na;
}

double arg_float(const Args& a, std::size_t i) { return numeric_view(arg(a, i)); }

std::uint8_t alpha_of_transp(double t) {
    if (std::isnan(t)) return 0;
    double c = std::min(100.0, std::max(0.0, t));
    return std::uint8_t(std::round((100.0 - c) * 255.0 / 100.0));
}

Out h_na(SymbolContext&, const Args& a, Value&) { return Value::boolean(is_na(arg(a, 0))); }

Out h_first_arg(SymbolContext&, const Args& a, Value&) {
    const Value& v = arg(a, 0);
    return v.is_absent() ? Value::na() : v;
}

Out h_color_new(SymbolContext&, const Args& a, Value&) {
    const Value& c = arg(a, 0);
    if (c.tag != ValueTag::Color) return Value::na();
    double t = arg_float(a, 1);
    if (std::isnan(t)) return c;
    return Value::color((c.small & 0xFFFFFF00u) | alpha_of_transp(t));
}

Out h_color_rgb(SymbolContext&, const Args& a, Value&) {
    std::uint32_t rgb = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const Value& v = arg(a, i);
        if (!(v.tag == ValueTag::Bool || v.tag == ValueTag::Int || v.tag == ValueTag::Float) || is_na(v))
            return Value::na();
        double x = std::min(255.0, std::max(0.0, numeric_view(v)));
        rgb = (rgb << 8) | std::uint32_t(std::round(x));
    }
    double t = arg_float(a, 3);
    return Value::color((rgb << 8) | alpha_of_transp(std::isnan(t) ? 0.0 : t));
}

template <int Shift>
Out h_color_byte(SymbolContext&, const Args& a, Value&) {
    const Value& c = arg(a, 0);
    if (c.tag != ValueTag::Color) return Value::na();
    return Value::floating(double((c.small >> Shift) & 0xFF));
}

Out h_color_t(SymbolContext&, const Args& a, Value&) {
    const Value& c = arg(a, 0);
    if (c.tag != ValueTag::Color) return Value::na();
    return Value::floating(std::round((255.0 - double(c.small & 0xFF)) * 100.0 / 255.0));
}

template <bool Max>
Out h_math_extreme(SymbolContext&, const Args& a, Value&) {
    if (a.empty()) return Value::na();
    bool all_int = true;
    for (const auto& v : a) {
        if (v.tag == ValueTag::Na) return Value::na();
        if (v.tag != ValueTag::Int) all_int = false;
    }
    if (all_int) {
        std::int64_t best = a[0].i;
        for (const auto& v : a)
            if (Max ? v.i > best : v.i < best) best = v.i;
        return Value::integer(best);
    }
    double best = numeric_view(a[0]);
    for (const auto& v : a) {
        double x = numeric_view(v);
        if (Max ? x > best : x < best) best = x;
    }
    return Value::floating(best);
}

Out h_str_length(SymbolContext&, const Args& a, Value&) {
    const Value& s = arg(a, 0);
    if (s.tag != ValueTag::String) return Value::na();
    std::int64_t n = 0;
    for (unsigned char ch : s.text())
        if ((ch & 0xC0) != 0x80) ++n;
    return Value::integer(n);
}

Out h_str_repeat(SymbolContext&, const Args& a, Value&) {
    const Value& s = arg(a, 0);
    if (s.tag != ValueTag::String) return Value::na();
    const Value& n = arg(a, 1);
    if (n.tag != ValueTag::Int && n.tag != ValueTag::Float) return Value::na();
    double count_f = numeric_view(n);
    if (std::isnan(count_f) || count_f < 0) return Value::na();
    std::string sep = arg(a, 2).tag == ValueTag::String ? std::string(arg(a, 2).text()) : std::string();
    double total = std::trunc(count_f) * double(s.text().size() + sep.size());
    if (total > 1000000.0) return pine_fail("str.repeat would make a string over a million characters.", 0);
    auto count = std::int64_t(count_f);
    std::string out;
    for (std::int64_t i = 0; i < count; ++i) {
        if (i) out += sep;
        out += s.text();
    }
    return Value::string(std::move(out));
}

NativeFn handler_for(std::string_view name) {
    static const std::unordered_map<std::string_view, NativeFn> handlers = {
        {"na", h_na},
        {"color", h_first_arg},
        {"ticker.modify", h_first_arg},
        {"strategy.convert_to_account", h_first_arg},
        {"strategy.convert_to_symbol", h_first_arg},
        {"color.new", h_color_new},
        {"color.rgb", h_color_rgb},
        {"color.r", h_color_byte<24>},
        {"color.g", h_color_byte<16>},
        {"color.b", h_color_byte<8>},
        {"color.t", h_color_t},
        {"math.max", h_math_extreme<true>},
        {"math.min", h_math_extreme<false>},
        {"str.length", h_str_length},
        {"str.repeat", h_str_repeat},
    };
    auto it = handlers.find(name);
    return it == handlers.end() ? nullptr : it->second;
}

struct Table {
    std::vector<NativeEntry> entries;
    std::unordered_map<std::string_view, const NativeEntry*> by_name;
};

void add_group(std::vector<NativeEntry>& out, const std::vector<detail::BuiltinName>& names) {
    for (const auto& n : names) {
        NativeEntry e;
        e.name = n.name;
        std::string_view p = n.params;
        while (!p.empty()) {
            auto comma = p.find(',');
            e.params.push_back(p.substr(0, comma));
            if (comma == std::string_view::npos) break;
            p.remove_prefix(comma + 1);
        }
        std::string_view f = n.flags;
        e.has_state = f.find('S') != std::string_view::npos;
        e.is_pure = f.find('P') != std::string_view::npos;
        e.is_variable = f.find('V') != std::string_view::npos;
        // The built-in modules' handlers first; the value-only ones here fill the rest.
        e.handler = find_native_handler(e.name);
        if (!e.handler) e.handler = handler_for(e.name);
        out.push_back(std::move(e));
    }
}

const Table& table() {
    static const Table t = [] {
        Table t;
        add_group(t.entries, detail::core_builtin_names());
        add_group(t.entries, detail::ta_builtin_names());
        add_group(t.entries, detail::strategy_builtin_names());
        add_group(t.entries, detail::collections_builtin_names());
        add_group(t.entries, detail::drawings_builtin_names());
        for (const auto& e : t.entries) t.by_name[e.name] = &e;
        return t;
    }();
    return t;
}

}  // namespace

const NativeEntry* native_lookup(std::string_view name) {
    const auto& t = table();
    auto it = t.by_name.find(name);
    return it == t.by_name.end() ? nullptr : it->second;
}

std::size_t native_table_size() { return table().by_name.size(); }

const std::vector<NativeEntry>& native_entries() { return table().entries; }

}  // namespace orv::pine
