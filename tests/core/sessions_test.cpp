/*
 * Checks trading hours market by market: whether a market is open at an instant, when it opens
 * next, what session a date has, and which closes fall between two instants. Instants are
 * milliseconds since 1970 in UTC, while dates and times of day are local to the exchange, so each
 * answer rests on the zone conversion tested first. The expected values come from small helpers
 * that turn a local or UTC date and time into an instant. Many cases sit on the edges: clock
 * changes, lunch breaks, early closes, holidays, special sessions and the first and last supported
 * years.
 */
#include "core/sessions.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::core {
namespace {

using K = SessionState::Kind;
constexpr std::int64_t minute_ms = 60'000;

// An exchange-local wall-clock time as an instant.
std::int64_t at(Market m, CivilDate d, int h, int min) {
    // The casts are needed because braces refuse to narrow an int to the one-byte fields. The date
    // and time have to exist in the market's zone, as the result is dereferenced below.
    auto t = market_local_time(m, d, {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(min)});
    EXPECT_TRUE(t.has_value());
    return *t;
}
// Also serves the FuturesFx cases, since that market keeps New York time.
std::int64_t ny(CivilDate d, int h, int min) { return at(Market::UnitedStates, d, h, min); }
// Plain arithmetic without any zone data, so expected values built with it do not depend on the
// conversion under test.
std::int64_t utc(CivilDate d, int h, int min) { return day_number(d) * 86'400'000 + (h * 60 + min) * minute_ms; }

TEST(Sessions, CompatibleRuleForGapsAndOverlaps) {
    struct Case {
        const char* zone;
        CivilDate d;
        LocalTime t;
        std::int64_t want;
    };
    // The London rows follow the same rule: 01:15 is skipped in March and read with the winter
    // offset of zero, giving 01:15 UTC, while in October it comes twice and the earlier, summer
    // one is 00:15 UTC. Sydney is ten hours ahead in July and eleven in January, so 10:00 there on
    // 2 January is 23:00 UTC on the day before.
    const Case cases[] = {
        // 02:30 does not exist on the spring-forward day: read with EST, it is 03:30 EDT.
        {"America/New_York", {2025, 3, 9}, {2, 30}, utc({2025, 3, 9}, 7, 30)},
        // 01:30 happens twice on the fall-back day: the earlier (EDT) one.
        {"America/New_York", {2025, 11, 2}, {1, 30}, utc({2025, 11, 2}, 5, 30)},
        {"America/New_York", {2025, 7, 1}, {9, 30}, utc({2025, 7, 1}, 13, 30)},
        {"Europe/London", {2025, 3, 30}, {1, 15}, utc({2025, 3, 30}, 1, 15)},
        {"Europe/London", {2025, 10, 26}, {1, 15}, utc({2025, 10, 26}, 0, 15)},
        {"Asia/Kolkata", {2024, 5, 18}, {9, 15}, utc({2024, 5, 18}, 3, 45)},
        // Past 2037, the last change the zone files list, by the rule they close with.
        {"America/New_York", {2038, 3, 14}, {2, 30}, utc({2038, 3, 14}, 7, 30)},
        {"America/New_York", {2038, 7, 1}, {9, 30}, utc({2038, 7, 1}, 13, 30)},
        {"America/New_York", {2038, 11, 7}, {1, 30}, utc({2038, 11, 7}, 5, 30)},
        {"Australia/Sydney", {2038, 7, 1}, {10, 0}, utc({2038, 7, 1}, 0, 0)},
        {"Australia/Sydney", {2039, 1, 2}, {10, 0}, utc({2039, 1, 1}, 23, 0)},
        {"Europe/London", {2090, 7, 1}, {8, 0}, utc({2090, 7, 1}, 7, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(local_civil_time(date::locate_zone(c.zone), c.d, c.t), c.want) << c.zone;
    }
    // One year past the supported range gives no value; it is not clamped to the last year.
    EXPECT_EQ(local_civil_time(date::locate_zone("UTC"), {10000, 1, 1}, {0, 0}), std::nullopt);
    // The first and last supported years are in; a day or a time that does not exist is not.
    const auto* utc_zone = date::locate_zone("UTC");
    EXPECT_EQ(local_civil_time(utc_zone, {9999, 6, 1}, {0, 0}), utc({9999, 6, 1}, 0, 0));
    EXPECT_EQ(local_civil_time(utc_zone, {-9999, 6, 1}, {0, 0}), utc({-9999, 6, 1}, 0, 0));
    EXPECT_EQ(local_civil_time(utc_zone, {2025, 6, 1}, {23, 30}), utc({2025, 6, 1}, 23, 30));
    // A date that doesn't exist is refused, not carried over into March.
    EXPECT_EQ(local_civil_time(utc_zone, {2025, 2, 30}, {0, 0}), std::nullopt);
    // Midnight at the end of a day has to be written as 00:00 of the next one.
    EXPECT_EQ(local_civil_time(utc_zone, {2025, 6, 1}, {24, 0}), std::nullopt);
    EXPECT_EQ(local_civil_time(utc_zone, {2025, 6, 1}, {0, 60}), std::nullopt);
    // Tokyo is nine hours ahead, so this is exactly midnight there and already belongs to the new
    // day.
    EXPECT_EQ(market_day_of_instant(date::locate_zone("Asia/Tokyo"), utc({2025, 6, 1}, 15, 0)),
              (CivilDate{2025, 6, 2}));
    // This instant lies far beyond the year 9999, so there is no date to give.
    EXPECT_EQ(market_day_of_instant(date::locate_zone("UTC"), INT64_MAX), std::nullopt);
}

TEST(Sessions, StateAcrossMarkets) {
    struct Case {
        const char* what;
        Market m;
        std::int64_t t;
        SessionState want;
    };
    // Four days in a row around a weekend without a clock change in New York.
    const CivilDate fri{2025, 6, 6}, sat{2025, 6, 7}, sun{2025, 6, 8}, mon{2025, 6, 9};
    const CivilDate tue{2025, 3, 11};
    // An opening minute is in and a closing minute is out: on Friday FX is open at 16:59 and at
    // 17:00 already waits for Sunday. The next opening skips closed days, so after the early close
    // on Thursday 3 July 2025 it is Monday the 7th, past the holiday and the weekend. A lunch
    // break waits for the same afternoon, but Hong Kong's half day has none and waits for 3
    // February. India's special Saturday has two parts: 10:30 waits for 11:45, and 12:40 for
    // Monday. An instant out of range reads as open.
    const Case cases[] = {
        {"crypto", Market::Crypto, utc(sat, 3, 0), SessionState::open()},
        {"fx fri 16:59", Market::FuturesFx, ny(fri, 16, 59), SessionState::open()},
        {"fx fri 17:00", Market::FuturesFx, ny(fri, 17, 0), SessionState::opens(ny(sun, 17, 0))},
        {"fx sat noon", Market::FuturesFx, ny(sat, 12, 0), SessionState::opens(ny(sun, 17, 0))},
        {"fx sun 16:00", Market::FuturesFx, ny(sun, 16, 0), SessionState::opens(ny(sun, 17, 0))},
        {"fx sun 17:00", Market::FuturesFx, ny(sun, 17, 0), SessionState::open()},
        {"fx mon 03:00", Market::FuturesFx, ny(mon, 3, 0), SessionState::open()},
        {"other sat", Market::Other, utc(sat, 12, 0), SessionState::closed()},
        {"other tue 23:00", Market::Other, utc(tue, 23, 0), SessionState::open()},
        {"other fri", Market::Other, utc(fri, 12, 0), SessionState::open()},
        {"us early close 12:59", Market::UnitedStates, ny({2025, 7, 3}, 12, 59), SessionState::open()},
        {"us early close 13:00", Market::UnitedStates, ny({2025, 7, 3}, 13, 0),
         SessionState::opens(ny({2025, 7, 7}, 9, 30))},
        {"us before open", Market::UnitedStates, ny(tue, 8, 0), SessionState::opens(ny(tue, 9, 30))},
        {"us open", Market::UnitedStates, ny(tue, 9, 30), SessionState::open()},
        {"us close", Market::UnitedStates, ny(tue, 16, 0), SessionState::opens(ny({2025, 3, 12}, 9, 30))},
        {"tokyo lunch", Market::Tokyo, at(Market::Tokyo, {2025, 6, 6}, 12, 0),
         SessionState::opens(at(Market::Tokyo, {2025, 6, 6}, 12, 30))},
        {"tokyo morning", Market::Tokyo, at(Market::Tokyo, {2025, 6, 6}, 11, 29), SessionState::open()},
        {"tokyo lunch at 11:30", Market::Tokyo, at(Market::Tokyo, {2025, 6, 6}, 11, 30),
         SessionState::opens(at(Market::Tokyo, {2025, 6, 6}, 12, 30))},
        {"tokyo afternoon at 12:30", Market::Tokyo, at(Market::Tokyo, {2025, 6, 6}, 12, 30), SessionState::open()},
        {"london without a lunch", Market::London, at(Market::London, {2025, 6, 4}, 12, 0), SessionState::open()},
        {"hong kong lunch", Market::HongKong, at(Market::HongKong, {2025, 6, 6}, 12, 30),
         SessionState::opens(at(Market::HongKong, {2025, 6, 6}, 13, 0))},
        {"hong kong half day", Market::HongKong, at(Market::HongKong, {2025, 1, 28}, 12, 30),
         SessionState::opens(at(Market::HongKong, {2025, 2, 3}, 9, 30))},
        {"india special 09:30", Market::India, at(Market::India, {2024, 5, 18}, 9, 30), SessionState::open()},
        {"india special 10:30", Market::India, at(Market::India, {2024, 5, 18}, 10, 30),
         SessionState::opens(at(Market::India, {2024, 5, 18}, 11, 45))},
        {"india special 12:40", Market::India, at(Market::India, {2024, 5, 18}, 12, 40),
         SessionState::opens(at(Market::India, {2024, 5, 20}, 9, 15))},
        {"india diwali", Market::India, at(Market::India, {2025, 10, 21}, 14, 0), SessionState::open()},
        {"india diwali morning", Market::India, at(Market::India, {2025, 10, 21}, 9, 30),
         SessionState::opens(at(Market::India, {2025, 10, 21}, 13, 45))},
        {"out of range", Market::UnitedStates, INT64_MAX, SessionState::open()},
    };
    for (const auto& c : cases) EXPECT_EQ(market_session_state(c.m, c.t), c.want) << c.what;
}

// The start is after the close on 30 September, so the search has to pass 1 to 8 October, weekend
// included, before it meets 09:30 on the 9th. A search of only one week would find nothing.
TEST(Sessions, LongBreakStillFindsTheReopening) {
    // Shanghai's long October break leaves 8 weekdays closed, so two weeks still find the reopening.
    EXPECT_EQ(market_session_state(Market::Shanghai, at(Market::Shanghai, {2025, 9, 30}, 16, 0)),
              SessionState::opens(at(Market::Shanghai, {2025, 10, 9}, 9, 30)));
    // Zero is an ordinary instant, the start of 1970, and not a mark for a missing time.
    EXPECT_EQ(market_session_state(Market::Crypto, 0).kind, K::Open);
}

TEST(Sessions, UsExtendedPhases) {
    struct Case {
        CivilDate d;
        int h, m;
        ExtendedPhase want;
        bool open;
    };
    const CivilDate tue{2025, 3, 11};
    // Outside means only that no extended phase is on: at 09:30 the regular session is open, at
    // 20:00 everything is closed. The phase alone therefore can't tell whether the market is open.
    // After-hours trading ends four hours after the close, at 20:00 on a normal day and at 17:00
    // after the 13:00 close on 3 July.
    const Case cases[] = {
        {tue, 3, 59, ExtendedPhase::Outside, false},           {tue, 4, 0, ExtendedPhase::PreMarket, true},
        {tue, 9, 29, ExtendedPhase::PreMarket, true},          {tue, 9, 30, ExtendedPhase::Outside, true},
        {tue, 16, 0, ExtendedPhase::AfterHours, true},         {tue, 19, 59, ExtendedPhase::AfterHours, true},
        {tue, 20, 0, ExtendedPhase::Outside, false},           {{2025, 7, 3}, 16, 0, ExtendedPhase::AfterHours, true},
        {{2025, 7, 3}, 17, 0, ExtendedPhase::Outside, false},  {{2025, 7, 4}, 10, 0, ExtendedPhase::Outside, false},
        {{2025, 3, 15}, 10, 0, ExtendedPhase::Outside, false},
    };
    for (const auto& c : cases) {
        const auto t = ny(c.d, c.h, c.m);
        EXPECT_EQ(us_extended_phase(t), c.want) << c.h << ":" << c.m;
        // Extended hours count as open here, while market_session_state at 08:00 still reports the
        // 09:30 opening to come.
        EXPECT_EQ(is_market_open_at(Market::UnitedStates, t), c.open) << c.h << ":" << c.m;
    }
    // An instant without a supported date falls into no phase.
    EXPECT_EQ(us_extended_phase(INT64_MIN), ExtendedPhase::Outside);
}

TEST(Sessions, SessionDates) {
    // No session does not mean closed: crypto is open all the time and has no session for a date.
    EXPECT_EQ(session_of_date(Market::Crypto, {2025, 6, 6}), std::nullopt);
    // The special hour replaces the day's normal hours.
    EXPECT_EQ(session_of_date(Market::India, {2025, 10, 21}),
              (Session{at(Market::India, {2025, 10, 21}, 13, 45), at(Market::India, {2025, 10, 21}, 14, 45)}));
    // A Wednesday, so it is the holiday calendar that closes it and not the weekend.
    EXPECT_EQ(session_of_date(Market::India, {2025, 10, 22}), std::nullopt);
    // A Sunday with full normal hours: a special session wins over the weekend.
    EXPECT_EQ(session_of_date(Market::India, {2013, 11, 3}),
              (Session{at(Market::India, {2013, 11, 3}, 9, 15), at(Market::India, {2013, 11, 3}, 15, 30)}));
    EXPECT_EQ(session_of_date(Market::UnitedStates, {2025, 11, 28}),
              (Session{ny({2025, 11, 28}, 9, 30), ny({2025, 11, 28}, 13, 0)}));
    EXPECT_EQ(session_of_date(Market::UnitedStates, {2025, 12, 25}), std::nullopt);
    // London's close follows the clock change: 16:30 local is 15:30 UTC in summer.
    EXPECT_EQ(session_of_date(Market::London, {2025, 7, 1})->close, utc({2025, 7, 1}, 15, 30));
    // In winter London keeps UTC, so 16:30 stays 16:30.
    EXPECT_EQ(session_of_date(Market::London, {2025, 1, 6})->close, utc({2025, 1, 6}, 16, 30));
}

// The U.S. regular hours every caller colours by, on the days that bend them:
// the clock changes, an early close, a holiday, a weekend.
TEST(Sessions, UsRegularHours) {
    // Minutes since local midnight: 9 * 60 + 30 is 570, and the two closes are 16 * 60 and 13 *
    // 60.
    EXPECT_EQ(kUsRegularOpen.minutes(), 570);
    EXPECT_EQ(kUsRegularClose.minutes(), 960);
    EXPECT_EQ(kUsEarlyClose.minutes(), 780);
    struct Case {
        CivilDate d;
        std::optional<LocalTime> close;  // none: no session
        std::int64_t open_utc_hour;      // 13 in summer time, 14 in winter
    };
    // New York's clocks changed on 9 March and 2 November 2025. The first four rows are the
    // trading days on either side: Friday 7 March opens at 14:30 UTC and Monday the 10th at 13:30,
    // and the autumn pair goes the other way.
    const Case cases[] = {
        {{2025, 3, 7}, kUsRegularClose, 14},   {{2025, 3, 10}, kUsRegularClose, 13},
        {{2025, 10, 31}, kUsRegularClose, 13}, {{2025, 11, 3}, kUsRegularClose, 14},
        {{2025, 7, 3}, kUsEarlyClose, 13},     {{2025, 11, 28}, kUsEarlyClose, 14},
        {{2025, 12, 24}, kUsEarlyClose, 14},   {{2025, 7, 4}, std::nullopt, 0},
        {{2025, 12, 25}, std::nullopt, 0},     {{2025, 3, 8}, std::nullopt, 0},
        {{2025, 3, 9}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto s = session_of_date(Market::UnitedStates, c.d);
        // Has to stop the test on a mismatch, because both optionals are dereferenced below once
        // there is a session.
        ASSERT_EQ(s.has_value(), c.close.has_value()) << day_number(c.d);
        if (!s) continue;
        // The opening is checked twice. A mistake in the zone conversion that the session and ny
        // share would pass the second check but not this one, which takes its hour from the table.
        EXPECT_EQ(s->open, utc(c.d, int(c.open_utc_hour), 30)) << day_number(c.d);
        EXPECT_EQ(s->open, ny(c.d, kUsRegularOpen.hour, kUsRegularOpen.minute)) << day_number(c.d);
        EXPECT_EQ(s->close, ny(c.d, c.close->hour, c.close->minute)) << day_number(c.d);
    }
}

// The parts a day trades in: one for most days, two around a lunch break,
// none when the market is closed; their ends are the day's session.
TEST(Sessions, SessionPartsOfADate) {
    // Tokyo's lunch shows as the gap between its two parts, from 11:30 to 12:30. Crypto has no
    // parts, just as it has no session for a date.
    const struct {
        Market m;
        CivilDate d;
        std::vector<Session> parts;
    } cases[] = {
        {Market::UnitedStates, {2025, 6, 6}, {{ny({2025, 6, 6}, 9, 30), ny({2025, 6, 6}, 16, 0)}}},
        {Market::UnitedStates, {2025, 6, 7}, {}},
        {Market::UnitedStates, {2025, 11, 28}, {{ny({2025, 11, 28}, 9, 30), ny({2025, 11, 28}, 13, 0)}}},
        {Market::Tokyo,
         {2025, 6, 6},
         {{at(Market::Tokyo, {2025, 6, 6}, 9, 0), at(Market::Tokyo, {2025, 6, 6}, 11, 30)},
          {at(Market::Tokyo, {2025, 6, 6}, 12, 30), at(Market::Tokyo, {2025, 6, 6}, 15, 30)}}},
        {Market::India, {2025, 10, 22}, {}},
        {Market::Crypto, {2025, 6, 6}, {}},
        {Market::London,
         {2025, 6, 4},
         {{at(Market::London, {2025, 6, 4}, 8, 0), at(Market::London, {2025, 6, 4}, 16, 30)}}},
    };
    for (const auto& c : cases) {
        const SessionParts parts = session_parts_of_date(c.m, c.d);
        EXPECT_EQ(std::vector<Session>(parts.begin(), parts.end()), c.parts) << int(c.m) << " " << int(c.d.day);
        // With no parts there is no first or last item to look at, and count - 1 would point
        // outside the list.
        if (parts.count) {
            const auto whole = session_of_date(c.m, c.d);
            ASSERT_TRUE(whole);
            EXPECT_EQ(parts.items[0].open, whole->open);
            // The last part's close ends the day; in Tokyo that is 15:30, not the 11:30 before
            // lunch.
            EXPECT_EQ(parts.items[parts.count - 1].close, whole->close);
        }
    }
}

TEST(Sessions, ClosesBetweenInstants) {
    const std::int64_t close = at(Market::London, {2025, 6, 4}, 16, 30);
    // The start is left out and the end is included, so the minute ending at 16:30 holds the close
    // and the one beginning there does not. Bars that follow each other without a gap therefore
    // count a close once.
    EXPECT_TRUE(session_close_between(Market::London, close - minute_ms, close));
    EXPECT_FALSE(session_close_between(Market::London, close, close + minute_ms));
    // A range that runs backwards, like the empty one below, holds no close and is no error.
    EXPECT_FALSE(session_close_between(Market::London, close + minute_ms, close - minute_ms));
    EXPECT_FALSE(session_close_between(Market::London, close, close));
    // A weekly bar from Monday to the next Monday holds Friday's close.
    EXPECT_TRUE(session_close_between(Market::London, utc({2025, 6, 2}, 0, 0), utc({2025, 6, 9}, 0, 0)));
    // More than fifty years, and still no close, since crypto has none.
    EXPECT_FALSE(session_close_between(Market::Crypto, 0, utc({2025, 6, 9}, 0, 0)));

    const CivilDate tue{2025, 3, 11};
    // Here the U.S. day ends with after-hours trading at 20:00. The range from 15:00 to 17:00
    // passes the regular close at 16:00 and still ends nothing.
    EXPECT_TRUE(session_ended_between(Market::UnitedStates, ny(tue, 19, 0), ny(tue, 20, 0)));
    EXPECT_FALSE(session_ended_between(Market::UnitedStates, ny(tue, 15, 0), ny(tue, 17, 0)));
    // FX ends its week on Friday at 17:00. The same hours on Thursday, tested next, hold no end
    // because trading goes on.
    EXPECT_TRUE(session_ended_between(Market::FuturesFx, ny({2025, 6, 6}, 16, 0), ny({2025, 6, 6}, 18, 0)));
    EXPECT_FALSE(session_ended_between(Market::FuturesFx, ny({2025, 6, 5}, 16, 0), ny({2025, 6, 5}, 18, 0)));
    EXPECT_FALSE(session_ended_between(Market::Crypto, 0, utc({2025, 6, 9}, 0, 0)));
    // London has no extended hours here, so its end is the regular close.
    EXPECT_TRUE(session_ended_between(Market::London, close - minute_ms, close));
    // No close is found from a start outside the supported years.
    EXPECT_EQ(last_session_close_between(Market::UnitedStates, INT64_MIN, ny(tue, 20, 0)), std::nullopt);
}

TEST(Sessions, TheEndsOfTheSupportedYearsAreIn) {
    // One millisecond outside either end gives no value, while both ends themselves do. The first
    // instant is already a midnight and so its own day's start; the last is taken back to midnight
    // of 31 December.
    constexpr std::int64_t first = -377'705'116'800'000;  // -9999-01-01T00:00Z
    constexpr std::int64_t last = 253'402'300'799'999;    // 9999-12-31T23:59:59.999Z
    EXPECT_EQ(session_start_of(Market::Crypto, first), first);
    EXPECT_EQ(session_start_of(Market::Crypto, last), utc({9999, 12, 31}, 0, 0));
    EXPECT_EQ(session_start_of(Market::Crypto, first - 1), std::nullopt);
    EXPECT_EQ(session_start_of(Market::Crypto, last + 1), std::nullopt);
}

TEST(Sessions, TradingDayStamp) {
    // The stamp is midnight UTC of the exchange's local date. It labels the day and is not the
    // moment the session opens.
    EXPECT_EQ(session_start_of(Market::UnitedStates, ny({2025, 3, 10}, 10, 0)), utc({2025, 3, 10}, 0, 0));
    // After-hours trading still belongs to the day, but the pre-market time tested next has no
    // stamp yet.
    EXPECT_EQ(session_start_of(Market::UnitedStates, ny({2025, 3, 10}, 18, 0)), utc({2025, 3, 10}, 0, 0));
    EXPECT_EQ(session_start_of(Market::UnitedStates, ny({2025, 3, 10}, 8, 0)), std::nullopt);
    EXPECT_EQ(session_start_of(Market::UnitedStates, ny({2025, 3, 15}, 12, 0)), std::nullopt);
    EXPECT_EQ(session_start_of(Market::Crypto, utc({2025, 3, 15}, 23, 59)), utc({2025, 3, 15}, 0, 0));
    // FX is open at this time and still gets no stamp.
    EXPECT_EQ(session_start_of(Market::FuturesFx, ny({2025, 3, 10}, 10, 0)), std::nullopt);
    // Tokyo's morning is still the previous UTC day; the stamp is the local date.
    EXPECT_EQ(session_start_of(Market::Tokyo, at(Market::Tokyo, {2025, 6, 6}, 9, 0)), utc({2025, 6, 6}, 0, 0));
}

TEST(Sessions, NextTradingSessionSkipsDatesWithoutOne) {
    // A date is the only member the cursor needs from an entry, so any type with one will do.
    struct Entry {
        CivilDate date;
    };
    // The 21st has a special session, the 22nd is a holiday, the 25th a Saturday and the 27th an
    // ordinary Monday, so the first and last remain.
    const Entry entries[] = {{{2025, 10, 21}}, {{2025, 10, 22}}, {{2025, 10, 25}}, {{2025, 10, 27}}};
    // The span is spelled out because a template parameter is not deduced from a plain array
    // through a conversion. Each next() moves the cursor on, and its empty result at the end stops
    // the loop.
    auto cursor = next_trading_session(std::span<const Entry>(entries), Market::India);
    std::vector<CivilDate> days;
    while (auto d = cursor.next()) days.push_back(d->date);
    EXPECT_EQ(days, (std::vector<CivilDate>{{2025, 10, 21}, {2025, 10, 27}}));

    auto specials = next_trading_session(india_special_sessions(), Market::India);
    int n = 0;
    while (specials.next()) ++n;
    // Counts the special dates that do have a session. Adding another such date to the calendar
    // means raising this number.
    EXPECT_EQ(n, 23);
}

}  // namespace
}  // namespace orv::core
