/*
 * Checks how bar history is loaded: which served timeframe the bars are built from, how many are
 * requested, and how a cache on disk cuts down later requests. The fixture joins a scripted source
 * to a temporary directory, and each load goes through both. Loads within one test share that
 * directory, so their order matters: the first fills the cache that the next ones find. The
 * source's call counters then show which kind of request was made.
 */
#include "data/history.hpp"

#include "data/bar_cache.hpp"
#include "data/cached_bars.hpp"
#include "data/http.hpp"
#include "tests/data/fake_source.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orv::data {
namespace {

using core::Timeframe;
using core::TimeUnit;
using test::bar;

class History : public ::testing::Test {
protected:
    void SetUp() override { fake = std::make_shared<test::FakeSource>(); }
    // Every load asks the fake for its bars.
    Fetched<std::vector<Bar>> load(bool demo, const core::Symbol& symbol, core::Timeframe tf, std::uint64_t count) {
        return load_history(dir.path(), demo, symbol, tf, count, [this](const core::Symbol&, bool) { return fake; });
    }

    core::Symbol sym(const char* id = "NASDAQ:AAPL") {
        core::Symbol s;
        s.id = id;
        return s;
    }
    // Rounds the current time down to a full minute, so that one-minute bars counted back from it
    // lie on minute boundaries and the newest is current.
    static std::int64_t now_min() {
        using namespace std::chrono;
        auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        return ms - ms % 60'000;
    }
    std::shared_ptr<test::FakeSource> fake;
    test::TempDir dir;
};

// The base is the largest served timeframe that divides the asked one evenly. 90 minutes is one
// and a half hours, so it falls back to one-minute bars. Three months cannot be built from days or
// weeks, and the result is empty.
TEST(PickBase, Table) {
    using TU = TimeUnit;
    struct Case {
        Timeframe asked;
        std::vector<Timeframe> served;
        std::optional<Timeframe> base;
    } cases[] = {
        {{4, TU::Hour}, {{1, TU::Minute}, {1, TU::Hour}}, Timeframe{1, TU::Hour}},
        {{90, TU::Minute}, {{1, TU::Minute}, {1, TU::Hour}, {1, TU::Day}}, Timeframe{1, TU::Minute}},
        {{2, TU::Week}, {{1, TU::Day}, {1, TU::Week}}, Timeframe{1, TU::Week}},
        {{3, TU::Month}, {{1, TU::Day}, {1, TU::Week}}, std::nullopt},
        {{1, TU::Day}, {{1, TU::Day}}, Timeframe{1, TU::Day}},
    };
    for (auto& c : cases) EXPECT_EQ(pick_base_timeframe(c.asked, c.served), c.base) << core::format_timeframe(c.asked);
}

TEST_F(History, FetchSizeFollowsTheBaseRatio) {
    fake->served = {{1, TimeUnit::Hour}};
    auto r = load(true, sym(), {4, TimeUnit::Hour}, 500);
    ASSERT_TRUE(r);
    // 500 four-hour bars need 2,000 hourly ones, and the request adds four more.
    EXPECT_EQ(fake->last_count, 2004u);
    fake->served = {{1, TimeUnit::Month}};
    (void)load(true, sym(), {1, TimeUnit::Month}, 1);
    EXPECT_EQ(fake->last_count, 44u);
    // Asking for no bars succeeds with an empty list.
    EXPECT_TRUE(load(true, sym(), {1, TimeUnit::Month}, 0)->empty());

    fake->served = {{1, TimeUnit::Day}, {1, TimeUnit::Week}};
    auto none = load(true, sym(), {3, TimeUnit::Month}, 10);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "3M bars aren't available for AAPL.");
}

TEST_F(History, WarmCacheAsksOnlyForTheNewestBarsAndStaleCloseReloads) {
    // Bar 0 lies 99 minutes back, which puts bar 99 on the current minute. Closes run from 100 to
    // 199.
    const std::int64_t t0 = now_min() - 99 * 60'000;
    for (int i = 0; i < 100; ++i) fake->bars.push_back(bar(t0 + i * 60'000, 100 + i));
    Timeframe m1{1, TimeUnit::Minute};
    auto first = load(false, sym(), m1, 50);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 50u);
    EXPECT_EQ(fake->latest_calls, 1);

    auto second = load(false, sym(), m1, 50);
    ASSERT_TRUE(second);
    // The warm cache turns the second load into a since request, and the count of latest requests
    // stays at one.
    EXPECT_EQ(fake->since_calls, 1);
    EXPECT_EQ(fake->latest_calls, 1);
    EXPECT_EQ(fake->last_instant, t0 + 97 * 60'000);  // the third-newest cached bar

    // The provider revised history 3% away on an older bar: start over.
    fake->bars[98].close *= 1.03;
    // Bar 98 lies inside the stretch fetched again from bar 97 on, so its new close of 203.94
    // meets the cached 198. The mismatch discards the cached bars and brings a second latest
    // request.
    auto third = load(false, sym(), m1, 50);
    ASSERT_TRUE(third);
    EXPECT_EQ(fake->latest_calls, 2);
    EXPECT_EQ(third->back().close, fake->bars.back().close);
}

TEST_F(History, OfflineServesAWarmCacheAndWordsTheFailure) {
    const std::int64_t t0 = now_min() - 99 * 60'000;
    for (int i = 0; i < 100; ++i) fake->bars.push_back(bar(t0 + i * 60'000, 100 + i));
    Timeframe m1{1, TimeUnit::Minute};
    ASSERT_TRUE(load(false, sym(), m1, 50));
    // From here every fetch fails. The symbol loaded above still gets its 50 bars from the cache,
    // while one never loaded has nothing to fall back on and returns the error.
    fake->fail = FetchError::unreachable();
    auto offline = load(false, sym(), m1, 50);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->size(), 50u);
    auto cold = load(false, sym("NASDAQ:MSFT"), m1, 50);
    ASSERT_FALSE(cold);
    EXPECT_TRUE(fetch_error_text(cold.error()) == "Couldn't connect. Check your internet connection." ||
                fetch_error_text(cold.error()) == "Couldn't reach the data service.");
}

// Each step is one fetch of the same symbol and what is then known of it.
TEST_F(History, NotesSymbolsThePriceServiceNoLongerHas) {
    const std::int64_t t0 = now_min() - 9 * 60'000;
    for (int i = 0; i < 10; ++i) fake->bars.push_back(bar(t0 + i * 60'000, 100 + i));
    const FetchError gone =
        FetchError::failed("Yahoo has no data for this symbol. It may have been renamed or delisted.");
    // Only the reply that the symbol has no data sets the mark, and only a successful fetch clears
    // it. Other failures leave it as it was, which is why the two steps after the first gone still
    // expect true.
    struct Step {
        std::optional<FetchError> fail;
        bool missing;
    } steps[] = {
        {std::nullopt, false},
        {gone, true},
        {FetchError::unreachable(), true},  // a lost connection says nothing new
        {FetchError::failed("Yahoo answered with an error (500)."), true},
        {std::nullopt, false},
        {gone, true},
    };
    // The mark is looked up by id alone, apart from the fixture and its directory, so this id is
    // one that no other test here loads.
    const core::Symbol s = sym("NYSE:GONEHIST");
    int i = 0;
    for (const Step& step : steps) {
        fake->fail = step.fail;
        (void)load(true, s, {1, TimeUnit::Minute}, 5);
        EXPECT_EQ(is_missing_at_yahoo(s.id), step.missing) << "step " << i++;
    }
    EXPECT_FALSE(is_missing_at_yahoo("NYSE:NEVERASKED"));
}

}  // namespace
}  // namespace orv::data
