// Quantity and trade-time texts.
#include "engine/trade_text.hpp"

#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/zone_rules.hpp"
#include "series/civil_date.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace orv::engine {
namespace {

const date::time_zone* zone_named(std::string_view name) {
    // Exports format many times in one zone: keep the last lookup.
    thread_local std::string last_name;
    thread_local const date::time_zone* last_zone = nullptr;
    if (last_zone && name == last_name) return last_zone;
    const date::time_zone* zone = core::find_zone(name);
    if (zone) {
        last_name.assign(name);
        last_zone = zone;
    }
    return zone;
}

// A text that rounded to zero carries no sign: "-0.00" reads as a loss that is not there.
bool shows_zero(std::string_view text) { return text.find_first_of("123456789") == std::string_view::npos; }

}  // namespace

std::string format_qty(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return "inf";
    std::string text = base::fixed_number(std::abs(value), 6);
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string format_trade_time(std::int64_t time_ms, std::string_view zone_name) {
    if (!series::has_civil_date(time_ms)) return {};
    using namespace std::chrono;
    const sys_time<milliseconds> instant{milliseconds{time_ms}};
    date::local_time<minutes> local;
    if (const date::time_zone* zone = zone_named(zone_name)) {
        local = date::floor<minutes>(core::zone_to_local(*zone, instant));
    } else {
        local = date::local_time<minutes>{date::floor<minutes>(instant).time_since_epoch()};
    }
    const auto day = date::floor<date::days>(local);
    const date::year_month_day ymd{day};
    const auto minute_of_day = (local - day).count();
    const int year = int(ymd.year());
    return fmt::format("{}{:04}-{:02}-{:02} {:02}:{:02}", year < 0 ? "-" : "", std::abs(year), unsigned(ymd.month()),
                       unsigned(ymd.day()), minute_of_day / 60, minute_of_day % 60);
}

std::string format_price_auto(double value) { return base::sized_price_text(value, base::kTradePrice); }

std::string format_signed_amount(double value) {
    std::string text = format_price_auto(std::abs(value));
    if (std::isnan(value) || (std::isfinite(value) && shows_zero(text))) return text;
    return std::string(value > 0.0 ? std::string_view("+") : base::kMinusSign) + text;
}

}  // namespace orv::engine
