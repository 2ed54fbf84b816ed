/*
 * Runs symbol searches against a loopback server that stands in for both Yahoo and Binance, then
 * checks the single outcome a job sends through its channel. Most tests call the job on their own
 * thread through the fixture's helper; one spawns it, and the last drives a whole search server
 * with typed input. The fixture points the shared Binance addresses at the loopback server before
 * each test and puts them back afterwards, so a test has to set its routes before it starts a job.
 */
#include "data/remote_search.hpp"

#include <gtest/gtest.h>

#include "data/json.hpp"

#include <algorithm>
#include <thread>

#include "data/rotating_hosts.hpp"
#include "data/search_server.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/data/provider_fixture.hpp"

namespace orv::data {
namespace {

using test::fixture_reply;
using test::Reply;

class RemoteSearch : public ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        saved_binance_ = binance_spot_bases();
        // Both entries lead to the same loopback server, so whichever base the index picks, the
        // request is counted there. The index is shared state too and is reset here and in
        // TearDown, so no test starts from a position another one left.
        set_binance_spot_bases({server.base_url(), server.base_url()});
        binance_spot_index() = 0;
    }
    void TearDown() override {
        // The bases go back before the base class tears down, while the saved list is still at
        // hand for whatever runs next in this process.
        set_binance_spot_bases(saved_binance_);
        binance_spot_index() = 0;
        ProviderTest::TearDown();
    }

    // Runs one job on the calling thread and returns its one outcome.
    RemoteSearchOutcome run(std::vector<std::string> candidates, std::string query,
                            std::optional<std::string> prefix = std::nullopt, bool demo = false) {
        // The job is called directly instead of spawned, so its outcome has to be in the channel
        // when the call returns, and draining needs no deadline.
        auto [tx, rx] = base::make_channel<RemoteSearchOutcome>();
        RemoteSearchJob job;
        job.reply = std::move(tx);
        job.candidates = std::move(candidates);
        job.query = std::move(query);
        // One fixed local match goes in with every job; the tests look for one match coming back,
        // whatever the services answered.
        job.matches = {{7, symbol("LOCAL:X")}};
        job.prefix = std::move(prefix);
        job.request_id = 42;
        job.demo = demo;
        remote_search(std::move(job));
        auto all = rx.drain();
        EXPECT_EQ(all.size(), 1u);
        // EXPECT_EQ doesn't stop the function, so a job that sent nothing still reaches this line;
        // front() on an empty vector would be undefined behaviour.
        return all.empty() ? RemoteSearchOutcome{} : std::move(all.front());
    }

    std::vector<std::string> saved_binance_;
};

// The expected rows are in the order of the outcome. NSE:RELIANCE stands in two of them, since the
// job keeps both quotes that map to the same id; the rows under the YAHOO prefix have UTC as their
// zone.
TEST_F(RemoteSearch, YahooQuotesMapToChartSymbols) {
    server.route("/v1/finance/search", fixture_reply("providers/yahoo/search_mixed.http"));
    auto out = run({}, "REL & CO");
    ASSERT_TRUE(out.yahoo.has_value());
    struct Expect {
        const char* id;
        const char* description;
        core::AssetClass kind;
        const char* zone;
    } expected[] = {
        {"NSE:RELIANCE", "Reliance Industries Limited", core::AssetClass::Stock, "Asia/Kolkata"},
        {"BSE:RELIANCE", "Reliance Industries Limited", core::AssetClass::Stock, "Asia/Kolkata"},
        {"NSE:RELIANCE", "Reliance (no suffix)", core::AssetClass::Stock, "Asia/Kolkata"},
        {"FX:EURUSD", "EUR/USD", core::AssetClass::Forex, "UTC"},
        {"NASDAQ:AAPL", "Apple Inc.", core::AssetClass::Stock, "America/New_York"},
        {"YAHOO:AAPL", "Apple long exchange", core::AssetClass::Stock, "UTC"},
        {"SP:SPX", "S&P 500", core::AssetClass::Index, "America/New_York"},
        {"COMEX:GC1!", "Gold Aug 26", core::AssetClass::Futures, "UTC"},
        {"YAHOO:ZZ=F", "Mystery", core::AssetClass::Futures, "UTC"},
        {"NYSE:NOTYPE", "", core::AssetClass::Stock, "America/New_York"},
        {"AMEX:SPY", "SPY", core::AssetClass::Fund, "America/New_York"},
    };
    // Stops the test on a different length, because the loop below indexes the outcome by the
    // table's size.
    ASSERT_EQ(out.yahoo->size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        const auto& s = (*out.yahoo)[i];
        EXPECT_EQ(s.id, expected[i].id);
        EXPECT_EQ(s.description, expected[i].description);
        EXPECT_EQ(s.kind, expected[i].kind);
        EXPECT_EQ(s.timezone, expected[i].zone);
        EXPECT_EQ(s.currency, "");
        EXPECT_EQ(s.tick_size, 0.01);
    }
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The ampersand has to go out as %26: sent raw it would end the q parameter after "REL ".
    EXPECT_EQ(reqs[0].query(), "q=REL%20%26%20CO&quotesCount=20&newsCount=0");
    EXPECT_EQ(reqs[0].header("User-Agent"), "Mozilla/5.0 (compatible; orvantis/0.3.4)");
    EXPECT_EQ(out.request_id, 42u);
    EXPECT_EQ(out.query, "REL & CO");
    ASSERT_EQ(out.matches.size(), 1u);
    EXPECT_TRUE(out.lookups.empty());
}

// An outcome tells "Yahoo answered with nothing" from "Yahoo gave no usable answer": the first is
// a present but empty list, the second no list. A reply without quotes counts as the first; status
// 429, status 503 and a body that isn't JSON count as the second.
TEST_F(RemoteSearch, YahooFailuresAndEmptyReplies) {
    struct Case {
        const char* name;
        Reply reply;
        bool present;
    } cases[] = {
        {"empty", fixture_reply("providers/yahoo/search_empty.http"), true},
        {"no quotes", fixture_reply("providers/yahoo/search_no_quotes.http"), true},
        {"limited", Reply::status_only(429), false},
        {"server error", Reply::status_only(503), false},
        {"not json", Reply::text("<html>"), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/v1/finance/search", c.reply);
        auto out = run({}, "ABC");
        EXPECT_EQ(out.yahoo.has_value(), c.present);
        if (out.yahoo) {
            EXPECT_TRUE(out.yahoo->empty());
        }
        EXPECT_EQ(out.matches.size(), 1u);  // the local matches still come back
    }
}

TEST_F(RemoteSearch, BinanceLookupsRunBesideYahoo) {
    server.route("/v1/finance/search", fixture_reply("providers/yahoo/search_empty.http"));
    // Returning nullopt leaves a request to the routes, which is how the Yahoo route above still
    // answers while this handler tells the Binance symbols apart by their query.
    server.set_handler([](const test::RecordedRequest& r) -> std::optional<Reply> {
        if (r.path() != "/api/v3/exchangeInfo") return std::nullopt;
        if (r.query() == "symbol=PEPEUSDT") return fixture_reply("providers/binance/exchange_info_pepe.http");
        if (r.query() == "symbol=OLDUSDT") return fixture_reply("providers/binance/exchange_info_break.http");
        return fixture_reply("providers/binance/exchange_info_invalid.http");
    });
    auto out = run({"PEPEUSDT", "OLDUSDT", "NOPEUSDT", "", "A-B"}, "PEPE");
    // Every candidate gets a lookup in its own place, also the two that are never sent, so results
    // can be matched to candidates by index.
    ASSERT_EQ(out.lookups.size(), 5u);
    ASSERT_TRUE(out.lookups[0].instrument.has_value());
    EXPECT_EQ(out.lookups[0].instrument->id, "BINANCE:PEPEUSDT");
    EXPECT_EQ(out.lookups[0].instrument->kind, core::AssetClass::Crypto);
    // Covers a symbol whose reply yields no instrument, an unknown one, and the two that weren't
    // asked; all four look alike in the outcome.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_FALSE(out.lookups[i].instrument.has_value()) << i;
    EXPECT_EQ(out.lookups[3].candidate, "");
    EXPECT_EQ(out.lookups[4].candidate, "A-B");
    EXPECT_EQ(count("/api/v3/exchangeInfo"), 3u);  // the empty and the "-" candidate are not asked
    EXPECT_TRUE(out.yahoo.has_value());
}

// Yahoo is given a working route on purpose: a request to it would succeed and be counted, so the
// final count of zero covers both runs. With a prefix the Binance lookup still takes place.
TEST_F(RemoteSearch, PrefixOrDemoNeverAsksYahoo) {
    server.route("/v1/finance/search", fixture_reply("providers/yahoo/search_mixed.http"));
    server.route("/api/v3/exchangeInfo", fixture_reply("providers/binance/exchange_info_pepe.http"));
    auto with_prefix = run({"PEPEUSDT"}, "PEPE", std::string("BINANCE"));
    EXPECT_FALSE(with_prefix.yahoo.has_value());
    ASSERT_EQ(with_prefix.lookups.size(), 1u);
    EXPECT_TRUE(with_prefix.lookups[0].instrument.has_value());
    // No prefix is given here, so the demo flag alone has to keep Yahoo out.
    auto demo = run({}, "PEPE", std::nullopt, true);
    EXPECT_FALSE(demo.yahoo.has_value());
    EXPECT_EQ(count("/v1/finance/search"), 0u);
}

TEST_F(RemoteSearch, SpawnedJobReportsThroughTheChannel) {
    server.route("/v1/finance/search", fixture_reply("providers/yahoo/search_empty.http"));
    auto [tx, rx] = base::make_channel<RemoteSearchOutcome>();
    RemoteSearchJob job;
    job.reply = tx;
    job.query = "X";
    job.request_id = 9;
    ASSERT_TRUE(spawn_remote_search(std::move(job)));
    std::optional<RemoteSearchOutcome> got;
    // The wait is bounded, so a job that never reports fails the test instead of hanging it. The
    // status is asserted first because got holds a value only after a successful receive.
    ASSERT_EQ(rx.recv_for(orv::test::kHangDeadline, got), base::RecvStatus::Value);
    EXPECT_EQ(got->request_id, 9u);
    EXPECT_TRUE(got->yahoo.has_value());
}

// The suffix is matched with its case, and a ticker that doesn't end in it comes back whole.
TEST(RemoteSearchText, StripTickerSuffix) {
    EXPECT_EQ(strip_ticker_suffix("RELIANCE.NS", ".NS"), "RELIANCE");
    EXPECT_EQ(strip_ticker_suffix("RELIANCE.ns", ".NS"), "RELIANCE.ns");
    EXPECT_EQ(strip_ticker_suffix("EURUSD", "=X"), "EURUSD");
}

}  // namespace
}  // namespace orv::data

namespace orv::data {
namespace {

// The server's thread, its real remote jobs and the loopback services together.
TEST_F(RemoteSearch, ServerCompletesATypedSearchFromTheServices) {
    server.route("/v1/finance/search", fixture_reply("providers/yahoo/search_mixed.http"));
    server.route("/api/v3/exchangeInfo", fixture_reply("providers/binance/exchange_info_invalid.http"));
    test::TempDir dir;
    struct Got {
        std::vector<core::Symbol> symbols;
        std::uint64_t id;
        bool complete;
    };
    auto [ans_tx, ans_rx] = base::make_channel<Got>();
    SearchServerConfig config;
    config.folder = dir.path();
    config.refresh = [](std::int64_t) {};
    auto [req_tx, req_rx] = base::make_channel<SearchRequest>();
    // The thread takes the request receiver and the config by move and a copy of the answer
    // sender; mutable is needed because the config is moved on out of the closure.
    std::thread thread([&, rx = std::move(req_rx), config = std::move(config), ans_tx]() mutable {
        SearchServer s(std::move(config),
                       [&ans_tx](std::vector<core::Symbol> symbols, std::uint64_t id, bool complete) {
                           ans_tx.send({std::move(symbols), id, complete});
                       });
        s.run(rx);
    });
    req_tx.send({5, "reliance"});
    std::vector<Got> got;
    // Two answers are expected for one request: an incomplete one first, then the complete one. A
    // timeout breaks out rather than asserting, because leaving the test with a joinable thread
    // would call std::terminate.
    while (got.size() < 2) {
        std::optional<Got> g;
        if (ans_rx.recv_for(orv::test::kHangDeadline, g) != base::RecvStatus::Value) break;
        got.push_back(std::move(*g));
    }
    // Assigning an empty sender drops the only one for requests, which lets run() return; joining
    // before that would wait for ever.
    req_tx = {};
    thread.join();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].complete);
    EXPECT_TRUE(got[1].complete);
    EXPECT_EQ(got[1].id, 5u);
    ASSERT_FALSE(got[1].symbols.empty());
    // Yahoo's quote for this id reads "Reliance Industries Limited", so the shorter description
    // below shows which of the two records was kept.
    EXPECT_EQ(got[1].symbols[0].id, "NSE:RELIANCE");
    EXPECT_EQ(got[1].symbols[0].description, "Reliance Industries");  // the catalogue's record, listed once
    auto has = [&](std::string_view id) {
        return std::any_of(got[1].symbols.begin(), got[1].symbols.end(), [&](const auto& s) { return s.id == id; });
    };
    EXPECT_TRUE(has("BSE:RELIANCE"));
    EXPECT_TRUE(has("FX:EURUSD"));                 // Yahoo's answer without a match of its own, at 80
    EXPECT_EQ(count("/api/v3/exchangeInfo"), 1u);  // RELIANCEUSDT, not listed
    // The count alone doesn't tell which symbol was asked; the recorded query shows that
    // "reliance" was put in capitals and given USDT.
    auto reqs = server.requests();
    EXPECT_TRUE(
        std::any_of(reqs.begin(), reqs.end(), [](const auto& r) { return r.query() == "symbol=RELIANCEUSDT"; }));
}

}  // namespace
}  // namespace orv::data
