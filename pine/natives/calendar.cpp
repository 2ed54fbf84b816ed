/*
 * Converts between instants, counted in milliseconds, and calendar fields in a time zone, and
 * registers the built-ins that do so. A call enters through a row of the table at the end, whose
 * handler takes the bar time and script zone from the context and passes them to a plain function
 * above. Reading a field goes from instant to local civil time, while timestamp() and the trading
 * day go the other way, from a local time to an instant. Na stands for a time that can't be
 * converted, but timestamp() fails outright when its fields fall outside the supported dates.
 */
#include "pine/natives/calendar.hpp"

#include <chrono>
#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/time_text.hpp"
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/handler_support.hpp"
#include "pine/natives/time.hpp"

namespace orv::pine {

// Bools count as 1 or 0 milliseconds and floats lose their fraction. A string, an object or a
// float that yields no whole number gives na instead of falling back to the bar's time.
Value calendar_field(CalendarField field, const Value& time, const Value& zone_arg, std::int64_t bar_time,
                     const TimeZone& script_zone) {
    std::int64_t t = bar_time;
    switch (time.tag) {
        case ValueTag::Na: break;
        case ValueTag::Bool: t = time.flag ? 1 : 0; break;
        case ValueTag::Int: t = time.i; break;
        case ValueTag::Float: {
            auto v = truncate_saturating(time.f);
            if (!v) return Value::na();
            t = *v;
            break;
        }
        default: return Value::na();
    }
    const TimeZone zone = zone_arg_or(zone_arg, script_zone);
    auto c = civil_time_at(zone, t);
    if (!c) return Value::na();
    switch (field) {
        case CalendarField::Year: return Value::integer(c->year);
        case CalendarField::Month: return Value::integer(c->month);
        case CalendarField::DayOfMonth: return Value::integer(c->day);
        // ISO weekdays run from Monday 1 to Sunday 7, while the result starts on Sunday: 7 % 7 + 1
        // = 1 for Sunday and 1 % 7 + 1 = 2 for Monday.
        case CalendarField::DayOfWeek: return Value::integer(iso_weekday(c->days) % 7 + 1);
        case CalendarField::WeekOfYear: return Value::integer(iso_week_number(c->days));
        case CalendarField::Hour: return Value::integer(c->hour);
        case CalendarField::Minute: return Value::integer(c->minute);
        case CalendarField::Second: return Value::integer(c->second);
    }
    return Value::na();
}

Value time_tradingday(std::int64_t bar_time, const TimeZone& script_zone) {
    auto c = civil_time_at(script_zone, bar_time);
    if (!c) return Value::na();
    // The day count times a day's milliseconds is midnight on the zone's own clock, so it must
    // still be converted to an instant with that zone.
    auto t = local_to_instant(script_zone, c->days * 86'400'000);
    return t ? Value::integer(*t) : Value::na();
}

Value timenow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return Value::integer(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

PineResult<Value> timestamp(std::span<const Value> args, const TimeZone& script_zone) {
    if (args.size() == 1 && args[0].tag == ValueTag::String) {
        auto t = parse_date_text(args[0].text(), script_zone);
        return t ? Value::integer(*t) : Value::na();
    }
    TimeZone zone = script_zone;
    std::span<const Value> fields = args;
    if (args.size() >= 2 && args[0].tag == ValueTag::String) {
        // A zone text that can't be parsed leaves the script zone in place, but the text is still
        // dropped from the fields.
        if (auto z = parse_timezone_arg(args[0].text())) zone = *z;
        fields = args.subspan(1);
    }
    // Na in the year, month or day makes the whole result na, whereas a later field that is na
    // takes its default below.
    for (std::size_t i = 0; i < fields.size() && i < 3; ++i)
        if (is_na(fields[i])) return Value::na();
    static constexpr std::int64_t kDefaults[] = {1970, 1, 1, 0, 0, 0};
    std::int64_t f[6];
    for (std::size_t i = 0; i < 6; ++i) f[i] = i < fields.size() ? arg_int_or(fields[i], kDefaults[i]) : kDefaults[i];
    // Out-of-range fields roll over: months carry into years, days, hours ... into the date.
    constexpr __int128 kYearLimit = 10'000;
    // Months are counted from year 0 with January as 0, then divided rounding down, so month stays
    // in 1..12 even for negative counts. Month 14 of 2024 gives 24301, hence year 2025, month 2;
    // month 0 of 2024 gives 24287, hence December 2023.
    const __int128 months = __int128(f[0]) * 12 + (__int128(f[1]) - 1);
    const __int128 year = months >= 0 ? months / 12 : -((-months + 11) / 12);
    const __int128 month = months - year * 12 + 1;
    // This must come before the casts below, since the year is still a 128-bit value here.
    if (year > kYearLimit || year < -kYearLimit) return pine_fail("timestamp() is outside the supported dates.", 0);
    const __int128 first_day = series::days_from_civil(std::int64_t(year), unsigned(month), 1);
    const __int128 local = (first_day + (__int128(f[2]) - 1)) * 86'400'000 + __int128(f[3]) * 3'600'000 +
                           __int128(f[4]) * 60'000 + __int128(f[5]) * 1000;
    constexpr __int128 kSlack = 3 * 86'400'000LL;
    // Checked in 128 bits so that the cast to 64 bits can't overflow. The limits are widened by
    // three days because this is still local time, which differs from the instant by the zone's
    // offset.
    if (local < __int128(series::kMinDatedMs) - kSlack || local > __int128(series::kMaxDatedMs) + kSlack)
        return pine_fail("timestamp() is outside the supported dates.", 0);
    auto t = local_to_instant(zone, std::int64_t(local));
    return t ? Value::integer(*t) : Value::na();
}

namespace {

using namespace handler_support;

template <CalendarField F>
Out h_calendar(SymbolContext& c, const Args& a, Value&) {
    return calendar_field(F, arg(a, 0), arg(a, 1), current_bar_time(c), c.zone);
}

template <bool IsClose>
Out h_bar_time(SymbolContext& c, const Args& a, Value&) {
    const std::int64_t back = bars_back_arg(arg(a, 3));
    // The unsigned cast turns a negative count into a huge one, so this one test gives na both for
    // it and for bars before the first.
    if (std::uint64_t(back) >= c.bar_len()) return Value::na();
    return bar_time_at(c.bar_back(std::size_t(back)).time, a, c.chart_timeframe, c.zone, IsClose);
}

Out h_timenow(SymbolContext&, const Args&, Value&) { return timenow(); }
Out h_time_tradingday(SymbolContext& c, const Args&, Value&) { return time_tradingday(current_bar_time(c), c.zone); }
Out h_timestamp(SymbolContext& c, const Args& a, Value&) { return timestamp(a, c.zone); }

}  // namespace

BuiltinRows calendar_builtins() {
    // Handlers read arguments by position, so the order of the names matters: bars_back is fourth
    // because h_bar_time reads argument 3.
    static const BuiltinRow rows[] = {
        {"timestamp", "*", kNoFlags, h_timestamp},
        {"year", "time,timezone", kVariable, h_calendar<CalendarField::Year>},
        {"month", "time,timezone", kVariable, h_calendar<CalendarField::Month>},
        {"dayofmonth", "time,timezone", kVariable, h_calendar<CalendarField::DayOfMonth>},
        {"dayofweek", "time,timezone", kVariable, h_calendar<CalendarField::DayOfWeek>},
        {"weekofyear", "time,timezone", kVariable, h_calendar<CalendarField::WeekOfYear>},
        {"hour", "time,timezone", kVariable, h_calendar<CalendarField::Hour>},
        {"minute", "time,timezone", kVariable, h_calendar<CalendarField::Minute>},
        {"second", "time,timezone", kVariable, h_calendar<CalendarField::Second>},
        {"time", "timeframe,session,timezone,bars_back", kNoFlags, h_bar_time<false>},
        {"time_close", "timeframe,session,timezone,bars_back", kNoFlags, h_bar_time<true>},
        {"timenow", "", kVariable, h_timenow},
        {"time_tradingday", "", kVariable, h_time_tradingday},
    };
    return rows;
}

}  // namespace orv::pine
