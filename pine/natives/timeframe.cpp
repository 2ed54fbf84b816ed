#include "pine/natives/timeframe.hpp"

#include <cmath>

#include "pine/timeframe_text.hpp"

namespace orv::pine {

using core::TimeUnit;

Value timeframe_period(core::Timeframe chart, std::uint8_t version) {
    return Value::string(timeframe_text(chart.count, chart.unit, version));
}

Value timeframe_multiplier(core::Timeframe chart) {
    return Value::integer(chart.unit == TimeUnit::Hour ? std::int64_t(chart.count) * 60 : std::int64_t(chart.count));
}

std::optional<bool> timeframe_unit_test(std::string_view name, core::Timeframe chart) {
    const TimeUnit u = chart.unit;
    if (name == "timeframe.isintraday") return u == TimeUnit::Second || u == TimeUnit::Minute || u == TimeUnit::Hour;
    if (name == "timeframe.isdaily") return u == TimeUnit::Day;
    if (name == "timeframe.isweekly") return u == TimeUnit::Week;
    if (name == "timeframe.ismonthly") return u == TimeUnit::Month;
    if (name == "timeframe.isdwm") return u == TimeUnit::Day || u == TimeUnit::Week || u == TimeUnit::Month;
    if (name == "timeframe.isseconds") return u == TimeUnit::Second;
    if (name == "timeframe.isminutes") return u == TimeUnit::Minute || u == TimeUnit::Hour;
    if (name == "timeframe.isticks") return false;
    return std::nullopt;
}

PineResult<core::Timeframe> timeframe_arg(const Value& v, core::Timeframe chart) {
    if (v.tag != ValueTag::String || v.text().empty()) return chart;
    auto tf = parse_timeframe(v.text());
    if (!tf) return pine_fail(not_a_timeframe(v.text()), 0);
    return *tf;
}

PineResult<Value> timeframe_in_seconds(const Value& v, core::Timeframe chart) {
    auto tf = timeframe_arg(v, chart);
    if (!tf) return pine_fail(tf.error());
    if (tf->unit == TimeUnit::Month) return Value::floating(double(tf->count) * 2'628'003.0);
    return Value::floating(double(std::int64_t(tf->count) * core::unit_ms(tf->unit)) / 1000.0);
}

Value timeframe_from_seconds(const Value& seconds, std::uint8_t version) {
    double x = 0;
    switch (seconds.tag) {
        case ValueTag::Float:
            if (std::isnan(seconds.f)) return Value::na();
            x = seconds.f;
            break;
        case ValueTag::Int: x = double(seconds.i); break;
        case ValueTag::Bool: x = seconds.flag ? 1.0 : 0.0; break;
        default: return Value::na();
    }
    x = std::min(std::max(x, 1.0), 4'294'967'295.0);
    const auto s = std::uint32_t(x);
    if (s < 60) return Value::string(timeframe_text(s, TimeUnit::Second, version));
    if (s < 86'400) return Value::string(timeframe_text(s / 60, TimeUnit::Minute, version));
    if (s < 604'800) return Value::string(timeframe_text(s / 86'400, TimeUnit::Day, version));
    if (s < 2'592'000) return Value::string(timeframe_text(s / 604'800, TimeUnit::Week, version));
    return Value::string(timeframe_text(s / 2'592'000, TimeUnit::Month, version));
}

PineResult<Value> timeframe_change(std::optional<std::int64_t>& previous, const Value& v, core::Timeframe chart,
                                   std::int64_t bar_time, const TimeZone& script_zone) {
    auto tf = timeframe_arg(v, chart);
    if (!tf) return pine_fail(tf.error());
    const std::int64_t start = period_start(tf->count, tf->unit, bar_time, script_zone);
    const bool changed = previous && *previous != start;
    previous = start;
    return Value::boolean(changed);
}

}  // namespace orv::pine
