#include "data/reconnect_backoff.hpp"

#include <algorithm>

namespace orv::data {

namespace {

// An attempt longer than this was a working connection, not a failure in a row.
constexpr std::chrono::seconds kWorkedFor{60};
constexpr std::chrono::seconds kFirstWait{1};
// The wait doubles while it is at most this: 16 s becomes 30 s, and 30 s stays.
constexpr std::chrono::seconds kDoublesUpTo{15};

}  // namespace

std::chrono::seconds ReconnectBackoff::after_attempt(std::chrono::steady_clock::duration attempt) {
    const std::chrono::seconds wait = attempt > kWorkedFor ? kFirstWait : next_;
    next_ = std::min(wait, kDoublesUpTo) * 2;
    return wait;
}

}  // namespace orv::data
