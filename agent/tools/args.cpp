#include "agent/tools/args.hpp"

#include "base/text.hpp"
#include "series/civil_date.hpp"

#include <cmath>
#include <limits>

namespace orv::agent {

using nlohmann::json;

namespace {

const json* find_arg(const json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

// Digits of a fixed width at `pos`; nothing when any is not a digit.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t width) {
    if (pos + width > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && series::is_leap_year(y) ? 29 : kDays[m - 1];
}

std::optional<std::int64_t> parse_date_text(std::string_view s) {
    const auto y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
    if (!y || !mo || !d || s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    if (*mo < 1 || *mo > 12 || *d < 1 || unsigned(*d) > days_in_month(*y, unsigned(*mo))) return std::nullopt;
    std::int64_t ms = series::days_from_civil(*y, unsigned(*mo), unsigned(*d)) * 86'400'000;
    std::string_view rest = s.substr(10);
    if (rest.empty()) return ms;
    if (rest[0] != 'T' && rest[0] != ' ') return std::nullopt;
    const auto h = digits(rest, 1, 2), mi = digits(rest, 4, 2);
    if (!h || !mi || rest.size() < 6 || rest[3] != ':' || *h > 23 || *mi > 59) return std::nullopt;
    ms += (std::int64_t(*h) * 60 + *mi) * 60'000;
    rest = rest.substr(6);
    if (rest.size() >= 3 && rest[0] == ':') {
        const auto sec = digits(rest, 1, 2);
        if (!sec || *sec > 59) return std::nullopt;
        ms += std::int64_t(*sec) * 1000;
        rest = rest.substr(3);
    }
    if (rest.empty() || rest == "Z" || rest == "z") return ms;
    return std::nullopt;
}

}  // namespace

std::string_view arg_str(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    if (!m || !m->is_string()) return {};
    return base::trim(m->get_ref<const std::string&>());
}

std::string arg_string(const json& args, std::string_view key) { return std::string(arg_str(args, key)); }

std::string arg_str_raw(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    return m && m->is_string() ? m->get<std::string>() : std::string();
}

std::vector<std::string> arg_text_list(const json& args, std::string_view key) {
    std::vector<std::string> out;
    const json* m = find_arg(args, key);
    if (!m) return out;
    if (m->is_array()) {
        for (const auto& e : *m)
            if (e.is_string()) out.push_back(e.get<std::string>());
        return out;
    }
    if (!m->is_string()) return out;
    const std::string_view text = m->get_ref<const std::string&>();
    for (std::size_t start = 0; start <= text.size();) {
        const auto comma = text.find(',', start);
        const auto piece = base::trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty()) out.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

std::optional<double> arg_f64(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    if (!m) return std::nullopt;
    if (m->is_number()) return m->get<double>();
    if (!m->is_string()) return std::nullopt;
    const std::string_view text = base::trim(m->get_ref<const std::string&>());
    const std::string lower = base::to_lower(text);
    const std::string_view body = lower.starts_with('-') || lower.starts_with('+') ? std::string_view(lower).substr(1) : lower;
    const double sign = lower.starts_with('-') ? -1.0 : 1.0;
    if (body == "inf" || body == "infinity") return sign * std::numeric_limits<double>::infinity();
    if (body == "nan") return std::numeric_limits<double>::quiet_NaN();
    return base::parse_number(text);
}

std::uint64_t whole_number(double v) {
    if (std::isnan(v) || v <= 0) return 0;
    const double r = std::round(v);
    if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(r);
}

std::optional<std::uint64_t> arg_count(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    if (!m) return std::nullopt;
    if (m->is_number_unsigned()) return m->get<std::uint64_t>();
    if (m->is_number_integer() && m->get<std::int64_t>() >= 0) return std::uint64_t(m->get<std::int64_t>());
    return std::nullopt;
}

std::optional<bool> arg_flag(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    if (!m || !m->is_boolean()) return std::nullopt;
    return m->get<bool>();
}

std::optional<std::int64_t> parse_tool_time(const json& value) {
    if (value.is_number()) {
        const double v = value.get<double>();
        if (!std::isfinite(v)) return std::nullopt;
        const double ms = std::fabs(v) > 100'000'000'000.0 ? v : v * 1000.0;
        constexpr double kMax = double(std::numeric_limits<std::int64_t>::max());
        if (ms >= kMax) return std::numeric_limits<std::int64_t>::max();
        if (ms <= -kMax) return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(ms);
    }
    if (!value.is_string()) return std::nullopt;
    return parse_date_text(base::trim(value.get_ref<const std::string&>()));
}

std::string loose_key(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = base::next_code_point(text, pos);
        const bool ascii_alnum = (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
        // Letters beyond ASCII are kept as they are; white space and
        // punctuation are what the rule removes.
        if (ascii_alnum || (cp >= 0x80 && !base::is_white_space(cp) && cp != 0x2014 && cp != 0x2013)) base::append_utf8(out, cp);
    }
    return base::to_lower(out);
}

}  // namespace orv::agent
