// What the end of an application changes for the whole process, put back for
// the next test: the window's end stops every transfer and the tests shut the
// bar caches down while the workspace's folder still exists, both of which
// the program does once, as it ends.
#pragma once

#include "data/bar_cache.hpp"
#include "data/http.hpp"

namespace orv::test {

// Held by a test or fixture that makes an application, declared after its
// workspace folder and before the application, so it ends between the two.
class AppEndScope {
public:
    AppEndScope() = default;
    ~AppEndScope() {
        data::shutdown_bar_caches();
        if (!caches_closed_) data::bar_cache_registry().reopen();
        if (!transfers_stopped_) data::allow_transfers();
    }
    AppEndScope(const AppEndScope&) = delete;
    AppEndScope& operator=(const AppEndScope&) = delete;

private:
    bool transfers_stopped_ = data::transfers_stopped();
    bool caches_closed_ = data::bar_cache_registry().closed();
};

}  // namespace orv::test
