// Other symbols' bars that Pine scripts ask for through request.security: the
// application-wide cache of pairs asked for, the requests it sends, and the
// bar store every Pine runtime reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/timeframe.hpp"
#include "series/bar.hpp"

namespace orv::pine {
struct PublishedBars;
}

namespace orv::app {

using SecurityClock = std::chrono::steady_clock::time_point;

// A pair as a structured key: no text joining, so no two pairs can share one.
struct SecurityKey {
    std::string symbol;
    std::uint32_t count = 1;
    core::TimeUnit unit = core::TimeUnit::Day;
    friend auto operator<=>(const SecurityKey& a, const SecurityKey& b) {
        return std::tie(a.symbol, a.count, a.unit) <=> std::tie(b.symbol, b.count, b.unit);
    }
    friend bool operator==(const SecurityKey&, const SecurityKey&) = default;
};

struct SecurityCacheEntry {
    SecurityClock fetched_at;
    SecurityClock used_at;
    std::uint64_t request_id = 0;
    bool pending = false;
    std::optional<std::string> error;  // why the last load failed; gone once one succeeds
};

// One history request to send: the pair, its id and the bars wanted.
struct SecurityFetch {
    SecurityKey key;
    std::uint64_t request_id = 0;
    std::uint64_t count = 0;
};

// What one study asked for this frame (the pairs its runtime still misses).
struct SecurityWanted {
    std::uint64_t study_id = 0;
    std::vector<SecurityKey> pairs;
};

inline constexpr std::size_t kSecurityPairsPerScript = 8;
inline constexpr std::size_t kSecurityPairsTotal = 40;
inline constexpr auto kSecurityRefresh = std::chrono::seconds(60);
inline constexpr auto kSecurityInUse = std::chrono::seconds(120);
inline constexpr auto kSecurityDropAfter = std::chrono::minutes(10);
inline constexpr std::uint64_t kSecurityIdBase = (std::uint64_t(1) << 42) + 1;
inline constexpr std::uint64_t kSecurityIdEnd = std::uint64_t(1) << 44;

struct SecurityStepResult {
    std::vector<SecurityFetch> fetches;
    // Studies that asked past a cap or whose pair failed to load, with the
    // script error to show.
    std::vector<std::pair<std::uint64_t, std::string>> refused;
};

class SecurityCache {
public:
    SecurityCache();
    // The store Pine runtimes read (shared with every runtime made for a chart).
    const std::shared_ptr<pine::PublishedBars>& store() const { return store_; }

    // One frame of a chart: new pairs within the caps, due refreshes, and the
    // dropping of pairs no chart used for a while. `keep_alive` is set when a
    // Pine program is on the chart.
    SecurityStepResult step(std::span<const SecurityWanted> wanted, bool keep_alive, SecurityClock now,
                            std::uint64_t bars_wanted);
    // A history reply in this cache's id range; false when the id is not ours.
    // Without bars, `error` is why the load failed.
    bool on_reply(std::uint64_t request_id, const std::vector<series::Bar>* bars, std::string_view error = {});

    // True once a pair's bars are in the store Pine runtimes read.
    bool has_bars(const SecurityKey& key) const;

    std::size_t size() const { return entries_.size(); }
    const SecurityCacheEntry* find(const SecurityKey& key) const;

private:
    std::shared_ptr<pine::PublishedBars> store_;
    std::map<SecurityKey, SecurityCacheEntry> entries_;
    std::map<std::uint64_t, std::vector<SecurityKey>> per_study_;
    std::uint64_t counter_ = 0;
};

// Bars wanted for a pair: the chart's span over the bar length, at most
// 19,700, plus 300.
std::uint64_t security_bars_wanted(std::int64_t first_ms, std::int64_t last_ms, std::uint32_t count,
                                   core::TimeUnit unit);

inline constexpr std::string_view kTooManyPairsPerScript =
    "request.security asks for more than 8 other symbols or timeframes; use fewer.";
// The script error of a pair whose bars could not be loaded.
std::string security_load_error(std::string_view symbol, std::string_view why);

inline constexpr std::string_view kTooManyPairsTotal =
    "Scripts ask for more than 40 other symbols or timeframes in all; remove some first.";

}  // namespace orv::app
