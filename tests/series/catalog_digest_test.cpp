// Every catalogue row over the catalogue benchmark's 100,000 hourly bars gives
// outputs whose digest was recorded (bench/catalog_digest.hpp): work on how
// studies compute or store their results must leave every bit of them as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bench/bench_bars.hpp"
#include "bench/catalog_digest.hpp"
#include "series/builtins/catalog.hpp"
#include "series/profile.hpp"
#include "series/study.hpp"

namespace {

using namespace orv::series;

TEST(CatalogDigest, EveryRowGivesItsRecordedOutputs) {
    const std::vector<Bar> bars = orv::bench::hourly_walk(orv::bench::kDigestBars);
    const std::vector<std::uint8_t> flags =
        new_day_flags(bars.data(), orv::bench::kDigestBars, TimeUnit::Hour, "America/New_York");
    for (const BuiltinEntry& entry : builtin_catalog()) {
        StudyInstance inst = create_study(entry, {});
        compute_study(inst, bars.data(), orv::bench::kDigestBars, flags.data(), flags.size(), 1, TimeUnit::Hour);
        const std::uint64_t got = orv::bench::outputs_digest(inst, orv::bench::kDigestBars);
        const auto it = orv::bench::recorded_catalog_digests().find(entry.id);
        if (it == orv::bench::recorded_catalog_digests().end()) {
            ADD_FAILURE() << "no recorded digest for " << entry.id << ": {\"" << entry.id << "\", 0x" << std::hex << got
                          << "ULL},";
            continue;
        }
        EXPECT_EQ(got, it->second) << entry.id;
    }
}

}  // namespace
