/*
 * Turns a tool call's arguments into a bar range and writes that range as CSV. bars_request sets
 * the count and the optional ends, bars_csv finds the matching rows by bisection, and
 * fmt_iso_time_ms and plain_number write times and unrounded numbers. The bars must come in
 * ascending time, or the bisection picks wrong rows. Nothing here loads bars; a range that starts
 * before the first one is reported in a closing note.
 */
#include "agent/tools/bar_tools.hpp"

#include "agent/tools/args.hpp"
#include "base/text.hpp"
#include "series/civil_date.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orv::agent {

std::string fmt_iso_time_ms(std::int64_t ms) {
    if (!series::has_civil_date(ms)) return {};
    const std::int64_t days = series::floor_days(ms);
    const auto date = series::civil_from_days(days);
    // The day is rounded down, so the rest is not negative before 1970 either: -1 ms belongs to
    // day -1 with 86,399,999 ms in it, which prints as 23:59:59.999.
    const std::int64_t in_day = ms - days * 86'400'000;
    const int h = int(in_day / 3'600'000), mi = int(in_day / 60'000 % 60), s = int(in_day / 1000 % 60),
              frac = int(in_day % 1000);
    char buf[64];
    // Years before 0 take a sign and six digits, as ISO 8601 writes them.
    int n = date.year < 0 ? std::snprintf(buf, sizeof buf, "-%06d", -int(date.year))
                          : std::snprintf(buf, sizeof buf, "%04d", int(date.year));
    std::string out(buf, std::size_t(n));
    n = std::snprintf(buf, sizeof buf, "-%02d-%02dT%02d:%02d:%02d", int(date.month), int(date.day), h, mi, s);
    out.append(buf, std::size_t(n));
    // 250 ms is written as ".250" and trimmed to ".25". The trimming stops before the point
    // because a non-zero fraction has a non-zero digit.
    if (frac) {
        n = std::snprintf(buf, sizeof buf, ".%03d", frac);
        std::string f(buf, std::size_t(n));
        while (f.back() == '0') f.pop_back();
        out += f;
    }
    return out + "Z";
}

std::string plain_number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // A double in fixed notation needs well under 400 characters, even the smallest with its three
    // hundred-odd leading zeros, so the conversion cannot run out of room and its error code is
    // not read.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

BarsRequest bars_request(const nlohmann::json& args) {
    BarsRequest r;
    // The limit is applied in 64 bits before the conversion to size_t, so a huge count cannot wrap
    // round to a small one.
    if (auto n = arg_count(args, "count")) r.count = *n == 0 ? 1 : std::size_t(std::min<std::uint64_t>(*n, 1000));
    if (args.is_object()) {
        // A time that cannot be read leaves the end open, just as a missing one does.
        if (auto it = args.find("from"); it != args.end()) r.from = parse_tool_time(*it);
        if (auto it = args.find("to"); it != args.end()) r.to = parse_tool_time(*it);
    }
    return r;
}

std::size_t count_bars_through(std::span<const series::Bar> bars, std::optional<std::int64_t> time) {
    if (!time) return bars.size();
    // upper_bound steps past bars equal to the time, which makes the "to" end inclusive.
    return std::size_t(std::upper_bound(bars.begin(), bars.end(), *time,
                                        [](std::int64_t v, const series::Bar& b) { return v < b.time; }) -
                       bars.begin());
}

std::string bars_csv(std::span<const series::Bar> bars, const BarsRequest& req, int decimals) {
    auto first_at = [&](std::int64_t t) {
        return std::size_t(std::lower_bound(bars.begin(), bars.end(), t,
                                            [](const series::Bar& b, std::int64_t v) { return b.time < v; }) -
                           bars.begin());
    };
    const std::size_t end = count_bars_through(bars, req.to);
    // With a start time the rows begin at the first bar at or after it, held at end so that a
    // start later than "to" gives no rows. Without one they are the latest: of 500 bars and a
    // count of 100, rows 400 to 499.
    const std::size_t start = req.from ? std::min(first_at(*req.from), end) : (end > req.count ? end - req.count : 0);
    // With a start time the count runs forward, so a range holding more bars than the count loses
    // its latest ones.
    const std::size_t last = std::min(start + req.count, end);
    std::string out = "time,open,high,low,close,volume\n";
    out.reserve(out.size() + (last - start) * 80);
    for (std::size_t i = start; i < last; ++i) {
        const auto& b = bars[i];
        out += fmt_iso_time_ms(b.time);
        for (double v : {b.open, b.high, b.low, b.close}) {
            out += ',';
            out += std::isfinite(v) ? base::fixed_number(v, std::clamp(decimals, 0, 17)) : plain_number(v);
        }
        out += ',';
        // Volume is written in full, because the decimals are those of the price.
        out += plain_number(b.volume);
        out += '\n';
    }
    // The note depends on the first bar held and not on the rows written, so it can follow a
    // header without rows.
    if (req.from && !bars.empty() && bars.front().time > *req.from)
        out += "# history starts at " + fmt_iso_time_ms(bars.front().time) + "\n";
    return out;
}

}  // namespace orv::agent
