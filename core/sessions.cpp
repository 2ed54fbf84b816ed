#include "core/sessions.hpp"

#include "core/zone_rules.hpp"

#include <date/tz.h>

#include <array>
#include <chrono>

namespace orv::core {
namespace {

using namespace std::chrono;

constexpr std::int64_t four_hours_ms = 14'400'000;
constexpr std::int64_t day_ms = 86'400'000;

// The supported range: years -9999 to 9999.
constexpr std::int64_t min_instant = -377'705'116'800'000;  // -9999-01-01T00:00Z
constexpr std::int64_t max_instant = 253'402'300'799'999;   // 9999-12-31T23:59:59.999Z

bool in_range(std::int64_t t) { return t >= min_instant && t <= max_instant; }

struct LocalMoment {
    CivilDate date;
    unsigned weekday;  // 1 (Monday) to 7
    int minute_of_day;
};

std::optional<LocalMoment> local_moment(const date::time_zone* zone, std::int64_t t) {
    if (!in_range(t)) return std::nullopt;
    const date::sys_time<milliseconds> st{milliseconds{t}};
    const auto local = zone ? zone_to_local(*zone, st) : date::local_time<milliseconds>{milliseconds{t}};
    const auto day = date::floor<date::days>(local);
    const date::year_month_day ymd{day};
    const auto minutes = date::floor<std::chrono::minutes>(local - day).count();
    return LocalMoment{{static_cast<std::int16_t>(int(ymd.year())), static_cast<std::uint8_t>(unsigned(ymd.month())),
                        static_cast<std::uint8_t>(unsigned(ymd.day()))},
                       date::weekday{day}.iso_encoding(),
                       static_cast<int>(minutes)};
}

const date::time_zone* new_york() { return market_time_zone(Market::UnitedStates); }
const date::time_zone* kolkata() { return market_time_zone(Market::India); }

bool has_dated_sessions(Market m) { return is_table_market(m) || m == Market::UnitedStates || m == Market::India; }

// The parts of a day split by a lunch break or by special sub-sessions; none
// for a day in one piece.
SessionParts split_parts(Market m, CivilDate d) {
    SessionParts parts;
    auto add = [&](const date::time_zone* zone, LocalTime a, LocalTime b) {
        auto start = local_civil_time(zone, d, a);
        auto end = local_civil_time(zone, d, b);
        if (start && end && parts.count < parts.items.size()) parts.items[parts.count++] = Session{*start, *end};
    };
    if (is_table_market(m)) {
        const auto hours = session_hours_on_date(m, d);
        if (hours && hours->lunch) {
            const auto* zone = market_time_zone(m);
            add(zone, hours->open, hours->lunch->start);
            add(zone, hours->lunch->end, hours->close);
        }
    } else if (m == Market::India) {
        if (const SpecialSession* s = special_session_entry(m, d)) {
            for (const SubSession& sub : s->subs) add(kolkata(), sub.start, sub.end);
        }
    }
    return parts;
}

SessionState futures_fx_state(std::int64_t t) {
    const auto now = local_moment(new_york(), t);
    if (!now) return SessionState::open();
    constexpr int five_pm = 17 * 60;
    bool open = false;
    switch (now->weekday) {
        case 5: open = now->minute_of_day < five_pm; break;
        case 6: open = false; break;
        case 7: open = now->minute_of_day >= five_pm; break;
        default: open = true;
    }
    if (open) return SessionState::open();
    // The next Sunday (today when it is a Sunday before 17:00).
    const int days_ahead = (7 - static_cast<int>(now->weekday)) % 7;
    const auto opens = local_civil_time(new_york(), add_days(now->date, days_ahead), {17, 0});
    return opens ? SessionState::opens(*opens) : SessionState::closed();
}

}  // namespace

std::optional<std::int64_t> local_civil_time(const date::time_zone* zone, CivilDate d, LocalTime t) {
    if (d.year < -9999 || d.year > 9999 || !is_valid_date(d) || t.hour > 23 || t.minute > 59) return std::nullopt;
    const auto day = date::local_days(date::year{d.year} / date::month{d.month} / date::day{d.day});
    const date::local_seconds local = day + hours{t.hour} + minutes{t.minute};
    seconds offset{0};
    if (zone) {
        // Unique, gap and overlap all take the offset in force before the
        // moment: a gap moves later by its length, an overlap takes the earlier instant.
        offset = zone_local_info(*zone, local).first.offset;
    }
    const std::int64_t ms = duration_cast<milliseconds>((local.time_since_epoch() - offset)).count();
    if (!in_range(ms)) return std::nullopt;
    return ms;
}

std::optional<std::int64_t> market_local_time(Market m, CivilDate d, LocalTime t) {
    return local_civil_time(market_time_zone(m), d, t);
}

std::optional<CivilDate> market_day_of_instant(const date::time_zone* zone, std::int64_t t) {
    auto now = local_moment(zone, t);
    if (!now) return std::nullopt;
    return now->date;
}

std::optional<Session> session_of_date(Market m, CivilDate d) {
    LocalTime open, close;
    const date::time_zone* zone = nullptr;
    if (is_table_market(m)) {
        const auto hours = session_hours_on_date(m, d);
        if (!hours) return std::nullopt;
        open = hours->open;
        close = hours->close;
        zone = market_time_zone(m);
    } else if (m == Market::UnitedStates) {
        if (weekday_of(d) >= 6) return std::nullopt;
        if (us_holiday_on_date(d)) return std::nullopt;
        open = kUsRegularOpen;
        close = is_us_early_close(d) ? kUsEarlyClose : kUsRegularClose;
        zone = new_york();
    } else if (m == Market::India) {
        if (auto special = special_session_of_date(m, d)) {
            open = special->open;
            close = special->close;
        } else {
            if (weekday_of(d) >= 6) return std::nullopt;
            for (const Holiday& h : india_holidays()) {
                if (h.date == d) return std::nullopt;
            }
            open = {9, 15};
            close = {15, 30};
        }
        zone = kolkata();
    } else {
        return std::nullopt;
    }
    auto a = local_civil_time(zone, d, open);
    auto b = local_civil_time(zone, d, close);
    if (!a || !b) return std::nullopt;
    return Session{*a, *b};
}

SessionParts session_parts_of_date(Market m, CivilDate d) {
    const auto whole = session_of_date(m, d);
    if (!whole) return {};
    SessionParts parts = split_parts(m, d);
    if (parts.count < 2) {
        parts.items[0] = *whole;
        parts.count = 1;
    }
    return parts;
}

SessionState market_session_state(Market m, std::int64_t t) {
    if (!in_range(t)) return SessionState::open();
    switch (m) {
        case Market::Crypto: return SessionState::open();
        case Market::FuturesFx: return futures_fx_state(t);
        case Market::Other: {
            const auto now = local_moment(nullptr, t);
            return now->weekday <= 5 ? SessionState::open() : SessionState::closed();
        }
        default: break;
    }
    const auto now = local_moment(market_time_zone(m), t);
    if (!now) return SessionState::open();
    const auto today = session_of_date(m, now->date);
    if (today && today->open <= t && t < today->close) {
        const SessionParts parts = split_parts(m, now->date);
        if (parts.count < 2) return SessionState::open();
        for (std::size_t i = 0; i < parts.count; ++i) {
            if (parts.items[i].open <= t && t < parts.items[i].close) return SessionState::open();
        }
        for (std::size_t i = 0; i < parts.count; ++i) {
            if (parts.items[i].open > t) return SessionState::opens(parts.items[i].open);
        }
        return SessionState::closed();
    }
    for (int ahead = 0; ahead < 14; ++ahead) {
        const auto s = ahead == 0 ? today : session_of_date(m, add_days(now->date, ahead));
        if (s && s->open > t) return SessionState::opens(s->open);
    }
    return SessionState::closed();
}

ExtendedPhase us_extended_phase(std::int64_t t) {
    const auto day = market_day_of_instant(new_york(), t);
    if (!day) return ExtendedPhase::Outside;
    const auto s = session_of_date(Market::UnitedStates, *day);
    if (!s) return ExtendedPhase::Outside;
    const auto pre = local_civil_time(new_york(), *day, {4, 0});
    if (!pre) return ExtendedPhase::Outside;
    if (*pre <= t && t < s->open) return ExtendedPhase::PreMarket;
    if (s->close <= t && t < s->close + four_hours_ms) return ExtendedPhase::AfterHours;
    return ExtendedPhase::Outside;
}

bool is_market_open_at(Market m, std::int64_t t) {
    if (market_session_state(m, t).kind == SessionState::Kind::Open) return true;
    return m == Market::UnitedStates && us_extended_phase(t) != ExtendedPhase::Outside;
}

std::optional<std::int64_t> last_session_close_between(Market m, std::int64_t t0, std::int64_t t1) {
    if (!has_dated_sessions(m)) return std::nullopt;
    const auto* zone = market_time_zone(m);
    const auto d0 = market_day_of_instant(zone, t0);
    const auto d1 = t1 == INT64_MIN ? std::nullopt : market_day_of_instant(zone, t1 - 1);
    if (!d0 || !d1) return std::nullopt;
    CivilDate day = *d1;
    for (int i = 0; i < 400; ++i) {
        if (const auto s = session_of_date(m, day); s && t0 < s->close && s->close <= t1) return s->close;
        if (day <= *d0) return std::nullopt;
        day = add_days(day, -1);
    }
    return std::nullopt;
}

bool session_close_between(Market m, std::int64_t t0, std::int64_t t1) {
    return last_session_close_between(m, t0, t1).has_value();
}

bool session_ended_between(Market m, std::int64_t t0, std::int64_t t1) {
    if (m == Market::UnitedStates) return session_close_between(m, t0 - four_hours_ms, t1 - four_hours_ms);
    if (has_dated_sessions(m)) return session_close_between(m, t0, t1);
    return market_session_state(m, t0).kind == SessionState::Kind::Open &&
           market_session_state(m, t1).kind != SessionState::Kind::Open;
}

std::optional<std::int64_t> session_start_of(Market m, std::int64_t t) {
    if (!in_range(t)) return std::nullopt;
    if (m == Market::Crypto) return day_number(*market_day_of_instant(nullptr, t)) * day_ms;
    if (!has_dated_sessions(m)) return std::nullopt;
    const auto day = market_day_of_instant(market_time_zone(m), t);
    if (!day) return std::nullopt;
    const auto s = session_of_date(m, *day);
    if (!s || t < s->open) return std::nullopt;
    return day_number(*day) * day_ms;
}

}  // namespace orv::core
