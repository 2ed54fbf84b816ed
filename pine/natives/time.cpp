/*
 * Resolves the arguments of a time()/time_close() call and turns a bar's open time into the
 * answer. bar_time_at settles the zone first, since the session test and the period arithmetic
 * both use it, then filters by session, then moves the time to the requested timeframe.
 */
#include "pine/natives/time.hpp"

#include <date/tz.h>

#include <charconv>
#include <cmath>

#include "base/text.hpp"
#include "core/markets.hpp"
#include "pine/natives/args.hpp"
#include "pine/timeframe_text.hpp"

namespace orv::pine {

std::string not_a_timeframe(std::string_view text) {
    std::string out = "\"";
    out += text;
    out += "\" isn't a timeframe.";
    return out;
}

std::int64_t bars_back_arg(const Value& v) {
    const std::int64_t n = arg_int(v).value_or(0);
    return n < 0 ? 0 : n;
}

TimeZone zone_arg_or(const Value& v, const TimeZone& script_zone) {
    if (v.tag != ValueTag::String || v.text().empty()) return script_zone;
    auto z = parse_timezone_arg(v.text());
    return z ? *z : script_zone;
}

PineResult<Value> bar_time_at(std::int64_t t, const std::vector<Value>& args, core::Timeframe chart,
                              const TimeZone& script_zone, bool is_close) {
    static const Value na;
    auto arg = [&](std::size_t i) -> const Value& { return i < args.size() ? args[i] : na; };
    const TimeZone zone = zone_arg_or(arg(2), script_zone);
    const Value& session = arg(1);
    // Tested on the bar's own open time, before t moves to a period start and before the timeframe
    // is parsed: outside the session even a bad timeframe text gives na, not an error.
    if (session.tag == ValueTag::String && !session.text().empty() && !in_session(session.text(), t, zone))
        return Value::na();
    core::Timeframe tf = chart;
    const Value& tf_arg = arg(0);
    if (tf_arg.tag == ValueTag::String && !tf_arg.text().empty()) {
        auto parsed = parse_timeframe(tf_arg.text());
        if (!parsed) return pine_fail(not_a_timeframe(tf_arg.text()), 0);
        tf = *parsed;
        if (!(tf == chart)) t = period_start(tf.count, tf.unit, t, zone);
    }
    if (is_close) t = add_timeframe(tf.count, tf.unit, t, zone);
    return Value::integer(t);
}

}  // namespace orv::pine
