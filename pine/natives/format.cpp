#include "pine/natives/format.hpp"

#include <cmath>
#include <limits>

#include "base/text.hpp"
#include "pine/natives/time_text.hpp"

namespace orv::pine {

namespace {

// The parts of a decimal pattern such as "$#,##0.00%".
struct NumberPattern {
    std::string prefix, suffix;
    int min_int = 1;
    int min_frac = 0, max_frac = 0;
    int grouping = 0;  // digits per group, 0 for none
    double scale = 1.0;
};

std::optional<NumberPattern> read_pattern(std::string_view p) {
    NumberPattern out;
    std::size_t begin = p.find_first_of("#0,.");
    if (begin == std::string_view::npos) return std::nullopt;
    std::size_t end = begin;
    while (end < p.size() && std::string_view("#0,.").find(p[end]) != std::string_view::npos) ++end;
    out.prefix = std::string(p.substr(0, begin));
    out.suffix = std::string(p.substr(end));
    std::string_view body = p.substr(begin, end - begin);
    std::string_view int_part = body, frac_part;
    if (auto dot = body.find('.'); dot != std::string_view::npos) {
        int_part = body.substr(0, dot);
        frac_part = body.substr(dot + 1);
    }
    int zeros = 0;
    for (char c : int_part)
        if (c == '0') ++zeros;
    out.min_int = std::max(zeros, 1);
    if (auto comma = int_part.rfind(','); comma != std::string_view::npos)
        out.grouping = int(int_part.size() - comma - 1);
    for (char c : frac_part) {
        if (c == '0') ++out.min_frac, ++out.max_frac;
        else if (c == '#') ++out.max_frac;
    }
    for (std::string_view affix : {std::string_view(out.prefix), std::string_view(out.suffix)}) {
        if (affix.find('%') != std::string_view::npos) out.scale = 100.0;
        else if (affix.find("\u2030") != std::string_view::npos) out.scale = 1000.0;
    }
    return out;
}

std::string group_digits(const std::string& digits, int grouping) {
    if (grouping <= 0) return digits;
    std::string out;
    const std::size_t g = std::size_t(grouping);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t left = digits.size() - i;  // digits from here to the end
        if (i != 0 && left % g == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string apply_pattern(double x, const NumberPattern& p) {
    if (std::isinf(x)) return p.prefix + (x < 0 ? "-" : "") + "Infinity" + p.suffix;
    const double v = x * p.scale;
    std::string fixed = base::fixed_number(std::fabs(v), p.max_frac);
    std::string int_digits = fixed, frac_digits;
    if (auto dot = fixed.find('.'); dot != std::string::npos) {
        int_digits = fixed.substr(0, dot);
        frac_digits = fixed.substr(dot + 1);
    }
    while (int(frac_digits.size()) > p.min_frac && frac_digits.back() == '0') frac_digits.pop_back();
    while (int_digits.size() > 1 && int_digits[0] == '0') int_digits.erase(0, 1);
    if (int(int_digits.size()) < p.min_int) int_digits.insert(0, std::size_t(p.min_int) - int_digits.size(), '0');
    bool all_zero = true;
    for (char c : int_digits + frac_digits)
        if (c != '0') all_zero = false;
    std::string out = p.prefix;
    if (std::signbit(v) && !all_zero) out += '-';
    out += group_digits(int_digits, p.grouping);
    if (!frac_digits.empty()) out += '.' + frac_digits;
    out += p.suffix;
    return out;
}

// Volumes shortened by thousands: 1234567 gives 1.235M.
std::string format_volume(double x) {
    static constexpr const char* kSuffix[] = {"", "K", "M", "B", "T"};
    double a = std::fabs(x);
    int k = 0;
    while (a >= 1000.0 && k < 4) {
        a /= 1000.0;
        ++k;
    }
    NumberPattern p;
    p.max_frac = 3;
    return apply_pattern(std::copysign(a, x), p) + kSuffix[k];
}

std::string strip_format_prefix(std::string_view s) {
    return std::string(s.starts_with("format.") ? s.substr(7) : s);
}

}  // namespace

std::string format_number(double x, std::string_view pattern) {
    if (std::isnan(x)) return "NaN";
    const std::string name = strip_format_prefix(pattern);
    if (name == "percent") return apply_pattern(x, *read_pattern("#,##0.00%"));
    if (name == "volume") return format_volume(x);
    if (name == "price" || name == "inherit" || name == "mintick") return float_to_string(x);
    auto p = read_pattern(pattern);
    if (!p) return std::string(pattern) + float_to_string(x);
    return apply_pattern(x, *p);
}

std::string format_mintick(double x, double tick) {
    if (std::isnan(x)) return "NaN";
    if (!(tick > 0) || !std::isfinite(tick)) return float_to_string(x);
    const double rounded = std::floor(x / tick + 0.5) * tick;
    int decimals = 0;
    for (; decimals < 12; ++decimals) {
        const double scaled = tick * std::pow(10.0, decimals);
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9) break;
    }
    if (std::isinf(rounded)) return float_to_string(rounded);
    return base::fixed_number(rounded, decimals);
}

std::string value_to_string(const Value& v, std::optional<std::string_view> pattern, double mintick) {
    if (pattern && (v.tag == ValueTag::Int || v.tag == ValueTag::Float)) {
        const double x = v.tag == ValueTag::Int ? double(v.i) : v.f;
        if (*pattern == "format.mintick") return format_mintick(x, mintick);
        return format_number(x, *pattern);
    }
    switch (v.tag) {
        case ValueTag::Na: return "NaN";
        case ValueTag::Bool: return v.flag ? "true" : "false";
        case ValueTag::Int: return std::to_string(v.i);
        case ValueTag::Float: return float_to_string(v.f);
        case ValueTag::Color: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            std::string out = "#";
            for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v.small >> shift) & 0xF];
            return out;
        }
        case ValueTag::String: return std::string(v.text());
        case ValueTag::Tuple: {
            std::string out = "[";
            if (v.tuple) {
                for (std::size_t i = 0; i < v.tuple->size(); ++i) {
                    if (i) out += ", ";
                    out += value_to_string((*v.tuple)[i], std::nullopt, mintick);
                }
            }
            return out + "]";
        }
        case ValueTag::Object: return "object";
        default: return "NaN";
    }
}

namespace {

double number_of(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1.0 : 0.0;
        case ValueTag::Int: return double(v.i);
        case ValueTag::Float: return v.f;
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}

std::string date_of(const Value& v, std::string_view pattern) {
    std::int64_t t = 0;
    switch (v.tag) {
        case ValueTag::Bool: t = v.flag ? 1 : 0; break;
        case ValueTag::Int: t = v.i; break;
        case ValueTag::Float:
            if (!std::isfinite(v.f)) return "NaN";
            if (v.f >= 9.2233720368547758e18) t = std::numeric_limits<std::int64_t>::max();
            else if (v.f <= -9.2233720368547758e18) t = std::numeric_limits<std::int64_t>::min();
            else t = std::int64_t(v.f);
            break;
        default: return "NaN";
    }
    return format_time_text(t, pattern, TimeZone::utc());
}

// One or more digits after an optional '+', fitting 64 bits unsigned.
std::optional<std::uint64_t> read_index(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = std::uint64_t(c - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::string placeholder_text(std::string_view inside, std::span<const Value> args, double mintick, bool& ok) {
    static const Value na;
    std::string_view index_text = inside, rest;
    bool has_type = false;
    if (auto comma = inside.find(','); comma != std::string_view::npos) {
        index_text = inside.substr(0, comma);
        rest = inside.substr(comma + 1);
        has_type = true;
    }
    auto index = read_index(base::trim(index_text));
    if (!index) {
        ok = false;
        return {};
    }
    ok = true;
    const Value& v = *index < args.size() ? args[std::size_t(*index)] : na;
    if (!has_type) return value_to_string(v, std::nullopt, mintick);
    std::string_view type = rest, style;
    bool has_style = false;
    if (auto comma = rest.find(','); comma != std::string_view::npos) {
        type = rest.substr(0, comma);
        style = base::trim(rest.substr(comma + 1));
        has_style = true;
    }
    type = base::trim(type);
    if (type == "number") {
        const double x = number_of(v);
        if (!has_style) return format_number(x, "#,###.###");
        if (style == "integer") return format_number(x, "#,###");
        if (style == "percent") return format_number(x, "#,###%");
        if (style == "currency") return "$" + format_number(x, "#,##0.00");
        return format_number(x, style);
    }
    if (type == "date" || type == "time") return date_of(v, has_style ? style : "yyyy-MM-dd HH:mm");
    return value_to_string(v, std::nullopt, mintick);
}

}  // namespace

std::string expand_format_string(std::string_view format, std::span<const Value> args, double mintick) {
    std::string out;
    std::size_t pos = 0;
    while (pos < format.size()) {
        const std::size_t open = format.find('{', pos);
        if (open == std::string_view::npos) break;
        const std::size_t close = format.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out.append(format.substr(pos, open - pos));
        bool ok = false;
        std::string text = placeholder_text(format.substr(open + 1, close - open - 1), args, mintick, ok);
        if (ok) out += text;
        else out.append(format.substr(open, close - open + 1));
        pos = close + 1;
    }
    out.append(format.substr(pos));
    return out;
}

std::string log_message(std::span<const Value> args, double mintick) {
    if (args.empty()) return {};
    if (args.size() == 1 || args[0].tag != ValueTag::String) return value_to_string(args[0], std::nullopt, mintick);
    return expand_format_string(args[0].text(), args.subspan(1), mintick);
}

std::string log_line(std::int64_t bar_time, std::string_view level, std::string_view message,
                     const TimeZone& script_zone) {
    std::string out = "[";
    out += format_time_text(bar_time, "yyyy-MM-dd HH:mm", script_zone);
    out += "] ";
    out += level;
    out += ": ";
    out += message;
    return out;
}

void append_log_line(std::vector<std::string>& log, std::string line) {
    if (log.size() >= kMaxLogLines) log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() - kMaxLogLines + 1));
    log.push_back(std::move(line));
}

}  // namespace orv::pine
