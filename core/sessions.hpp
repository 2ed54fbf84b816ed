// Trading-hours questions: a date's session as instants, whether a market is
// open now and when it opens next, the U.S. extended phases, session ends and
// trading days. Instants are ms since 1970 UTC; local times go through the
// market's zone, with the "compatible" rule for gaps and overlaps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/calendar.hpp"
#include "core/markets.hpp"

namespace orv::core {

// The U.S. regular session in New York time: 09:30 to 16:00, closing at
// 13:00 on early-close days. The chart's extended-hours shading and the
// sessions study colour by the same hours.
inline constexpr LocalTime kUsRegularOpen{9, 30};
inline constexpr LocalTime kUsRegularClose{16, 0};
inline constexpr LocalTime kUsEarlyClose{13, 0};

struct SessionState {
    enum class Kind : std::uint8_t { Closed = 0, OpensAt = 1, Open = 2 };
    Kind kind = Kind::Closed;
    std::int64_t opens_at = 0;  // OpensAt only

    static constexpr SessionState closed() { return {Kind::Closed, 0}; }
    static constexpr SessionState open() { return {Kind::Open, 0}; }
    static constexpr SessionState opens(std::int64_t at) { return {Kind::OpensAt, at}; }
    friend constexpr bool operator==(const SessionState&, const SessionState&) = default;
};

enum class ExtendedPhase : std::uint8_t { PreMarket = 0, AfterHours = 1, Outside = 2 };

struct Session {
    std::int64_t open = 0;
    std::int64_t close = 0;
    friend constexpr bool operator==(const Session&, const Session&) = default;
};

// A local date and time in a zone as an instant: a time in a spring-forward gap
// moves later by the gap, a time in a fall-back overlap takes the earlier instant.
std::optional<std::int64_t> local_civil_time(const date::time_zone* zone, CivilDate d, LocalTime t);
std::optional<std::int64_t> market_local_time(Market m, CivilDate d, LocalTime t);
// The local date of an instant in a zone.
std::optional<CivilDate> market_day_of_instant(const date::time_zone* zone, std::int64_t t);

std::optional<Session> session_of_date(Market m, CivilDate d);
// The parts a date's session trades in, in order: one, two around a lunch
// break, or a special day's sub-sessions; none when the market is closed.
struct SessionParts {
    std::array<Session, 4> items{};
    std::size_t count = 0;
    const Session* begin() const { return items.data(); }
    const Session* end() const { return items.data() + count; }
};
SessionParts session_parts_of_date(Market m, CivilDate d);
SessionState market_session_state(Market m, std::int64_t t);
bool is_market_open_at(Market m, std::int64_t t);
ExtendedPhase us_extended_phase(std::int64_t t);
// A session close lies in (t0, t1].
bool session_close_between(Market m, std::int64_t t0, std::int64_t t1);
// The latest session close in (t0, t1], when there is one.
std::optional<std::int64_t> last_session_close_between(Market m, std::int64_t t0, std::int64_t t1);
// Trading (for the U.S. the after-hours phase) ended in (t0, t1].
bool session_ended_between(Market m, std::int64_t t0, std::int64_t t1);
// The open time of the daily bar of the trading day `t` belongs to (local date at 00:00 UTC).
std::optional<std::int64_t> session_start_of(Market m, std::int64_t t);

struct TradingDay {
    CivilDate date;
    Session session;
};

// Walks dated entries (anything with a `date` field) and yields those whose date has a session.
template <class Entry>
class TradingSessionCursor {
public:
    TradingSessionCursor(std::span<const Entry> entries, Market market) : entries_(entries), market_(market) {}
    std::optional<TradingDay> next() {
        while (pos_ < entries_.size()) {
            const CivilDate d = entries_[pos_++].date;
            if (auto s = session_of_date(market_, d)) return TradingDay{d, *s};
        }
        return std::nullopt;
    }

private:
    std::span<const Entry> entries_;
    Market market_;
    std::size_t pos_ = 0;
};

template <class Entry>
TradingSessionCursor<Entry> next_trading_session(std::span<const Entry> entries, Market market) {
    return TradingSessionCursor<Entry>(entries, market);
}

}  // namespace orv::core
