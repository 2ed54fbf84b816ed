/*
 * Admits, refreshes and drops the symbol and timeframe pairs that studies ask for. step() returns
 * the requests to send without sending them; the reply comes back through on_reply(), which
 * matches it by request id and publishes the bars to the shared store. entries_ and per_study_
 * have no lock, so calls on one cache must not overlap; the store's mutex covers just the bars.
 */
#include "app/scripting/security_cache.hpp"

#include <mutex>
#include <shared_mutex>
#include <algorithm>

#include <fmt/format.h>

#include "pine/natives/security.hpp"

namespace orv::app {

namespace {

std::string store_key(const SecurityKey& k) { return pine::series_key(k.symbol, core::Timeframe{k.count, k.unit}); }

}  // namespace

SecurityCache::SecurityCache() : store_(std::make_shared<pine::PublishedBars>()) {}

// A span of 365 days in daily bars gives 365 + 300 = 665; an empty or reversed range gives 300.
std::uint64_t security_bars_wanted(std::int64_t first_ms, std::int64_t last_ms, std::uint32_t count,
                                   core::TimeUnit unit) {
    const std::int64_t span = last_ms > first_ms ? last_ms - first_ms : 0;
    std::int64_t len = unit == core::TimeUnit::Month ? core::unit_ms(unit) : core::unit_ms(unit) * std::int64_t(count);
    // A count of 0 would otherwise divide by zero below.
    len = std::max<std::int64_t>(len, 1);
    return std::uint64_t(std::min<std::int64_t>(span / len, 19'700)) + 300;
}

const SecurityCacheEntry* SecurityCache::find(const SecurityKey& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

bool SecurityCache::has_bars(const SecurityKey& key) const {
    std::shared_lock lock(store_->mutex);
    return store_->series.contains(store_key(key));
}

SecurityStepResult SecurityCache::step(std::span<const SecurityWanted> wanted, bool keep_alive, SecurityClock now,
                                       std::uint64_t bars_wanted) {
    SecurityStepResult out;
    // The wanted list holds just the pairs whose bars a runtime still misses, so without this
    // loaded pairs would look unused and be dropped after ten minutes.
    if (keep_alive)
        for (auto& [k, e] : entries_) e.used_at = now;
    for (const auto& w : wanted) {
        auto& mine = per_study_[w.study_id];
        const std::pair<const SecurityKey, SecurityCacheEntry>* failed = nullptr;  // its first pair that failed to load
        bool refused = false;
        for (const auto& key : w.pairs) {
            const bool known_to_study = std::ranges::find(mine, key) != mine.end();
            if (!known_to_study) {
                if (mine.size() >= kSecurityPairsPerScript) {
                    out.refused.emplace_back(w.study_id, std::string(kTooManyPairsPerScript));
                    refused = true;
                    break;
                }
                // A pair that another study brought in is free here and takes just a per-script
                // slot.
                if (!entries_.contains(key) && entries_.size() >= kSecurityPairsTotal) {
                    out.refused.emplace_back(w.study_id, std::string(kTooManyPairsTotal));
                    refused = true;
                    break;
                }
                mine.push_back(key);
            }
            auto it = entries_.find(key);
            if (it != entries_.end()) {
                it->second.used_at = now;
                // The pointer stays valid while later pairs are added, since std::map insertions
                // don't move its nodes.
                if (!failed && it->second.error) failed = &*it;
                continue;
            }
            SecurityCacheEntry e{now, now, kSecurityIdBase + counter_++, true, std::nullopt};
            entries_.emplace(key, e);
            out.fetches.push_back({key, e.request_id, bars_wanted});
        }
        // Without its bars the script would only see empty values: say why.
        if (failed && !refused)
            out.refused.emplace_back(w.study_id, security_load_error(failed->first.symbol, *failed->second.error));
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto& [key, e] = *it;
        if (now - e.used_at > kSecurityDropAfter) {
            // Unused for a while: the bars go, and the pair counts against no cap.
            {
                std::unique_lock lock(store_->mutex);
                store_->series.erase(store_key(key));
            }
            // The key refers into the entry, so the store and these lists are cleared before the
            // erase.
            for (auto& [id, pairs] : per_study_) std::erase(pairs, key);
            it = entries_.erase(it);
            continue;
        }
        // fetched_at is when the request went out. A pair fetched 61 s ago and used 10 s ago is
        // asked for again under its old id; one last used 130 s ago is not. Failed pairs are
        // retried the same way.
        if (!e.pending && now - e.fetched_at > kSecurityRefresh && now - e.used_at < kSecurityInUse) {
            e.fetched_at = now;
            e.pending = true;
            out.fetches.push_back({key, e.request_id, bars_wanted});
        }
        ++it;
    }
    std::erase_if(per_study_, [](const auto& p) { return p.second.empty(); });
    return out;
}

// Trailing dots and spaces go so that the message ends in a single dot.
std::string security_load_error(std::string_view symbol, std::string_view why) {
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.remove_suffix(1);
    if (why.empty()) why = "no reason given";
    return fmt::format("Couldn't load {}: {}.", symbol, why);
}

bool SecurityCache::on_reply(std::uint64_t request_id, const std::vector<series::Bar>* bars, std::string_view error) {
    // An id in range whose entry has since been dropped still returns true: the reply belongs
    // here, there is just nothing left to update.
    if (request_id < kSecurityIdBase || request_id >= kSecurityIdEnd) return false;
    for (auto& [key, e] : entries_) {
        if (e.request_id != request_id) continue;
        e.pending = false;
        if (bars) e.error.reset();
        else e.error = std::string(error);
        // A failed load leaves the store alone, so bars from an earlier success stay readable.
        if (bars) {
            std::vector<pine::PineBar> list;
            list.reserve(bars->size());
            for (const auto& b : *bars) list.push_back({b.time, b.open, b.high, b.low, b.close, b.volume});
            pine::publish_bars(*store_, store_key(key), std::move(list));
        }
        return true;
    }
    return true;
}

}  // namespace orv::app
