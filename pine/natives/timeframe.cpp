/*
 * Answers the timeframe.* names from the chart timeframe and the call's argument. The h_ handlers
 * take what they need from the SymbolContext and pass it to the plain functions above them, and
 * timeframe_builtins ties each script name to its handler. Only timeframe.change keeps something
 * between calls: its last period start, held in the state Value its handler is given.
 */
#include "pine/natives/timeframe.hpp"

#include <cmath>

#include "pine/timeframe_text.hpp"
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/handler_support.hpp"

namespace orv::pine {

using core::TimeUnit;

Value timeframe_period(core::Timeframe chart, std::uint8_t version) {
    return Value::string(timeframe_text(chart.count, chart.unit, version));
}

Value timeframe_multiplier(core::Timeframe chart) {
    // Hours are given in minutes, so a 4-hour chart gives 240; the other units give their own
    // count.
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
    // An hour chart counts as minutes here too, in step with timeframe_multiplier.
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
    // Months differ in length, so one fixed number of seconds is used for each: 3 months give
    // 7,884,009.
    if (tf->unit == TimeUnit::Month) return Value::floating(double(tf->count) * 2'628'003.0);
    return Value::floating(double(std::int64_t(tf->count) * core::unit_ms(tf->unit)) / 1000.0);
}

Value timeframe_from_seconds(const Value& seconds, std::uint8_t version) {
    double x = 0;
    switch (seconds.tag) {
        case ValueTag::Float:
            // NaN has to leave here: it would pass through the max and min below unchanged, and
            // converting it to an integer is undefined.
            if (std::isnan(seconds.f)) return Value::na();
            x = seconds.f;
            break;
        case ValueTag::Int: x = double(seconds.i); break;
        case ValueTag::Bool: x = seconds.flag ? 1.0 : 0.0; break;
        default: return Value::na();
    }
    // Brings the number into the range of uint32 so that the conversion is defined. Zero and
    // negative numbers become 1 second; a fraction is then dropped.
    x = std::min(std::max(x, 1.0), 4'294'967'295.0);
    const auto s = std::uint32_t(x);
    // The size picks the unit and the division drops the rest: 90 s gives 1 minute and 864,000 s,
    // ten days, gives 1 week. Hours are never chosen, so 5,400 s gives 90 minutes.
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
    // The first call has nothing to compare with and gives false. Period starts are compared, not
    // bar times, so bars within one period give false after its first.
    const bool changed = previous && *previous != start;
    previous = start;
    return Value::boolean(changed);
}

namespace {

using namespace handler_support;

// One handler is made per name, with the name as template argument; it must be one
// timeframe_unit_test knows, as any other would quietly give false.
template <BuiltinName N>
Out h_timeframe_test(SymbolContext& c, const Args&, Value&) {
    return Value::boolean(timeframe_unit_test(N.view(), c.chart_timeframe).value_or(false));
}
Out h_timeframe_period(SymbolContext& c, const Args&, Value&) { return timeframe_period(c.chart_timeframe, c.version); }
Out h_timeframe_multiplier(SymbolContext& c, const Args&, Value&) { return timeframe_multiplier(c.chart_timeframe); }
Out h_timeframe_in_seconds(SymbolContext& c, const Args& a, Value&) {
    return timeframe_in_seconds(arg(a, 0), c.chart_timeframe);
}
Out h_timeframe_from_seconds(SymbolContext& c, const Args& a, Value&) {
    return timeframe_from_seconds(arg(a, 0), c.version);
}
Out h_timeframe_change(SymbolContext& c, const Args& a, Value& state) {
    std::optional<std::int64_t> previous;
    // Before the first successful call the state has another tag, and `previous` stays empty.
    if (state.tag == ValueTag::TimeState) previous = state.i;
    auto r = timeframe_change(previous, arg(a, 0), c.chart_timeframe, current_bar_time(c), c.zone);
    // Stored only on success, so a timeframe that doesn't parse leaves the remembered period start
    // as it was.
    if (r && previous) state = Value::time_state(*previous);
    return r;
}

}  // namespace

BuiltinRows timeframe_builtins() {
    // timeframe.main_period shares the handler of timeframe.period, so both give the chart
    // timeframe. In the unit test rows the name stands twice, and the two must agree.
    static const BuiltinRow rows[] = {
        {"timeframe.period", "", kVariable, h_timeframe_period},
        {"timeframe.main_period", "", kVariable, h_timeframe_period},
        {"timeframe.multiplier", "", kVariable, h_timeframe_multiplier},
        {"timeframe.isintraday", "", kVariable, h_timeframe_test<"timeframe.isintraday">},
        {"timeframe.isdaily", "", kVariable, h_timeframe_test<"timeframe.isdaily">},
        {"timeframe.isweekly", "", kVariable, h_timeframe_test<"timeframe.isweekly">},
        {"timeframe.ismonthly", "", kVariable, h_timeframe_test<"timeframe.ismonthly">},
        {"timeframe.isdwm", "", kVariable, h_timeframe_test<"timeframe.isdwm">},
        {"timeframe.isseconds", "", kVariable, h_timeframe_test<"timeframe.isseconds">},
        {"timeframe.isminutes", "", kVariable, h_timeframe_test<"timeframe.isminutes">},
        {"timeframe.isticks", "", kVariable, h_timeframe_test<"timeframe.isticks">},
        {"timeframe.in_seconds", "timeframe", kNoFlags, h_timeframe_in_seconds},
        {"timeframe.from_seconds", "seconds", kNoFlags, h_timeframe_from_seconds},
        {"timeframe.change", "timeframe", kState, h_timeframe_change},
    };
    return rows;
}

}  // namespace orv::pine
