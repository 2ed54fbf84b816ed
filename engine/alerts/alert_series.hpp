// The bars alerts watch, one hub session per symbol-and-interval text, and
// the watched pair each alert takes from them.
#pragma once

#include "core/timeframe.hpp"
#include "data/hub_messages.hpp"
#include "engine/alerts/alert.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv::engine {

struct AlertSeries {
    std::string key;
    core::Symbol symbol;
    core::Timeframe timeframe;
    std::uint64_t request_id = 0;
    std::vector<series::Bar> bars;
    std::uint64_t revision = 0;
    std::uint64_t generation = 0;  // +1 whenever the bars are replaced as a whole
};

// Where an alert's series lies in a map, taken once and kept with the alert: a
// pass then reads the series without building and hashing its key. It holds
// while the map's layout is the one it was taken at.
struct AlertSeriesHandle {
    const AlertSeries* series = nullptr;  // none: the map had no series for the alert
    std::uint64_t layout = 0;             // 0: never taken
};

// The series by key. Any change of which series it holds (or a copy, a move,
// an assignment) gives it a layout number never used before by any map, so a
// handle taken before, or in another map, is never taken for valid.
class AlertSeriesMap {
    using Map = std::unordered_map<std::string, AlertSeries>;

public:
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    AlertSeriesMap();
    AlertSeriesMap(const AlertSeriesMap& o);
    AlertSeriesMap(AlertSeriesMap&& o) noexcept;
    AlertSeriesMap& operator=(const AlertSeriesMap& o);
    AlertSeriesMap& operator=(AlertSeriesMap&& o) noexcept;
    ~AlertSeriesMap() = default;

    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    bool contains(const std::string& key) const { return map_.contains(key); }
    iterator find(const std::string& key) { return map_.find(key); }
    const_iterator find(const std::string& key) const { return map_.find(key); }
    AlertSeries& at(const std::string& key) { return map_.at(key); }
    const AlertSeries& at(const std::string& key) const { return map_.at(key); }

    AlertSeries& operator[](const std::string& key);
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        auto got = map_.emplace(std::forward<Args>(args)...);
        if (got.second) layout_ = fresh_layout();
        return got;
    }
    iterator erase(const_iterator it);
    void clear();

    // The alert's series through its handle, taking the handle again (one
    // lookup by key) only when the layout changed since.
    const AlertSeries* series_of(const Alert& alert, AlertSeriesHandle& handle) const;
    // The same for the series of a key already made.
    const AlertSeries* series_of(const std::string& key, AlertSeriesHandle& handle) const;
    // Asks the caches for what series_of will read through a valid handle: the
    // series, and once that is near, its newest bar. Series lie all over the
    // heap; a pass over many thousands of alerts otherwise waits on each.
    // Always inlined: a call the compiler sees doing nothing else is dropped.
    [[gnu::always_inline]] void prefetch_series(const AlertSeriesHandle& handle) const {
        if (handle.layout != layout_ || !handle.series) return;
        __builtin_prefetch(&handle.series->bars);
        __builtin_prefetch(&handle.series->generation);
    }
    [[gnu::always_inline]] void prefetch_newest_bar(const AlertSeriesHandle& handle) const {
        if (handle.layout != layout_ || !handle.series || handle.series->bars.empty()) return;
        // A bar may straddle two cache lines: both ends.
        const char* newest = reinterpret_cast<const char*>(&handle.series->bars.back());
        __builtin_prefetch(newest);
        __builtin_prefetch(newest + sizeof(series::Bar) - 1);
    }

private:
    static std::uint64_t fresh_layout();

    Map map_;
    std::uint64_t layout_;
};

// "NASDAQ:AAPL|1h": alerts sharing both stored texts share one series.
std::string alert_series_key(const Alert& a);
// The same into a reused buffer.
void alert_series_key_into(std::string& out, const Alert& a);

// Opens a session for every key the alerts need and closes the others.
void alert_bar_requests(AlertSeriesMap& series, std::span<const Alert* const> alerts,
                        const std::function<void(data::HubRequest)>& send);

// Uses up an event of an alert series; any other event comes back untouched.
std::optional<data::HubEvent> apply_series_event(AlertSeriesMap& series, data::HubEvent event);

struct WatchedPair {
    double a = 0.0;
    double b = 0.0;
    std::int64_t bar_time = 0;
    std::uint64_t generation = 0;
};
// The line's level at the instant `at` (ms since 1970 UTC); nothing outside its
// two points unless it extends. A live alert asks at the wall clock, so the
// window and the background process see the same level at the same moment.
std::optional<double> line_level(const condition::Line& l, std::int64_t at);
// Whether the line has no level from `at` on: a segment, not extended,
// whose later point lies before `at`. An alert on it can never fire.
bool line_ended(const condition::Line& l, std::int64_t at);
// What the Alerts list says of such an alert.
inline constexpr std::string_view kAlertLineEnded =
    "This line ends before now, so the price can't cross it any more: extend the line, or make the alert on another.";

// The watched pair of a price or line alert from its series; nothing while it
// has no bars, or for a line outside its two points. Plot and script alerts
// take their values from their studies.
std::optional<WatchedPair> alert_price_values(const AlertSeriesMap& series, const Alert& alert, std::int64_t now);
// The same from the series the alert's handle leads to (see series_of).
std::optional<WatchedPair> alert_price_values(const AlertSeriesMap& series, const Alert& alert,
                                              AlertSeriesHandle& handle, std::int64_t now);

// The newest close of the symbol among the series, for a firing's message.
std::optional<double> latest_close_for(const AlertSeriesMap& series, std::string_view symbol_id);

}  // namespace orv::engine
