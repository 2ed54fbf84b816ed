#include "data/curl_transfer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace orv::data {
namespace {

std::atomic<bool> g_stopped{false};

// The multi handles whose transfers are running, to be woken by a stop. A
// handle leaves the list (under the lock) before it can be cleaned up, so a
// wake never reaches one that is gone.
struct Running {
    std::mutex m;
    std::vector<CURLM*> multis;
};

Running& running() {
    static Running r;
    return r;
}

void enter(CURLM* multi) {
    Running& r = running();
    std::lock_guard lock(r.m);
    r.multis.push_back(multi);
}

void leave(CURLM* multi) {
    Running& r = running();
    std::lock_guard lock(r.m);
    if (auto it = std::find(r.multis.begin(), r.multis.end(), multi); it != r.multis.end()) r.multis.erase(it);
}

// Longest wait between two looks at a transfer's own cancel test; libcurl's
// own timers (time limits, retries) shorten it.
constexpr int kCancelCheckMs = 250;

}  // namespace

CurlHandles::CurlHandles() {
    easy_ = curl_easy_init();
    if (easy_ != nullptr) multi_ = curl_multi_init();
}

CurlHandles::~CurlHandles() {
    // The easy handle goes first: its connections close through the multi handle's cache.
    curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

CurlHandles::CurlHandles(CurlHandles&& other) noexcept
    : easy_(std::exchange(other.easy_, nullptr)), multi_(std::exchange(other.multi_, nullptr)) {}

CurlHandles& CurlHandles::operator=(CurlHandles&& other) noexcept {
    if (this != &other) {
        CurlHandles gone(std::move(*this));
        easy_ = std::exchange(other.easy_, nullptr);
        multi_ = std::exchange(other.multi_, nullptr);
    }
    return *this;
}

CurlRun run_curl_transfer(const CurlHandles& handles, const std::function<bool()>* cancelled) {
    CurlRun run;
    CURLM* multi = handles.multi();
    CURL* easy = handles.easy();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        run.result = CURLE_FAILED_INIT;
        return run;
    }
    // Entered before the first look at the stop: a stop after that look wakes the wait below.
    enter(multi);
    const auto should_end = [&] { return curl_transfers_stopped() || (cancelled != nullptr && (*cancelled)()); };
    for (;;) {
        if (should_end()) {
            run.cancelled = true;
            run.result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int still_running = 0;
        CURLMcode mc = curl_multi_perform(multi, &still_running);
        bool done = false;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                run.result = msg->data.result;
                done = true;
            }
        }
        if (done) break;
        if (mc == CURLM_OK) mc = curl_multi_poll(multi, nullptr, 0, kCancelCheckMs, nullptr);
        if (mc != CURLM_OK) {
            run.result = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
            break;
        }
    }
    leave(multi);
    curl_multi_remove_handle(multi, easy);
    return run;
}

void set_curl_transfers_stopped(bool stopped) {
    g_stopped.store(stopped);
    if (stopped) wake_curl_transfers();
}

bool curl_transfers_stopped() { return g_stopped.load(std::memory_order_relaxed); }

void wake_curl_transfers() {
    Running& r = running();
    std::lock_guard lock(r.m);
    for (CURLM* multi : r.multis) curl_multi_wakeup(multi);
}

}  // namespace orv::data
