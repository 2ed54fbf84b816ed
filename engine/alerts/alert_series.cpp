/*
 * Keeps the bar series that alerts watch and reads price and line levels against them.
 * `alert_bar_requests` opens and closes hub sessions to match the alerts, and `apply_series_event`
 * finds a series by its session id and feeds the hub's events into its bars. The price functions
 * then pair the newest close with the alert's level. Alerts reach their series through handles
 * that hold only while the map's layout number stands, so whatever adds or removes a series must
 * renew that number.
 */
#include "engine/alerts/alert_series.hpp"

#include "core/symbol_text.hpp"

#include <algorithm>
#include <atomic>

namespace orv::engine {

std::string alert_series_key(const Alert& a) {
    std::string key;
    alert_series_key_into(key, a);
    return key;
}

// Lookup and session opening both build their keys here, so they agree on the text. The stored
// texts count, not the parsed symbol: two spellings of one symbol make two series.
void alert_series_key_into(std::string& out, const Alert& a) {
    out.assign(a.symbol);
    out += '|';
    out += a.tf;
}

// One counter for every map: a layout number is never handed out twice.
std::uint64_t AlertSeriesMap::fresh_layout() {
    static std::atomic<std::uint64_t> last{0};
    // Only uniqueness matters, so relaxed order is enough. The +1 makes the first number 1, which
    // leaves 0 free for a handle never taken.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

AlertSeriesMap::AlertSeriesMap() : layout_(fresh_layout()) {}
AlertSeriesMap::AlertSeriesMap(const AlertSeriesMap& o) : map_(o.map_), layout_(fresh_layout()) {}
// A move keeps the nodes, so the handles into them stay good with the new owner.
AlertSeriesMap::AlertSeriesMap(AlertSeriesMap&& o) noexcept : map_(std::move(o.map_)), layout_(o.layout_) {
    // The emptied source needs a new number: under the old one it would accept handles to nodes
    // the new owner now holds and may erase.
    o.layout_ = fresh_layout();
}
AlertSeriesMap& AlertSeriesMap::operator=(const AlertSeriesMap& o) {
    if (this != &o) {
        map_ = o.map_;
        layout_ = fresh_layout();
    }
    return *this;
}
AlertSeriesMap& AlertSeriesMap::operator=(AlertSeriesMap&& o) noexcept {
    if (this != &o) {
        map_ = std::move(o.map_);
        layout_ = o.layout_;
        o.layout_ = fresh_layout();
    }
    return *this;
}

AlertSeries& AlertSeriesMap::operator[](const std::string& key) {
    const auto [it, added] = map_.try_emplace(key);
    // Inserting moves no node, but a handle may have recorded that this key had no series; the new
    // number makes it look again.
    if (added) layout_ = fresh_layout();
    return it->second;
}

AlertSeriesMap::iterator AlertSeriesMap::erase(const_iterator it) {
    // Handles to the erased node would dangle. The others pay one lookup by key at their next use.
    layout_ = fresh_layout();
    return map_.erase(it);
}

void AlertSeriesMap::clear() {
    map_.clear();
    layout_ = fresh_layout();
}

const AlertSeries* AlertSeriesMap::series_of(const Alert& alert, AlertSeriesHandle& handle) const {
    if (handle.layout != layout_) {
        thread_local std::string key;  // taken again for every alert after a change: no allocation each
        alert_series_key_into(key, alert);
        const auto it = map_.find(key);
        // A miss is kept too, so an alert without a series costs one lookup per layout, not one
        // per pass.
        handle = {it == map_.end() ? nullptr : &it->second, layout_};
    }
    return handle.series;
}

const AlertSeries* AlertSeriesMap::series_of(const std::string& key, AlertSeriesHandle& handle) const {
    if (handle.layout != layout_) {
        const auto it = map_.find(key);
        handle = {it == map_.end() ? nullptr : &it->second, layout_};
    }
    return handle.series;
}

void alert_bar_requests(AlertSeriesMap& series, std::span<const Alert* const> alerts,
                        const std::function<void(data::HubRequest)>& send) {
    struct Wanted {
        core::Symbol symbol;
        core::Timeframe tf;
    };
    std::unordered_map<std::string, Wanted> wanted;
    for (const Alert* a : alerts) {
        const auto tf = core::parse_timeframe_text(a->tf);
        // An interval that doesn't parse adds no key, so a series open under it is closed below
        // unless another alert wants it.
        if (!tf) continue;
        core::Symbol symbol = a->sym ? *a->sym : core::default_symbol_info(a->symbol);
        if (core::symbol_exchange(symbol.id) == "TASTYTRADE") continue;
        // The first alert with a key settles its symbol and interval; later ones with the same key
        // add nothing.
        wanted.try_emplace(alert_series_key(*a), Wanted{std::move(symbol), *tf});
    }
    for (auto it = series.begin(); it != series.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        // The id is read from the entry, so the close goes out before the erase.
        send(data::req::CloseChart{it->second.request_id});
        it = series.erase(it);
    }
    for (auto& [key, w] : wanted) {
        // A series already open keeps its session and bars: a second call with the same alerts
        // sends nothing.
        if (series.contains(key)) continue;
        AlertSeries s;
        s.key = key;
        s.symbol = w.symbol;
        s.timeframe = w.tf;
        s.request_id = data::next_session_id();
        send(data::req::OpenChart{w.symbol, w.tf, s.request_id, false, false});
        series.emplace(key, std::move(s));
    }
}

namespace {

AlertSeries* series_with_session(AlertSeriesMap& series, std::uint64_t id) {
    for (auto& [key, s] : series)
        if (s.request_id == id) return &s;
    return nullptr;
}

}  // namespace

// Bars are moved out of the event only once its session is found, so an event handed back is still
// whole.
std::optional<data::HubEvent> apply_series_event(AlertSeriesMap& series, data::HubEvent event) {
    namespace ev = data::ev;
    if (series.empty()) return event;
    const bool used = std::visit(
        [&](auto& e) -> bool {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ev::ChartReset>) {
                AlertSeries* s = series_with_session(series, e.session_id);
                if (!s) return false;
                s->bars.clear();
                ++s->revision;
                ++s->generation;
                return true;
            } else if constexpr (std::is_same_v<T, ev::ChartBars>) {
                AlertSeries* s = series_with_session(series, e.session_id);
                if (!s) return false;
                s->bars = std::move(e.bars);
                // `revision` counts every change of the bars, `generation` only whole
                // replacements: a reset, a load and one live bar raise them by 3 and 2.
                ++s->revision;
                ++s->generation;
                return true;
            } else if constexpr (std::is_same_v<T, ev::LiveBar>) {
                AlertSeries* s = series_with_session(series, e.session_id);
                if (!s) return false;
                // With the newest bar at 2000, a live bar at 3000 is appended, one at 2000
                // replaces it, and one at 1000 changes nothing but still counts as used.
                if (s->bars.empty() || e.bar.time > s->bars.back().time) s->bars.push_back(e.bar);
                else if (e.bar.time == s->bars.back().time) s->bars.back() = e.bar;
                else return true;  // older than the newest bar: dropped
                ++s->revision;
                return true;
            } else if constexpr (std::is_same_v<T, ev::LotSize>) {
                AlertSeries* s = series_with_session(series, e.session_id);
                if (!s) return false;
                s->symbol.min_qty = e.step;
                return true;
            } else if constexpr (std::is_same_v<T, ev::ChartStatus> || std::is_same_v<T, ev::ChartEvents> ||
                                 std::is_same_v<T, ev::ChartOpened> || std::is_same_v<T, ev::ChartStreamState>) {
                // Nothing is stored from these, but they are used up when the session belongs to
                // an alert series.
                return series_with_session(series, e.session_id) != nullptr;
            } else {
                return false;
            }
        },
        event);
    if (used) return std::nullopt;
    return event;
}

std::optional<double> line_level(const condition::Line& l, std::int64_t at) {
    // Equal times would divide by zero below; such a line has the level `p2` at every instant,
    // extended or not.
    if (l.t1 == l.t2) return l.p2;
    const bool first_earlier = l.t1 < l.t2;
    const double lo = double(first_earlier ? l.t1 : l.t2), hi = double(first_earlier ? l.t2 : l.t1);
    const double p_lo = first_earlier ? l.p1 : l.p2, p_hi = first_earlier ? l.p2 : l.p1;
    const double x = double(at);
    if (!l.extend && (x < lo || x > hi)) return std::nullopt;
    // From (1000, 10) to (2000, 20), 1500 gives 10 + 0.5 * 10 = 15, and 2500 gives 25 if the line
    // extends. Swapped points give the same levels.
    return p_lo + (x - lo) / (hi - lo) * (p_hi - p_lo);
}

bool line_ended(const condition::Line& l, std::int64_t at) {
    // Strictly before, as `line_level` still answers at the later point itself. A line with equal
    // times never ends, since it always has a level.
    return !l.extend && l.t1 != l.t2 && std::max(l.t1, l.t2) < at;
}

namespace {

std::optional<WatchedPair> watched_pair_from(const AlertSeries* s, const Alert& alert, std::int64_t now) {
    if (!s || s->bars.empty()) return std::nullopt;
    const series::Bar& newest = s->bars.back();
    WatchedPair out{newest.close, 0.0, newest.time, s->generation};
    if (const auto* p = std::get_if<condition::Price>(&alert.condition)) {
        out.b = p->value;
        return out;
    }
    if (const auto* l = std::get_if<condition::Line>(&alert.condition)) {
        // The level is taken at `now`, not at the newest bar's time, so it moves between bars.
        const auto level = line_level(*l, now);
        if (!level) return std::nullopt;
        out.b = *level;
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::optional<WatchedPair> alert_price_values(const AlertSeriesMap& series, const Alert& alert, std::int64_t now) {
    // A new handle's layout 0 matches no map, so this form looks the key up at every call.
    AlertSeriesHandle once;
    return watched_pair_from(series.series_of(alert, once), alert, now);
}

std::optional<WatchedPair> alert_price_values(const AlertSeriesMap& series, const Alert& alert,
                                              AlertSeriesHandle& handle, std::int64_t now) {
    return watched_pair_from(series.series_of(alert, handle), alert, now);
}

std::optional<double> latest_close_for(const AlertSeriesMap& series, std::string_view symbol_id) {
    const AlertSeries* best = nullptr;
    for (const auto& [key, s] : series) {
        if (s.symbol.id != symbol_id || s.bars.empty()) continue;
        // One symbol may be watched at several intervals: the series whose newest bar has the
        // latest time wins, and on a tie the first one met stays.
        if (!best || s.bars.back().time > best->bars.back().time) best = &s;
    }
    if (!best) return std::nullopt;
    return best->bars.back().close;
}

}  // namespace orv::engine
