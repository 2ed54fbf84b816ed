/*
 * Drives the search server on the test's own thread and looks at what it sends. A request goes in
 * through handle_batch, the answer from local data arrives in the callback before that call
 * returns, and any remote work is captured as a job instead of being run. A test then plays the
 * remote side by passing an outcome to handle_outcome, which sends the complete answer. A manual
 * clock decides when time limits expire. Only the last test uses a real thread, with the search
 * going through the hub's channels.
 */
#include "data/search_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "data/hub.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::data {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The tests use this id, 2^43, and the ones just above it for agent searches. These are neither
// coalesced nor made to wait for the interactive lane, unlike the small ids that stand for typing.
constexpr std::uint64_t kAgent = std::uint64_t{1} << 43;

// One call of the answer callback. A search with remote work gets two under the same id: first the
// local rows with complete false, then the merged rows with complete true.
struct Answer {
    std::vector<core::Symbol> symbols;
    std::uint64_t id = 0;
    bool complete = false;

    bool has(std::string_view symbol_id) const {
        return std::any_of(symbols.begin(), symbols.end(), [&](const core::Symbol& s) { return s.id == symbol_id; });
    }
};

core::Symbol listed(std::string id, std::string description, core::AssetClass kind = core::AssetClass::Stock) {
    core::Symbol s;
    s.id = std::move(id);
    s.description = std::move(description);
    s.kind = kind;
    return s;
}

// The server keeps a pointer to the clock and callbacks that capture this. Each test holds its
// server in a local variable, so the server is destroyed before the fixture members it points to.
class SearchServerTest : public ::testing::Test {
protected:
    std::unique_ptr<SearchServer> make(bool demo = false) {
        SearchServerConfig c;
        c.folder = dir.path();
        c.demo = demo;
        c.clock = &clock;
        // The job is only stored, so from the server's view it runs until the test hands in an
        // outcome. Returning false tells the server that the job did not start and that no outcome
        // will come.
        c.spawn_remote = [this](RemoteSearchJob job) {
            if (fail_spawn) return false;
            jobs.push_back(std::move(job));
            return true;
        };
        c.refresh = [this](std::int64_t age) { refreshes.push_back(age); };
        // Read through this on each call, so a test can switch the credentials on after the server
        // has been built.
        c.oanda_configured = [this] { return oanda; };
        return std::make_unique<SearchServer>(std::move(c),
                                              [this](std::vector<core::Symbol> s, std::uint64_t id, bool done) {
                                                  answers.push_back({std::move(s), id, done});
                                              });
    }
    // Sends a batch of one, so that coalescing within a batch cannot drop the request.
    void search(SearchServer& server, std::uint64_t id, std::string query) {
        server.handle_batch({SearchRequest{id, std::move(query)}});
    }
    // The outcome of the oldest job as a job with nothing found would send it.
    RemoteSearchOutcome outcome_of(const RemoteSearchJob& job) {
        RemoteSearchOutcome o;
        o.query = job.query;
        o.matches = job.matches;
        // A nullopt entry means the candidate was looked up and not found, which is different from
        // having no entry: the server remembers the former as a failure.
        for (const auto& c : job.candidates) o.lookups.push_back({c, std::nullopt});
        o.request_id = job.request_id;
        return o;
    }

    test::TempDir dir;
    base::ManualClock clock;
    std::vector<Answer> answers;
    std::vector<RemoteSearchJob> jobs;
    std::vector<std::int64_t> refreshes;
    bool oanda = false;
    bool fail_spawn = false;
};

// A prefix with no text after it is treated as an empty query, not as a filter: "NASDAQ:" gives
// the same twelve symbols, beginning with a BINANCE pair.
TEST_F(SearchServerTest, EmptyQueriesGiveTheDefaultSymbols) {
    auto server = make();
    for (const char* q : {"", "   ", "NASDAQ:", "nasdaq: "}) {
        answers.clear();
        search(*server, 1, q);
        ASSERT_EQ(answers.size(), 1u) << q;
        EXPECT_TRUE(answers[0].complete);
        ASSERT_EQ(answers[0].symbols.size(), 12u);
        EXPECT_EQ(answers[0].symbols[0].id, "BINANCE:BTCUSDT");
        EXPECT_EQ(answers[0].symbols[11].id, "NYMEX:CL1!");
    }
    EXPECT_TRUE(jobs.empty());
}

// Of the typed requests 1, 2 and 3 in one batch only the newest is answered, and it comes after
// both agent searches, which keep their own order. Five requests therefore give three answers.
TEST_F(SearchServerTest, TypingIsCoalescedButAgentSearchesAreAllAnswered) {
    auto server = make();
    server->handle_batch({{1, "NASDAQ:A"},
                          {kAgent + 1, "NASDAQ:AAPL"},
                          {2, "NASDAQ:AA"},
                          {kAgent + 2, "NASDAQ:MSFT"},
                          {3, "NASDAQ:AAP"}});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].id, kAgent + 1);
    EXPECT_EQ(answers[1].id, kAgent + 2);
    EXPECT_EQ(answers[2].id, 3u);
    EXPECT_EQ(answers[2].symbols.front().id, "NASDAQ:AAPL");
    for (const auto& a : answers) {
        EXPECT_TRUE(a.complete);
        // A known exchange prefix is a strict filter on the rows, not merely a preference in the
        // ranking.
        for (const auto& s : a.symbols) EXPECT_TRUE(s.id.starts_with("NASDAQ:")) << s.id;
    }
}

// The candidate is the upper-cased query, with USDT added unless it already ends in a quote
// currency after a base: "ethbtc" stays ETHBTC, but "fdusd" alone becomes FDUSDUSDT. One letter, a
// space or 21 letters give no candidate. Without a prefix the job is started even then, with an
// empty list.
TEST_F(SearchServerTest, BinanceCandidates) {
    auto server = make();
    struct Case {
        const char* query;
        std::vector<std::string> candidates;
    } cases[] = {
        {"pepe", {"PEPEUSDT"}},
        {"ethbtc", {"ETHBTC"}},
        {"fdusd", {"FDUSDUSDT"}},
        {"pepeusdc", {"PEPEUSDC"}},
        {"a", {}},
        {"btc usd", {}},
        {"ABCDEFGHIJKLMNOPQRSTU", {}},
        {"btc", {}},  // BTCUSDT is local
        {"BINANCE:pepe", {"PEPEUSDT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        jobs.clear();
        answers.clear();
        // An agent id is needed because no case finishes its job. With a typed id the first case
        // would keep the lane busy, and the second would start no job.
        search(*server, kAgent, c.query);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].candidates, c.candidates);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].complete);
    }
    // The jobs are cleared for each case, so this is the job of the last one, "BINANCE:pepe". Its
    // prefix has been split off and the rest upper-cased.
    EXPECT_EQ(jobs[0].prefix, std::optional<std::string>("BINANCE"));
    EXPECT_EQ(jobs[0].query, "PEPE");
}

// Under the BINANCE prefix a job starts only if there is a candidate to look up: BTC leads to
// BTCUSDT, which is local, while NEWCOIN is unknown. A query without a prefix starts one even when
// AAPL is already known.
TEST_F(SearchServerTest, PrefixesDecideTheRemoteSearch) {
    auto server = make();
    struct Case {
        const char* query;
        bool remote;
    } cases[] = {
        {"BINANCE:BTC", false}, {"NASDAQ:AAPL", false}, {"IBKR:ZZZZ", false},      {"OANDA:EURUSD", false},
        {"*:AAPL", false},      {"AAPL", true},         {"BINANCE:NEWCOIN", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        jobs.clear();
        answers.clear();
        search(*server, kAgent, c.query);
        EXPECT_EQ(jobs.size(), c.remote ? 1u : 0u);
        ASSERT_EQ(answers.size(), 1u);
        // A search without a job has to be complete at once, since no later answer would ever end
        // it.
        EXPECT_EQ(answers[0].complete, !c.remote);
    }
}

TEST_F(SearchServerTest, BrokerRowsAndHiddenOanda) {
    auto server = make();
    // No list needs to contain ZZZZ: under this prefix the row is made from the typed text itself.
    search(*server, 1, "IBKR:ZZZZ");
    ASSERT_EQ(answers.back().symbols.size(), 1u);
    EXPECT_EQ(answers.back().symbols[0].id, "IBKR:ZZZZ");
    EXPECT_EQ(answers.back().symbols[0].description, "Interactive Brokers");

    search(*server, 2, "XAU");
    // Without credentials a general search leaves the OANDA rows out. Once the flag is set, the
    // next search shows them without a new server.
    EXPECT_FALSE(answers.back().has("OANDA:XAUUSD"));
    search(*server, 3, "OANDA:XAUUSD");  // the broker row alone, even without credentials
    ASSERT_EQ(answers.back().symbols.size(), 1u);
    EXPECT_EQ(answers.back().symbols[0].id, "OANDA:XAUUSD");
    oanda = true;
    search(*server, 4, "XAU");
    EXPECT_TRUE(answers.back().has("OANDA:XAUUSD"));
}

TEST_F(SearchServerTest, LookupsExtendTheCatalogueAndFailuresAreRemembered) {
    auto server = make();
    // Building the server already asked for one refresh. Dropping it here lets the later counts
    // see only those caused by lookups.
    refreshes.clear();
    search(*server, 1, "pepe");
    ASSERT_EQ(jobs.size(), 1u);
    auto outcome = outcome_of(jobs[0]);
    outcome.lookups[0].instrument = listed("BINANCE:PEPEUSDT", "PEPE / USDT", core::AssetClass::Crypto);
    server->handle_outcome(std::move(outcome));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].complete);
    EXPECT_EQ(answers[1].symbols.front().id, "BINANCE:PEPEUSDT");
    // A lookup that finds a new instrument suggests that the stored lists are behind, so a refresh
    // is requested with an allowed age of 1,800,000 ms, or 30 minutes, instead of the day used at
    // the start.
    EXPECT_EQ(refreshes, (std::vector<std::int64_t>{1'800'000}));
    EXPECT_FALSE(server->lane_busy());

    search(*server, 2, "pepe");  // found locally now: no candidate
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[1].candidates.empty());
    EXPECT_EQ(answers[2].symbols.front().id, "BINANCE:PEPEUSDT");

    // A lookup that found nothing blocks its candidate for 600 s.
    server->handle_outcome(outcome_of(jobs[1]));
    search(*server, 3, "zork");
    ASSERT_EQ(jobs.size(), 3u);
    server->handle_outcome(outcome_of(jobs[2]));
    EXPECT_EQ(refreshes.size(), 1u);  // nothing found: no refresh
    // The block still holds at exactly 600 s and ends one millisecond later, so the comparison
    // includes the limit.
    clock.advance(seconds(600));
    search(*server, 4, "zork");
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_TRUE(jobs[3].candidates.empty());
    // This job had no candidates, so its outcome carries no lookup and does not start the 600 s
    // again. Otherwise ZORKUSDT would still be blocked after the next millisecond.
    server->handle_outcome(outcome_of(jobs[3]));
    clock.advance(milliseconds(1));
    search(*server, 5, "zork");
    ASSERT_EQ(jobs.size(), 5u);
    EXPECT_EQ(jobs[4].candidates, (std::vector<std::string>{"ZORKUSDT"}));
}

// Remote rows are merged by id. NASDAQ:AAPL is already known, so the local row and its description
// win over the remote copy, and YAHOO:ZZZ is listed twice in the reply but shown once.
TEST_F(SearchServerTest, YahooResultsMergeOnceAndUnmatchedRankAt80) {
    auto server = make();
    search(*server, 1, "apple");
    ASSERT_EQ(jobs.size(), 1u);
    auto outcome = outcome_of(jobs[0]);
    const core::Symbol dup = listed("NASDAQ:AAPL", "Apple from Yahoo");
    const core::Symbol other = listed("YAHOO:ZZZ", "Unrelated");
    const core::Symbol fund = listed("YAHOO:APLE", "Apple Hospitality");
    outcome.yahoo = std::vector<core::Symbol>{dup, other, fund, other};
    server->handle_outcome(std::move(outcome));
    const auto& last = answers.back();
    EXPECT_TRUE(last.complete);
    auto count =
        std::count_if(last.symbols.begin(), last.symbols.end(), [](const auto& s) { return s.id == "NASDAQ:AAPL"; });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(last.symbols.front().description, "Apple Inc.");
    // Gives the position of an id, or the size of the list when it is missing.
    auto at = [&](std::string_view id) {
        auto it = std::find_if(last.symbols.begin(), last.symbols.end(), [&](const auto& s) { return s.id == id; });
        return it - last.symbols.begin();
    };
    // Unmatched by the query, ranked at 80: after the description matches (50),
    // before the typing-distance ones (99, "Applied Materials").
    EXPECT_LT(at("YAHOO:APLE"), at("YAHOO:ZZZ"));
    EXPECT_LT(at("YAHOO:ZZZ"), at("NASDAQ:AMAT"));
    // A missing AMAT would get the size as its position and pass the comparison above, so its
    // presence is checked separately.
    EXPECT_LT(at("NASDAQ:AMAT"), static_cast<std::ptrdiff_t>(last.symbols.size()));
    EXPECT_EQ(
        std::count_if(last.symbols.begin(), last.symbols.end(), [](const auto& s) { return s.id == "YAHOO:ZZZ"; }), 1);
    EXPECT_TRUE(last.has("YAHOO:APLE"));
}

// The lane runs one typed search remotely and holds one more. Search 3 takes the place of search 2
// in that waiting slot, so only jobs for 1 and 3 are ever started.
TEST_F(SearchServerTest, InteractiveLaneRunsOneAndKeepsTheNewestWaiting) {
    auto server = make();
    search(*server, 1, "aa");
    EXPECT_TRUE(server->lane_busy());
    search(*server, 2, "aab");
    search(*server, 3, "aabc");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(server->lane_has_pending());
    search(*server, kAgent + 1, "agent");  // agents never wait
    ASSERT_EQ(jobs.size(), 2u);
    server->handle_outcome(outcome_of(jobs[1]));
    EXPECT_TRUE(server->lane_has_pending());  // an agent's outcome leaves the lane alone

    // Finishing the running job starts the waiting one within the same call, which appends to
    // jobs. The outcome is a copy made beforehand, so it does not matter if the vector moves its
    // elements.
    server->handle_outcome(outcome_of(jobs[0]));
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[2].request_id, 3u);  // search 2 never gets a complete answer
    EXPECT_TRUE(server->lane_busy());
    EXPECT_FALSE(server->lane_has_pending());
    server->handle_outcome(outcome_of(jobs[2]));
    EXPECT_FALSE(server->lane_busy());
    for (const auto& a : answers) EXPECT_FALSE(a.id == 2 && a.complete);
}

// When the job cannot start, the same call sends the local answer and then repeats its rows as the
// complete one. Without the second answer the search would stay open.
TEST_F(SearchServerTest, AJobThatCannotStartStillCompletesItsSearch) {
    auto server = make();
    fail_spawn = true;
    search(*server, 1, "apple");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].complete);
    EXPECT_TRUE(answers[1].complete);
    EXPECT_EQ(answers[1].symbols, answers[0].symbols);
    EXPECT_FALSE(server->lane_busy());
    fail_spawn = false;
    // A new job here proves that the failed start released the lane; had it stayed busy, this
    // search would only wait.
    search(*server, 2, "apple");
    EXPECT_EQ(jobs.size(), 1u);
}

TEST_F(SearchServerTest, DemoModeNeverSearchesRemotely) {
    auto server = make(true);
    // "BINANCE:NEWCOIN" and the plain words would start jobs outside demo mode. Here each gets a
    // single answer that is already complete.
    for (const char* q : {"pepe", "apple", "BINANCE:NEWCOIN", "zz"}) search(*server, kAgent, q);
    EXPECT_TRUE(jobs.empty());
    ASSERT_EQ(answers.size(), 4u);
    for (const auto& a : answers) EXPECT_TRUE(a.complete);
}

// A leading slash selects the futures form even without the prefix. "es=f", "/es" and "/cme:es1!"
// all reduce to the root /ES, while the unknown root ABC gives a complete answer with no rows.
TEST_F(SearchServerTest, TastytradeAndExpressionForms) {
    auto server = make();
    struct Case {
        const char* query;
        const char* id;  // nullptr: an empty answer
    } cases[] = {
        {"tastytrade:", nullptr},
        {"/", nullptr},
        {"tastytrade:es=f", "TASTYTRADE:/ES"},
        {"/es", "TASTYTRADE:/ES"},
        {"tastytrade:/cme:es1!", "TASTYTRADE:/ES"},
        {"/ABC", nullptr},
        {"tastytrade:brk.b", "TASTYTRADE:BRK.B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        answers.clear();
        search(*server, 1, c.query);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].complete);
        if (!c.id) EXPECT_TRUE(answers[0].symbols.empty());
        else {
            ASSERT_EQ(answers[0].symbols.size(), 1u);
            EXPECT_EQ(answers[0].symbols[0].id, c.id);
        }
    }
    answers.clear();
    // A slash between two symbols makes an expression instead: one row of class Index.
    search(*server, 1, "BTCUSDT/ETHUSDT");
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].symbols.size(), 1u);
    EXPECT_EQ(answers[0].symbols[0].kind, core::AssetClass::Index);
    // The jobs are never cleared in this test, so this covers the cases above as well as the
    // expression.
    EXPECT_TRUE(jobs.empty());
}

TEST_F(SearchServerTest, RefreshChecksAndCatalogueRebuilds) {
    auto server = make();
    // The constructor itself asks for a refresh of lists older than 86,400,000 ms, which is one
    // day.
    EXPECT_EQ(refreshes, (std::vector<std::int64_t>{86'400'000}));
    clock.advance(seconds(600));
    search(*server, kAgent, "NASDAQ:AAPL");
    EXPECT_EQ(refreshes.size(), 1u);  // exactly 600 s is not enough
    clock.advance(milliseconds(1));
    search(*server, kAgent, "NASDAQ:AAPL");
    EXPECT_EQ(refreshes.size(), 2u);
    // The check just made restarted the 600 s, so a search right after it does not ask again.
    search(*server, kAgent, "NASDAQ:AAPL");
    EXPECT_EQ(refreshes.size(), 2u);

    const std::size_t built = server->catalog().size();
    search(*server, 1, "pepe");
    auto outcome = outcome_of(jobs.back());
    outcome.lookups[0].instrument = listed("BINANCE:PEPEUSDT", "", core::AssetClass::Crypto);
    server->handle_outcome(std::move(outcome));
    EXPECT_EQ(server->catalog().size(), built + 1);
    // The message is only queued. The next search makes the server take it in and rebuild the
    // catalogue, which drops the row added by the lookup because the stored lists never had it.
    server->lists_updated_sender().send({});
    search(*server, kAgent, "NASDAQ:AAPL");
    EXPECT_EQ(server->catalog().size(), built);  // rebuilt from the lists
}

TEST(SearchServerThread, AnswersThroughTheHub) {
    test::TempDir dir;
    auto [req_tx, req_rx] = base::make_channel<HubRequest>();
    auto [ev_tx, ev_rx] = base::make_channel<HubEvent>();
    HubEventSink sink{std::move(ev_tx), nullptr, nullptr};
    // The receiver is moved into the closure, and mutable is what allows it to be moved on into
    // the loop. The sink is copied, so the test keeps one of its own.
    std::thread hub([&, rx = std::move(req_rx), sink]() mutable {
        run_hub_loop(dir.path(), true, std::move(rx), std::move(sink), std::nullopt);
    });
    req_tx.send(req::SearchSymbols{"AAPL", 7});
    std::optional<ev::SearchResults> got;
    const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
    // Waits in steps of 20 ms and drops other events. The deadline is needed because the test's
    // own sink keeps the event channel open, so a missing answer would not show up as a
    // disconnect.
    while (!got && std::chrono::steady_clock::now() < until) {
        std::optional<HubEvent> e;
        if (ev_rx.recv_for(milliseconds(20), e) == base::RecvStatus::Value)
            if (auto* r = std::get_if<ev::SearchResults>(&*e)) got = *r;
    }
    // Replacing the sender closes the request channel, which lets the hub loop end. With the
    // sender alive, the join could wait forever.
    req_tx = {};
    hub.join();
    // Fatal checks come only after the join: returning early with the thread still joinable would
    // terminate the whole test program.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->request_id, 7u);
    EXPECT_TRUE(got->final);
    ASSERT_FALSE(got->symbols.empty());
    EXPECT_EQ(got->symbols.front().id, "NASDAQ:AAPL");
}

}  // namespace
}  // namespace orv::data
