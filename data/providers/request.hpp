// Request helpers the broker sources share: the keyed JSON GET with its user
// texts, time texts of query parameters, a zone's offset at an instant, the
// URL encoding of outside input, and the exchange-local day stamp.
#pragma once

#include "data/http.hpp"
#include "data/source.hpp"

#include <cstdint>
#include <initializer_list>
#include <vector>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace date {
class time_zone;
}

namespace orv::data {

using HeaderPair = std::pair<std::string, std::string>;

inline constexpr std::string_view kRefusedKeyText =
    "The data service refused the key. Check it in Settings \u2192 Data providers.";

// A GET with the given headers whose reply is read as JSON; a refused key,
// an error status and an unreadable reply come back as the user's texts.
Fetched<nlohmann::json> provider_json_get(const HttpAgent& agent, std::string_view url,
                                          std::span<const HeaderPair> headers);

// "%Y-%m-%dT%H:%M:%SZ" in UTC, seconds truncated; empty outside the zone database's range.
std::string format_rfc3339_utc(std::int64_t ms);
// An RFC 3339 time text ("2024-06-10T04:00:00.250-04:00") as ms since 1970 UTC;
// digits below a millisecond are dropped.
std::optional<std::int64_t> rfc3339_to_ms(std::string_view text);
// The zone's UTC offset at the instant in ms; 0 for UTC, a null zone or an instant out of range.
std::int64_t utc_offset_ms(std::int64_t ms, const date::time_zone* zone);
// 00:00 UTC of the instant's local date in the zone (the stamp of daily bars);
// the smallest 64-bit value when that overflows.
std::int64_t local_day_stamp(std::int64_t ms, const date::time_zone* zone);

// Every byte but A-Z, a-z, 0-9 and "-._~" as "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

// The timeframes of interval texts, in order ("1m", "1h", "1D").
std::vector<core::Timeframe> parse_timeframe_list(std::initializer_list<std::string_view> texts);

// "<Provider> has no <count><unit letter> bars".
FetchError no_bars_error(std::string_view provider, core::Timeframe tf);

// Longest run of requests one history call makes before it gives up with
// `too_much_history_text`, so a very old starting point cannot page for ever.
inline constexpr int kMaxHistoryPages = 200;
// The text of that error, after the source's name.
std::string too_much_history_text(std::string_view source);

// Seconds, minutes and hours: bars that keep their real start instant.
constexpr bool intraday_unit(core::TimeUnit u) {
    return u == core::TimeUnit::Second || u == core::TimeUnit::Minute || u == core::TimeUnit::Hour;
}

// Whether a Yahoo timestamp (whole seconds) lies in 1900-01-01 .. 2200-01-01.
constexpr bool valid_yahoo_seconds(std::int64_t s) { return s >= -2'208'988'800 && s <= 7'258'118'400; }

}  // namespace orv::data
