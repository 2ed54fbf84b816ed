/*
 * Feeds sequences of attempt lengths to a fresh backoff and compares the wait returned after each
 * one. Short attempts double the wait from one second up to a ceiling of thirty, and an attempt
 * longer than a minute starts it again at one.
 */
#include "data/reconnect_backoff.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace orv::data {
namespace {

using namespace std::chrono_literals;

TEST(ReconnectBackoff, WaitsGrowToThirtySecondsAndStartAgainAfterAMinute) {
    struct Case {
        std::string_view name;
        std::vector<std::chrono::steady_clock::duration> attempts;
        std::vector<std::chrono::seconds> waits;
    };
    const Case cases[] = {
        {"failing at once", {0s, 0s, 0s, 0s, 0s, 0s, 0s, 0s}, {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s}},
        {"a minute is not long enough", {0s, 0s, 60s, 60s}, {1s, 2s, 4s, 8s}},
        {"a nanosecond past the minute is", {0s, 0s, 0s, 60s + 1ns, 0s}, {1s, 2s, 4s, 1s, 2s}},
        {"a long run after the top", {0s, 0s, 0s, 0s, 0s, 0s, 61s, 0s}, {1s, 2s, 4s, 8s, 16s, 30s, 1s, 2s}},
        {"every run long", {2h, 61s, 24h}, {1s, 1s, 1s}},
        {"a short first run", {59s, 30s}, {1s, 2s}},
    };
    for (const Case& c : cases) {
        ReconnectBackoff backoff;
        std::vector<std::chrono::seconds> got;
        // Attempts go in order because each wait depends on those before it: 0s, 0s, 0s, 60s + 1ns
        // gives 1s, 2s, 4s, 1s.
        for (const auto attempt : c.attempts) got.push_back(backoff.after_attempt(attempt));
        EXPECT_EQ(got, c.waits) << c.name;
    }
}

}  // namespace
}  // namespace orv::data
