// Other symbols' bars for Pine scripts: requests, refreshes, caps per script
// and in total, dropping of unused pairs, and keys that cannot collide.
#include <gtest/gtest.h>

#include "app/scripting/security_cache.hpp"
#include "pine/natives/security.hpp"

namespace orv::app {
namespace {

using std::chrono::seconds;

// Steps the cache by hand on a made-up clock and plays the network's part itself. Each step takes
// the pairs wanted per script id, the time and a bar count, and hands back the loads to start and
// the scripts to refuse; the test then answers a load through on_reply with the id it was given.
// Since time is passed in, refresh and drop limits are met to the second without sleeping. Arrived
// bars land in a shared store, which is read under its mutex.
SecurityKey pair_of(std::string symbol, std::uint32_t count = 1, core::TimeUnit unit = core::TimeUnit::Day) {
    return {std::move(symbol), count, unit};
}

TEST(SecurityCache, NewPairsAreFetchedOnceAndRefreshedWhileUsed) {
    SecurityCache cache;
    SecurityClock t0{};
    // The same pair stands twice in one script's list, yet one fetch is expected: duplicates share
    // a request.
    std::vector<SecurityWanted> want{{1, {pair_of("NASDAQ:MSFT"), pair_of("NASDAQ:MSFT")}}};
    auto r = cache.step(want, true, t0, 500);
    ASSERT_EQ(r.fetches.size(), 1u);
    EXPECT_GE(r.fetches[0].request_id, kSecurityIdBase);
    EXPECT_EQ(r.fetches[0].count, 500u);
    EXPECT_TRUE(cache.step(want, true, t0 + seconds(1), 500).fetches.empty()) << "pending: no second request";
    std::vector<series::Bar> bars{{1704067200000, 1, 2, 0, 1.5, 10}};
    EXPECT_TRUE(cache.on_reply(r.fetches[0].request_id, &bars));
    // An id below kSecurityIdBase belongs to some other request, so false tells the caller that
    // the reply was not taken.
    EXPECT_FALSE(cache.on_reply(5, &bars)) << "not our id range";
    {
        // The inner block lets go of the lock before the cache is stepped again.
        std::shared_lock lock(cache.store()->mutex);
        EXPECT_TRUE(cache.store()->series.contains(pine::series_key("NASDAQ:MSFT", {1, core::TimeUnit::Day})));
    }
    struct Step {
        int at;
        bool keep_alive;
        std::size_t fetches;
    };
    // 60 s exactly is not yet a refresh; just past it is, while used within 120 s.
    const Step steps[] = {{60, true, 0}, {61, true, 1}};
    // The rows run in order on one cache. No script asks for anything here, so the fetch at 61 s
    // is for a pair last wanted at 1 s and requested at 0 s.
    for (const auto& s : steps)
        EXPECT_EQ(cache.step({}, s.keep_alive, t0 + seconds(s.at), 500).fetches.size(), s.fetches) << s.at;
}

TEST(SecurityCache, PairsPastTheCapsAreRefusedWithAScriptError) {
    SecurityCache cache;
    SecurityClock t0{};
    SecurityWanted greedy{7, {}};
    for (int i = 0; i < 10; ++i) greedy.pairs.push_back(pair_of("X:S" + std::to_string(i)));
    auto r = cache.step(std::span(&greedy, 1), true, t0, 300);
    EXPECT_EQ(r.fetches.size(), kSecurityPairsPerScript);
    ASSERT_EQ(r.refused.size(), 1u);
    // A refusal names the script by its id, 7, so that only this script shows the error.
    EXPECT_EQ(r.refused[0], (std::pair<std::uint64_t, std::string>{7, std::string(kTooManyPairsPerScript)}));
    // Many scripts together stop at the total cap.
    std::vector<SecurityWanted> many;
    // Ten scripts with five pairs each make 50 different symbols, Y:S0_0 to Y:S9_4. The X pairs
    // from the step above are still held at the same time t0 and take up room too.
    for (std::uint64_t s = 0; s < 10; ++s) {
        SecurityWanted w{100 + s, {}};
        for (int i = 0; i < 5; ++i) w.pairs.push_back(pair_of("Y:S" + std::to_string(s) + "_" + std::to_string(i)));
        many.push_back(std::move(w));
    }
    r = cache.step(many, true, t0, 300);
    EXPECT_EQ(cache.size(), kSecurityPairsTotal);
    ASSERT_FALSE(r.refused.empty());
    EXPECT_EQ(r.refused.back().second, kTooManyPairsTotal);
}

TEST(SecurityCache, UnusedPairsAreDroppedAndFreeTheirPlace) {
    SecurityCache cache;
    SecurityClock t0{};
    std::vector<SecurityWanted> want{{1, {pair_of("A:B")}}};
    // With the flag false no refresh is asked for in the steps below, so what they show is the
    // dropping alone.
    auto r = cache.step(want, false, t0, 300);
    std::vector<series::Bar> bars{{0, 1, 1, 1, 1, 1}};
    cache.on_reply(r.fetches[0].request_id, &bars);
    // At exactly kSecurityDropAfter since the last use the pair stays; one second more and it
    // goes.
    EXPECT_EQ(cache.step({}, false, t0 + kSecurityDropAfter, 300).fetches.size(), 0u);
    EXPECT_EQ(cache.size(), 1u);
    cache.step({}, false, t0 + kSecurityDropAfter + seconds(1), 300);
    EXPECT_EQ(cache.size(), 0u);
    std::shared_lock lock(cache.store()->mutex);
    // Dropping a pair must take its bars out of the shared store as well, not just out of the
    // cache's own count.
    EXPECT_TRUE(cache.store()->series.empty());
}

TEST(SecurityCache, KeysOfDifferentPairsNeverMeet) {
    // Joined as text these two would both read "A|1D|1D"-like; as keys they differ.
    SecurityCache cache;
    // Both pairs have a period of one day, so the symbol text is all that tells them apart.
    std::vector<SecurityWanted> want{{1, {pair_of("A|1D"), pair_of("A", 1, core::TimeUnit::Day)}}};
    auto r = cache.step(want, true, SecurityClock{}, 300);
    EXPECT_EQ(r.fetches.size(), 2u);
    EXPECT_NE(r.fetches[0].request_id, r.fetches[1].request_id);
}

// A failed load is the asking script's error, with the symbol and the reason,
// until a later load of the pair succeeds.
TEST(SecurityCache, AFailedLoadIsAScriptErrorUntilALoadSucceeds) {
    SecurityCache cache;
    SecurityClock t0{};
    // X:OK is wanted by both scripts but loaded once, hence two fetches and not three. They come
    // in the order asked, so index 1 is X:GONE.
    std::vector<SecurityWanted> want{{3, {pair_of("X:OK"), pair_of("X:GONE")}}, {4, {pair_of("X:OK")}}};
    auto r = cache.step(want, true, t0, 300);
    ASSERT_EQ(r.fetches.size(), 2u);
    std::vector<series::Bar> bars{{0, 1, 1, 1, 1, 1}};
    EXPECT_TRUE(cache.on_reply(r.fetches[0].request_id, &bars));
    // A null bar pointer marks the load as failed, and the text after it is the reason.
    EXPECT_TRUE(cache.on_reply(r.fetches[1].request_id, nullptr, "Symbol not found."));
    using Refused = std::vector<std::pair<std::uint64_t, std::string>>;
    r = cache.step(want, true, t0 + seconds(1), 300);
    EXPECT_EQ(r.refused, (Refused{{3, "Couldn't load X:GONE: Symbol not found."}})) << "only the study asking for it";
    EXPECT_EQ(cache.step(want, true, t0 + seconds(2), 300).refused.size(), 1u) << "shown on every frame";
    // The refresh asks again; its success ends the error.
    r = cache.step(want, true, t0 + seconds(61), 300);
    // A failed load counts as answered, not as pending, so it comes up for refresh along with the
    // good one.
    ASSERT_EQ(r.fetches.size(), 2u);
    for (const auto& f : r.fetches) EXPECT_TRUE(cache.on_reply(f.request_id, &bars));
    EXPECT_TRUE(cache.step(want, true, t0 + seconds(62), 300).refused.empty());
}

TEST(SecurityCache, LoadErrorsReadAsOneSentence) {
    struct Case {
        const char* why;
        const char* text;
    };
    // A full stop is added only where the reason lacks one, and an empty reason gets words of its
    // own.
    const Case cases[] = {
        {"timed out", "Couldn't load A:B: timed out."},
        {"HTTP 404.", "Couldn't load A:B: HTTP 404."},
        {"", "Couldn't load A:B: no reason given."},
    };
    for (const auto& c : cases) EXPECT_EQ(security_load_error("A:B", c.why), c.text) << c.why;
}

TEST(SecurityCache, BarsWantedFollowTheChartSpan) {
    struct Case {
        std::int64_t first, last;
        std::uint32_t count;
        core::TimeUnit unit;
        std::uint64_t want;
    };
    // Times are in milliseconds and 300 bars come on top of the span: ten days give 310 daily bars
    // or 305 two-day bars. The minute row would need over 16 million and stops at 20,000.
    const Case cases[] = {
        {0, 0, 1, core::TimeUnit::Day, 300},
        {0, 10 * 86'400'000LL, 1, core::TimeUnit::Day, 310},
        {0, 10 * 86'400'000LL, 2, core::TimeUnit::Day, 305},
        {0, 1'000'000'000'000LL, 1, core::TimeUnit::Minute, 20'000},
        {0, 60LL * 86'400'000LL, 3, core::TimeUnit::Month, 302},
    };
    for (const auto& c : cases) EXPECT_EQ(security_bars_wanted(c.first, c.last, c.count, c.unit), c.want);
}

}  // namespace
}  // namespace orv::app
