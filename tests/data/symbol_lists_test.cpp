/*
 * Runs the download of the exchanges' symbol lists against a local HTTP server that answers with
 * recorded replies. run_sync gives each source an old marker row, performs one synchronisation and
 * collects what it left behind: rows, time stamp, done messages and the running flag. The table
 * tests swap single replies for errors to show which sources keep their rows. The last two tests
 * cover the decision before a run, that is, whether the stored stamp is too old and whether a
 * refresh may start.
 */
#include "data/symbol_lists.hpp"
#include "data/symbol_list_refresh.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "data/cache_schema.hpp"
#include "data/symbol_dir.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_server.hpp"

namespace {

using namespace orv::data;
using orv::core::Symbol;
using orv::test::Reply;
using orv::test::TempDir;
using orv::test::TestServer;

// The keys are whole request targets with their query strings, compared exactly. A request with a
// changed or reordered parameter finds no recorded reply, and its source then counts as failed.
const std::map<std::string, std::string> kRecorded = {
    {"/api/v3/exchangeInfo?symbolStatus=TRADING", "data/binance_spot_exchange_info.http"},
    {"/v5/market/instruments-info?category=spot", "data/bybit_spot_instruments.http"},
    {"/api/v5/public/instruments?instType=SPOT", "data/okx_spot_instruments.http"},
    {"/products", "data/coinbase_products.http"},
    {"/0/public/AssetPairs", "data/kraken_asset_pairs.http"},
    {"/fapi/v1/exchangeInfo", "data/binance_futures_exchange_info.http"},
    {"/v5/market/instruments-info?category=linear&limit=1000", "data/bybit_linear_instruments.http"},
    {"/api/v5/public/instruments?instType=SWAP", "data/okx_swap_instruments.http"},
};

// Which sources' rows a synchronisation replaced, told by a row each source held before.
std::set<std::string> replaced_sources(const std::vector<Symbol>& rows) {
    // Works backwards from the markers that survived. Replacing a source deletes its OLD: row even
    // if the new list is empty, so a missing marker is proof of a replacement where counting new
    // rows would not be.
    std::set<std::string> kept;
    for (const auto& s : rows)
        if (s.id.starts_with("OLD:")) kept.insert(s.id.substr(4));
    std::set<std::string> replaced;
    for (ListSource src : kListSources)
        if (!kept.contains(std::string(list_source_name(src)))) replaced.insert(std::string(list_source_name(src)));
    return replaced;
}

struct Outcome {
    std::set<std::string> replaced;
    // Stays empty when the run wrote no time stamp.
    std::optional<std::string> stamp;
    std::size_t messages = 0;
    // Starts as true, the state of an unfinished run, so only a value read after the
    // synchronisation can make it false.
    bool running = true;
    std::vector<Symbol> rows;
};

// Seeds every source with one old row, runs one synchronisation against the
// server with `overrides` answering instead of the recorded replies.
Outcome run_sync(const std::map<std::string, Reply>& overrides, bool down = false) {
    TestServer server;
    // An override wins over the recorded reply for the same target, and a target found in neither
    // map gets no reply from here.
    server.set_handler([&](const orv::test::RecordedRequest& req) -> std::optional<Reply> {
        if (auto it = overrides.find(req.target); it != overrides.end()) return it->second;
        if (auto it = kRecorded.find(req.target); it != kRecorded.end()) return orv::test::fixture_reply(it->second);
        return std::nullopt;
    });
    TempDir dir;
    BarCacheRegistry registry;
    {
        auto h = registry.open(dir.path());
        EXPECT_TRUE(h.has_value());
        for (ListSource src : kListSources) {
            Symbol old;
            old.id = "OLD:" + std::string(list_source_name(src));
            EXPECT_TRUE(replace_source_rows(*h, list_source_name(src), {old}).has_value());
        }
    }
    SymbolListFetch fetch;
    // With down set, the hosts point at a port where nothing listens, so connections fail outright
    // instead of bringing an HTTP error.
    fetch.hosts = ExchangeHosts::all_at(down ? "http://127.0.0.1:" + std::to_string(orv::test::closed_port())
                                             : server.base_url());
    auto [tx, rx] = orv::base::make_channel<SymbolListsDone>();
    // Set before the run, as if a caller had already claimed it. The synchronisation has to clear
    // it on every way out.
    auto running = std::make_shared<std::atomic<bool>>(true);
    orv::base::ManualClock clock(1'718'000'000'123);
    // This runs on the calling thread, so the flag, the channel and the database can be read as
    // soon as it returns.
    sync_symbol_lists(dir.path(), std::move(tx), running, fetch, registry, clock);

    Outcome out;
    out.running = running->load();
    out.messages = rx.drain().size();
    auto h = registry.open(dir.path());
    EXPECT_TRUE(h.has_value());
    auto rows = load_symbol_directory(*h);
    EXPECT_TRUE(rows.has_value());
    out.rows = *rows;
    out.replaced = replaced_sources(out.rows);
    // Two layers come back: the outer result tells whether the read worked, the inner optional
    // whether the stamp exists.
    auto stamp = run_cache_operation(*h, [](CacheDb& db) { return get_cache_meta(db, kSymbolListsAtKey); });
    EXPECT_TRUE(stamp.has_value());
    out.stamp = *stamp;
    return out;
}

const std::set<std::string> kAll = {"binance", "bybit",        "okx",        "coinbase",
                                    "kraken",  "binance_perp", "bybit_perp", "okx_perp"};

// Copies the full set and removes the exceptions, so a case names only the sources that should
// keep their rows.
std::set<std::string> all_but(std::initializer_list<const char*> except) {
    std::set<std::string> s = kAll;
    for (auto e : except) s.erase(e);
    return s;
}

// The line is drawn between a missing list and an empty one. An error object, an error status or a
// body that is not JSON keeps the old rows, while a reply that does contain a list replaces them,
// even with nothing.
TEST(SymbolListSync, WritesWhatArrivedAndKeepsTheRest) {
    // Makes seven of the eight targets answer 500 and leaves Kraken as the only source that
    // arrives.
    std::map<std::string, Reply> every_failure;
    for (const auto& [target, file] : kRecorded)
        if (target != "/0/public/AssetPairs") every_failure[target] = Reply::status_only(500);
    struct Case {
        const char* name;
        std::map<std::string, Reply> overrides;
        std::set<std::string> replaced;
    } cases[] = {
        {"every list arrives", {}, kAll},
        {"only Kraken answers", every_failure, {"kraken"}},
        {"Binance spot without symbols keeps its rows",
         {{"/api/v3/exchangeInfo?symbolStatus=TRADING", Reply::json(R"({"code":0})")}},
         all_but({"binance"})},
        {"Binance futures without symbols keeps its rows",
         {{"/fapi/v1/exchangeInfo", Reply::json(R"([])")}},
         all_but({"binance_perp"})},
        // An error page instead of the list must not empty the source.
        {"Bybit without a list keeps its rows",
         {{"/v5/market/instruments-info?category=spot", Reply::json(R"({"retCode":10006,"result":{}})")}},
         all_but({"bybit"})},
        {"OKX error object keeps its rows",
         {{"/api/v5/public/instruments?instType=SWAP", Reply::json(R"({"code":"50011","msg":"Too Many Requests"})")}},
         all_but({"okx_perp"})},
        {"Coinbase message object keeps its rows",
         {{"/products", Reply::json(R"({"message":"service unavailable"})")}},
         all_but({"coinbase"})},
        {"Kraken error keeps its rows",
         {{"/0/public/AssetPairs", Reply::json(R"({"error":["EGeneral:Too many requests"]})")}},
         all_but({"kraken"})},
        {"a body that is not JSON is a failed fetch",
         {{"/products", Reply::text("<html>busy</html>", 200, "text/html")}},
         all_but({"coinbase"})},
        {"an empty list is a list",
         {{"/v5/market/instruments-info?category=spot", Reply::json(R"({"retCode":0,"result":{"list":[]}})")}},
         kAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out = run_sync(c.overrides);
        EXPECT_EQ(out.replaced, c.replaced);
        // The stamp is the clock's time and is written even if only one list arrived. One message
        // is sent per run, not one per source.
        EXPECT_EQ(out.stamp, "1718000000123");
        EXPECT_EQ(out.messages, 1u);
        EXPECT_FALSE(out.running);
    }
}

TEST(SymbolListSync, AllRowsOfAFullRun) {
    Outcome out = run_sync({});
    std::set<std::string> ids;
    for (const auto& s : out.rows) ids.insert(s.id);
    // Spot and perpetual pairs of an exchange share its prefix, and the .P ending keeps their ids
    // apart. Without it BINANCE:BTCUSDT from one source would take over the row of the other. No
    // OLD: id is listed, so equality also shows that all markers are gone.
    const std::set<std::string> want = {"BINANCE:BTCUSDT", "BINANCE:SHIBUSDT", "BINANCE:ETHBTC",    "BYBIT:BTCUSDT",
                                        "BYBIT:ETHUSDC",   "BYBIT:NOTICK",     "OKX:BTCUSDT",       "OKX:ETHEUR",
                                        "COINBASE:BTCUSD", "COINBASE:ETHEUR",  "KRAKEN:BTCUSD",     "KRAKEN:BTCEUR",
                                        "KRAKEN:ETHXBT",   "KRAKEN:SOLUSD",    "BINANCE:BTCUSDT.P", "BINANCE:ETHUSDC.P",
                                        "BYBIT:BTCUSDT.P", "BYBIT:BTCPERP.P",  "OKX:BTCUSDT.P",     "OKX:ETHUSDC.P"};
    EXPECT_EQ(ids, want);
}

TEST(SymbolListSync, NetworkDownChangesNothing) {
    Outcome out = run_sync({}, /*down=*/true);
    EXPECT_TRUE(out.replaced.empty());
    // With no stamp written the lists still count as stale, so the next check can try again
    // instead of waiting a day.
    EXPECT_FALSE(out.stamp.has_value());
    EXPECT_EQ(out.messages, 0u);
    EXPECT_FALSE(out.running);
}

TEST(SymbolListSync, ShutDownCacheEndsWithoutFetching) {
    TestServer server;
    TempDir dir;
    BarCacheRegistry registry;
    // After the shutdown the registry gives out no cache. The run must notice this before it
    // fetches, because it would have nowhere to store the lists.
    registry.shutdown();
    SymbolListFetch fetch;
    fetch.hosts = ExchangeHosts::all_at(server.base_url());
    auto [tx, rx] = orv::base::make_channel<SymbolListsDone>();
    auto running = std::make_shared<std::atomic<bool>>(true);
    sync_symbol_lists(dir.path(), std::move(tx), running, fetch, registry);
    EXPECT_FALSE(running->load());
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(rx.drain().empty());
    // The sender was moved into the run and destroyed there, so the receiver sees a closed channel
    // and not just an empty one.
    EXPECT_TRUE(rx.disconnected());
}

}  // namespace

TEST(SymbolListSync, RefreshOnlyWhenStaleAndNotRunning) {
    TestServer server;  // answers 404 to everything: the run fails without touching the network
    TempDir dir;
    SymbolListRefresh ctx;
    ctx.folder = dir.path();
    ctx.fetch.hosts = ExchangeHosts::all_at(server.base_url());
    auto [tx, rx] = orv::base::make_channel<SymbolListsDone>();
    ctx.done = tx;
    orv::base::ManualClock clock(1'718'000'000'000);
    auto h = orv::data::bar_cache_for(dir.path());
    ASSERT_TRUE(h.has_value());
    ASSERT_TRUE(
        run_cache_operation(*h, [](CacheDb& db) { return set_cache_meta(db, kSymbolListsAtKey, "1717999000000"); }));
    std::optional<BarCacheHandle> cache = *h;
    // Synchronised 1,000 s ago: fresh for a day, stale for 10 minutes.
    EXPECT_FALSE(refresh_symbol_lists(ctx, cache, 86'400'000, clock));
    // A refusal must leave the flag alone; if it stayed set, later refreshes would be turned away
    // as if a run were under way.
    EXPECT_FALSE(ctx.running->load());
    ctx.running->store(true);
    EXPECT_FALSE(refresh_symbol_lists(ctx, cache, 600'000, clock));  // a run is under way
    ctx.running->store(false);
    EXPECT_FALSE(refresh_symbol_lists(ctx, std::nullopt, 600'000, clock));  // no cache: nothing happens
    // The copy differs only in the demo flag, so that flag alone causes the refusal.
    SymbolListRefresh demo = ctx;
    demo.demo = true;
    EXPECT_FALSE(refresh_symbol_lists(demo, cache, 600'000, clock));
    EXPECT_FALSE(ctx.running->load());
    // Same arguments as the refused call above, but the flag is clear now, and 1,000,000 ms is
    // older than the allowed 600,000.
    EXPECT_TRUE(refresh_symbol_lists(ctx, cache, 600'000, clock));
    // The thread still uses the server and the folder, so the test has to wait for it before these
    // locals are destroyed.
    EXPECT_TRUE(orv::test::wait_until([&] { return !ctx.running->load(); })) << "the refresh thread never ended";
}

// Stale means that now minus the stamp is strictly greater than the allowed age. A stamp that
// cannot be read counts as stale, so bad data leads to a refresh and never blocks one. A leading
// plus sign is accepted, but "17e11" is not read as a number.
TEST(SymbolListSync, StaleExactlyAfterTheAllowedAge) {
    TempDir dir;
    auto h = orv::data::bar_cache_for(dir.path());
    ASSERT_TRUE(h.has_value());
    const std::int64_t t = 1'718'000'000'000;
    struct Case {
        const char* stored;  // nullptr: no row
        std::int64_t now;
        std::int64_t age;
        bool starts;
    } cases[] = {
        {"1718000000000", t + 86'400'000, 86'400'000, false},  // exactly a day: still fresh
        {"1718000000000", t + 86'400'001, 86'400'000, true},
        {"+1718000000000", t + 1'000, 86'400'000, false},
        {"", t, 86'400'000, true},
        {"-", t, 86'400'000, true},
        {"17e11", t, 86'400'000, true},
        {"1718000000000", t + 40 * 60'000, 1'800'000, true},   // 40 minutes old after a lookup: refreshed
        {"1718000000000", t + 20 * 60'000, 1'800'000, false},  // 20 minutes old: not
        {"1718000000000", t - 5'000, 1'800'000, false},        // a stamp in the future counts as fresh
        {"-9223372036854775808", t, 86'400'000, true},         // an age past 64 bits is stale, not negative
        {"9223372036854775808", t, 86'400'000, true},          // outside 64 bits: unreadable
        {nullptr, t, 86'400'000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The cases share one database, so each has to overwrite or delete the stamp of the case
        // before it.
        ASSERT_TRUE(run_cache_operation(*h, [&](CacheDb& db) -> CacheResult<void> {
            if (!c.stored) {
                // The key is spelled out in the statement and has to stay equal to
                // kSymbolListsAtKey, or the row read below would not be the one deleted.
                auto st = db.prepare("DELETE FROM meta WHERE key = 'symbol_lists_at_v2'");
                if (!st) return std::unexpected(st.error());
                auto r = st->step();
                if (!r) return std::unexpected(r.error());
                return {};
            }
            return set_cache_meta(db, kSymbolListsAtKey, c.stored);
        }));
        orv::base::ManualClock clock(c.now);
        EXPECT_EQ(symbol_lists_stale(*h, c.age, clock), c.starts);
    }
}
