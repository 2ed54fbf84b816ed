#include "data/symbol_list_refresh.hpp"

#include <charconv>
#include <system_error>

#include "base/thread.hpp"
#include "data/cache_schema.hpp"

namespace orv::data {

std::optional<std::int64_t> parse_list_stamp(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // from_chars takes the minus sign but not the plus.
    std::string_view number = text.starts_with('+') ? digits : text;
    std::int64_t v = 0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size()) return std::nullopt;
    return v;
}

bool symbol_lists_stale(const BarCacheHandle& cache, std::int64_t max_age_ms, const base::Clock& clock) {
    // A damaged cache is set aside and rebuilt inside the operation; any
    // failure leaves the stamp unreadable, which counts as stale.
    auto stamp = run_cache_operation(cache, [](CacheDb& db) { return get_cache_meta(db, kSymbolListsAtKey); });
    if (!stamp || !*stamp) return true;
    auto at = parse_list_stamp(**stamp);
    std::int64_t age = 0;
    return !at || __builtin_sub_overflow(clock.now_ms(), *at, &age) || age > max_age_ms;
}

bool refresh_symbol_lists(const SymbolListRefresh& ctx, const std::optional<BarCacheHandle>& cache,
                          std::int64_t max_age_ms, const base::Clock& clock) {
    if (!cache || !symbol_lists_stale(*cache, max_age_ms, clock)) return false;
    if (ctx.demo) return false;
    if (ctx.running->exchange(true)) return false;
    try {
        base::NamedThread t("symbol-lists",
                            [folder = ctx.folder, done = ctx.done, running = ctx.running, fetch = ctx.fetch]() mutable {
                                sync_symbol_lists(folder, std::move(done), running, fetch);
                            });
        t.detach();
    } catch (const std::system_error&) {
        // Cleared again, so a later check can start the download.
        ctx.running->store(false);
        return false;
    }
    return true;
}

}  // namespace orv::data
