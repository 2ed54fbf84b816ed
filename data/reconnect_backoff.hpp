// The waits of a live feed that reconnects by itself (a chart's stream, the
// watchlist's sockets, the quote streams): 1, 2, 4, 8, 16, then 30 seconds
// between failing attempts, and 1 second again after an attempt that lasted
// more than a minute, so a feed that ran for a while comes back at once.
#pragma once

#include <chrono>

namespace orv::data {

class ReconnectBackoff {
public:
    // The wait before the next attempt, after one that lasted `attempt`.
    std::chrono::seconds after_attempt(std::chrono::steady_clock::duration attempt);

private:
    std::chrono::seconds next_{1};
};

}  // namespace orv::data
