// The rolling window's kernels against the plainest way to get each result:
// pushes one at a time, sums one length at a time, counts one value at a
// time. Every state a window goes through is tried: filling, full with its
// oldest value in each slot, and runs longer than the window.
#include "series/lanes.hpp"
#include "series/ta.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/same_bits.hpp"

namespace {

using namespace orv::series;
using orv::test::same_bits;

// The k-th value pushed: distinct, not in order, with a NaN now and then.
double kernel_value(std::size_t k) {
    if (k % 7 == 5) return std::numeric_limits<double>::quiet_NaN();
    return double((k * 37) % 11) - 3.5;
}

RollingWindow kernel_window(std::size_t length, std::size_t pushes, double scale = 1.0) {
    RollingWindow w = window_new(length);
    for (std::size_t k = 0; k < pushes; ++k) window_push(w, scale * kernel_value(k) + 1.0);
    return w;
}

TEST(RollingWindowKernels, ARunOfPushesLeavesWhatPushingOneAtATimeLeaves) {
    for (std::size_t length : {1u, 3u, 5u}) {
        for (std::size_t before = 0; before <= 2 * length + 1; ++before) {
            for (std::size_t n = 0; n <= 3 * length + 2; ++n) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", " << before << " before, run of " << n);
                RollingWindow one = kernel_window(length, before);
                RollingWindow run = one;
                std::vector<double> x;
                for (std::size_t k = 0; k < n; ++k) x.push_back(kernel_value(before + k));
                for (double v : x) window_push(one, v);
                window_push_run(run, x.data(), x.size());
                EXPECT_EQ(run.len, one.len);
                EXPECT_EQ(run.head, one.head);
                EXPECT_EQ(run.push_count, one.push_count);
                const auto a = window_values(one, length), b = window_values(run, length);
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(same_bits(a[i], b[i])) << i;
            }
        }
    }
}

TEST(RollingWindowKernels, SumsOfSeveralLengthsAreTheSumsOfEach) {
    for (std::size_t length : {3u, 5u}) {
        const std::vector<std::size_t> lengths = {0, 1, 2, length, length + 1};
        for (std::size_t pushes = 0; pushes <= 2 * length + 2; ++pushes) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", " << pushes << " pushes");
            const RollingWindow a = kernel_window(length, pushes);
            const RollingWindow b = kernel_window(length, pushes, 2.0);
            std::vector<double> sa(lengths.size()), sb(lengths.size()), pa(lengths.size()), pb(lengths.size());
            window_sums(a, lengths.data(), lengths.size(), sa.data());
            window_sums(b, lengths.data(), lengths.size(), sb.data());
            window_sums_pair(a, b, lengths.data(), lengths.size(), pa.data(), pb.data());
            for (std::size_t i = 0; i < lengths.size(); ++i) {
                SCOPED_TRACE(lengths[i]);
                EXPECT_TRUE(same_bits(sa[i], window_sum(a, lengths[i]))) << sa[i];
                EXPECT_TRUE(same_bits(pa[i], sa[i])) << pa[i] << " " << sa[i];
                EXPECT_TRUE(same_bits(pb[i], sb[i])) << pb[i] << " " << sb[i];
            }
        }
    }
}

// Two windows whose rings are not in step (another head, length or size)
// still get each its own sums.
TEST(RollingWindowKernels, APairOutOfStepGetsEachWindowsOwnSums) {
    const struct {
        const char* name;
        RollingWindow a, b;
    } cases[] = {
        {"one more push, both full", kernel_window(3, 7), kernel_window(3, 8)},
        {"one more push, both filling", kernel_window(5, 2), kernel_window(5, 3)},
        {"other lengths", kernel_window(3, 2), kernel_window(5, 2)},
        {"other lengths, both full", kernel_window(3, 4), kernel_window(4, 5)},
    };
    const std::size_t lengths[] = {1, 2, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double sa[3], sb[3], pa[3], pb[3];
        window_sums(c.a, lengths, 3, sa);
        window_sums(c.b, lengths, 3, sb);
        window_sums_pair(c.a, c.b, lengths, 3, pa, pb);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(same_bits(pa[i], sa[i])) << i << ": " << pa[i] << " " << sa[i];
            EXPECT_TRUE(same_bits(pb[i], sb[i])) << i << ": " << pb[i] << " " << sb[i];
        }
    }
}

TEST(RollingWindowKernels, CountsBelowAreCountsOfTheValuesHeld) {
    for (std::size_t length : {3u, 8u}) {
        for (std::size_t pushes = 0; pushes <= 2 * length + 1; ++pushes) {
            const RollingWindow w = kernel_window(length, pushes);
            for (std::size_t n = 0; n <= w.len; ++n) {
                const auto held = window_values(w, n);
                for (double x : {-10.0, -1.5, 0.0, 1.0, 3.5, 100.0}) {
                    std::size_t want = 0;
                    for (double v : held) want += v < x;
                    EXPECT_EQ(window_count_below(w, n, x), want)
                        << "length " << length << ", " << pushes << " pushes, n " << n << ", x " << x;
                }
            }
        }
    }
}

// Each kernel looks at its n values only: the ones past them are below any x
// here, so a kernel that reads one too many counts it.
TEST(RollingWindowKernels, EachCountingKernelCountsItsValuesOnly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {5, 1, nan, 5, 2, 7, 5, 0, 9};
    for (std::size_t n = 0; n <= std::size(values); ++n) {
        std::vector<double> buffer(values, values + n);
        buffer.resize(n + 8, -1e9);
        for (double x : {0.5, 5.0, 6.0, 10.0}) {
            std::size_t want = 0;
            for (std::size_t i = 0; i < n; ++i) want += values[i] < x;
            EXPECT_EQ(detail::count_below_pairs(buffer.data(), n, x), want) << "pairs, n " << n << ", x " << x;
#if defined(__x86_64__)
            if (lanes::processor_has_avx2())
                EXPECT_EQ(detail::count_below_fours(buffer.data(), n, x), want) << "fours, n " << n << ", x " << x;
#endif
        }
    }
}

// Highest and lowest over windows longer than the ring first reserved: a
// long run away from the extreme keeps every value in the queue, so the ring
// grows while its entries wrap round it; then the values zigzag.
TEST(RollingWindowKernels, LongExtremesGrowTheirRing) {
    constexpr std::size_t length = 5000;
    for (bool is_max : {true, false}) {
        SCOPED_TRACE(is_max ? "highest" : "lowest");
        ExtremeState s = extreme_new(length, is_max);
        std::vector<double> x;
        for (std::size_t k = 0; k < 6500; ++k) {
            const double step = k < 5800 ? double(k) : double((k * 7919) % 10007);
            x.push_back(is_max ? -step : step);
            const Extreme got = extreme_update(s, x.back());
            if (k + 1 < length) continue;
            std::size_t at = k;
            for (std::size_t j = k + 1 - length; j <= k; ++j)
                if (is_max ? x[j] > x[at] : x[j] < x[at]) at = j;
            ASSERT_EQ(got.value, x[at]) << k;
            ASSERT_EQ(got.back, double(k - at)) << k;
        }
    }
}

}  // namespace
