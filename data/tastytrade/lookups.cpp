/*
 * Resolves user symbols to the streamer symbols a quote feed subscribes to, by asking the REST
 * service and checking the reply strictly. Both look-ups first wait under `lookup_lock` for a free
 * place, count themselves in the client's shared `LookupState`, and then release the lock for the
 * slow request. A `LookupSlot` made right after that takes the registration back on return and
 * wakes the waiters. Futures replies go through `parse_futures_contracts`, which needs the New
 * York date to drop expired contracts.
 */
#include "data/providers/json_walk.hpp"
#include "data/tastytrade/lookups.hpp"
#include "data/providers/json_walk.hpp"

#include "data/providers/crypto/crypto_common.hpp"
#include "core/zone_rules.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>

namespace orv::data::tastytrade {

using nlohmann::json;

namespace {

constexpr unsigned kMaxLookups = 4;
constexpr std::size_t kMaxCached = 256;

using json_walk::member;

// Matches a real JSON boolean equal to `want`; a missing field, a null or the text "true" fails
// for either value of `want`.
bool is_true(const json* v, bool want) { return v && v->is_boolean() && v->get<bool>() == want; }

bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A streamer symbol: not blank, and no control character (C0, DEL or C1).
bool usable_streamer_symbol(const std::string& s) {
    if (trim(s).empty()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // In UTF-8 the C1 controls are the byte 0xC2 followed by 0x80 to 0x9F. So C2 85 is
        // refused, while C2 A0, a no-break space, passes.
        if (c == 0xC2 && i + 1 < s.size()) {
            const auto n = static_cast<unsigned char>(s[i + 1]);
            if (n >= 0x80 && n <= 0x9F) return false;
        }
    }
    return true;
}

// The registration of one running look-up, released on every way out.
class LookupSlot {
public:
    // The caller must already have raised `running`, and inserted the symbol in `in_flight` if it
    // has one. An empty symbol marks a look-up that is neither shared nor cached.
    LookupSlot(TastytradeClient& c, std::string symbol) : client_(c), symbol_(std::move(symbol)) {}
    // Takes `lookup_lock` itself, so a slot must never be destroyed while its own thread holds
    // that lock.
    ~LookupSlot() {
        std::lock_guard lock(client_.lookup_lock);
        LookupState& st = client_.lookups;
        --st.running;
        if (!symbol_.empty()) {
            st.in_flight.erase(symbol_);
            if (cache_) {
                // A full cache is emptied as a whole rather than by age; the cost is one new
                // request per symbol still in use.
                if (st.equities.size() >= kMaxCached) st.equities.clear();
                st.equities[symbol_] = {*cache_, client_.clock->mono() + std::chrono::hours(24)};
            }
        }
        // Wakes every waiter, because they wait for different things: a free place, or the end of
        // one particular symbol.
        client_.lookup_done.notify_all();
    }
    LookupSlot(const LookupSlot&) = delete;
    LookupSlot& operator=(const LookupSlot&) = delete;
    // Called only after a valid reply, so failures are not remembered and the next caller asks
    // again.
    void cache(std::string s) { cache_ = std::move(s); }

private:
    TastytradeClient& client_;
    std::string symbol_;
    std::optional<std::string> cache_;
};

}  // namespace

Fetched<std::string> tastytrade_equity_lookup(TastytradeClient& client, std::string_view raw) {
    std::string symbol(trim(raw));
    std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    // The symbol becomes a path segment of the URL, where "." and ".." have a special meaning.
    // Only printable ASCII without the space is let through; bytes above 0x7E fail whether `char`
    // is signed or not.
    const bool bad = symbol.empty() || symbol.size() > 64 || symbol == "." || symbol == ".." ||
                     std::any_of(symbol.begin(), symbol.end(), [](char c) { return c < 0x21 || c > 0x7E; });
    if (bad) return std::unexpected(FetchError::failed("Invalid tastytrade equity symbol."));
    {
        std::unique_lock lock(client.lookup_lock);
        for (;;) {
            LookupState& st = client.lookups;
            // The cache is looked at again after each wake-up, so a caller that waited for the
            // same symbol takes the fresh answer without a request. If that request failed, one
            // waiter goes on to make its own.
            if (auto it = st.equities.find(symbol); it != st.equities.end() && client.clock->mono() < it->second.second)
                return it->second.first;
            if (st.running < kMaxLookups && !st.in_flight.contains(symbol)) break;
            client.lookup_done.wait(lock);
        }
        // Done under the same lock as the check above; otherwise two threads could both take the
        // last place or both request one symbol.
        ++client.lookups.running;
        client.lookups.in_flight.insert(symbol);
    }
    LookupSlot slot(client, symbol);
    auto doc = tastytrade_get_json(client, "/instruments/equities/" + crypto::url_escape(symbol), "equity lookup");
    if (!doc) return std::unexpected(doc.error());
    const json* data = member(*doc, "data");
    const json* streamer = data ? member(*data, "streamer-symbol") : nullptr;
    if (!streamer || !streamer->is_string() || !usable_streamer_symbol(streamer->get_ref<const std::string&>()))
        return std::unexpected(invalid_reply("equity lookup"));
    slot.cache(streamer->get<std::string>());
    return streamer->get<std::string>();
}

std::optional<date::year_month_day> new_york_date(std::int64_t now_ms) {
    try {
        const date::time_zone* ny = date::locate_zone("America/New_York");
        const auto local =
            core::zone_to_local(*ny, date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(now_ms)));
        // Rounds down to the local day, also before 1970: the instant 0 is 19:00 on 1969-12-31 in
        // New York, and gives that date.
        return date::year_month_day(date::floor<date::days>(local));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<FuturesContract> parse_futures_contracts(const json& items, std::string_view root, std::string_view prefix,
                                                     date::year_month_day today) {
    std::vector<FuturesContract> out;
    if (!items.is_array()) return out;
    for (const json& item : items) {
        const json* code = member(item, "product-code");
        if (!code || !code->is_string() || code->get_ref<const std::string&>() != root) continue;
        // All four flags must be present with the expected value; an item lacking one of them is
        // skipped, not assumed tradeable.
        if (!is_true(member(item, "active"), true) || !is_true(member(item, "active-month"), true) ||
            !is_true(member(item, "is-tradeable"), true) || !is_true(member(item, "is-closing-only"), false))
            continue;
        const json* exp = member(item, "expiration-date");
        if (!exp || !exp->is_string()) continue;
        const std::string& e = exp->get_ref<const std::string&>();
        int y = 0;
        unsigned m = 0, d = 0;
        if (e.size() != 10 || std::sscanf(e.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) continue;
        const date::year_month_day expiry{date::year{y}, date::month{m}, date::day{d}};
        // Refuses dates that parse but do not exist, such as 2025-02-30.
        if (!expiry.ok()) continue;
        const json* sym = member(item, "symbol");
        const json* streamer = member(item, "streamer-symbol");
        if (!sym || !sym->is_string() || !streamer || !streamer->is_string()) continue;
        const std::string& s = sym->get_ref<const std::string&>();
        if (!s.starts_with(prefix) || s.size() <= prefix.size()) continue;
        // Strictly before: a contract expiring today is already out.
        if (!(date::sys_days(today) < date::sys_days(expiry))) continue;
        const char month = s[prefix.size()];
        // Only the quarterly months pass: H March, M June, U September, Z December.
        if (month != 'H' && month != 'M' && month != 'U' && month != 'Z') continue;
        const std::string year_part = s.substr(prefix.size() + 1);
        // Two digits of the expiry year; the extra +100 keeps the result from being negative. For
        // 2025 this is "25", so with prefix "/ES" both "/ESZ25" and "/ESZ5" are accepted, and the
        // streamer symbol must then be "/ESZ25:XCME".
        const std::string y2 = fmt::format("{:02}", ((y % 100) + 100) % 100);
        if (year_part != y2 && year_part != y2.substr(1)) continue;
        if (streamer->get_ref<const std::string&>() != fmt::format("{}{}{}:XCME", prefix, month, y2)) continue;
        out.push_back({streamer->get<std::string>(), expiry});
    }
    return out;
}

Fetched<FuturesContract> tastytrade_futures_lookup(TastytradeClient& client, std::string_view root) {
    {
        std::unique_lock lock(client.lookup_lock);
        // Futures look-ups share the limit with equities, but equal roots asked at the same time
        // each send their own request.
        client.lookup_done.wait(lock, [&] { return client.lookups.running < kMaxLookups; });
        ++client.lookups.running;
    }
    LookupSlot slot(client, {});
    auto doc =
        tastytrade_get_json(client, "/instruments/futures?product-code[]=" + std::string(root), "futures lookup");
    if (!doc) return std::unexpected(doc.error());
    // Read after the reply, so a request that runs past midnight in New York is judged by the new
    // day.
    auto today = new_york_date(client.clock->now_ms());
    if (!today) return std::unexpected(FetchError::failed("Tastytrade futures require the New York market time zone."));
    if (const json* pages = member(*doc, "pagination")) {
        const json* total = member(*pages, "total-pages");
        // Only one page is requested, so with more pages a second matching contract could go
        // unseen; the reply is refused. A missing page count is accepted.
        if (total && total->is_number_integer() && crypto::json_i64(*total).value_or(0) > 1)
            return std::unexpected(
                FetchError::failed(fmt::format("Tastytrade returned incomplete {} contract metadata.", root)));
    }
    const json* data = member(*doc, "data");
    const json* items = data ? member(*data, "items") : nullptr;
    const auto none =
        FetchError::failed(fmt::format("Tastytrade did not identify an active {} futures contract.", root));
    if (!items || !items->is_array()) return std::unexpected(none);
    auto found = parse_futures_contracts(*items, root, "/" + std::string(root), *today);
    if (found.empty()) return std::unexpected(none);
    // Two matches are an error rather than a choice of the nearest, so a caller never gets a
    // guessed contract.
    if (found.size() > 1)
        return std::unexpected(
            FetchError::failed(fmt::format("Tastytrade returned multiple active {} futures contracts.", root)));
    return found.front();
}

}  // namespace orv::data::tastytrade
