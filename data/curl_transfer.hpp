// One libcurl transfer run to its end the way curl_easy_perform runs it, but
// waiting on a multi handle that a stop wakes: `stop_all_transfers` (and
// `wake_transfers`) reach a transfer at once, whatever the network is doing,
// instead of at libcurl's next progress call (about a second apart while a
// transfer waits on a silent peer).
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>

namespace orv::data {

// An easy handle with the multi handle it runs on. The multi handle keeps the
// connections its transfers leave open, so a pair kept for the next transfer
// keeps its connections too.
class CurlHandles {
public:
    CurlHandles();  // both null when the library cannot make them
    explicit CurlHandles(std::nullptr_t) {}
    ~CurlHandles();
    CurlHandles(CurlHandles&& other) noexcept;
    CurlHandles& operator=(CurlHandles&& other) noexcept;
    CurlHandles(const CurlHandles&) = delete;
    CurlHandles& operator=(const CurlHandles&) = delete;

    explicit operator bool() const { return easy_ != nullptr && multi_ != nullptr; }
    CURL* easy() const { return easy_; }
    CURLM* multi() const { return multi_; }

private:
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
};

struct CurlRun {
    CURLcode result = CURLE_OK;
    bool cancelled = false;  // ended by a stop or by `cancelled`, not by the transfer
};

// Runs the transfer set up on `handles.easy()`. It ends with `cancelled` set
// as soon as the process stops its transfers or `cancelled` answers true;
// `cancelled` is asked when transfers are woken and at least every quarter
// second. The options set on the easy handle (time limits, callbacks) hold as
// they would under curl_easy_perform.
CurlRun run_curl_transfer(const CurlHandles& handles, const std::function<bool()>* cancelled = nullptr);

// The process's one stop of every transfer: set, it ends each one running
// (the waits above are woken) and each asked for after; cleared, transfers
// run again. `data::stop_all_transfers` and its kin are the callers' words for it.
void set_curl_transfers_stopped(bool stopped);
bool curl_transfers_stopped();
// Every transfer running asks its cancel test again now.
void wake_curl_transfers();
// Has a transfer that checks its peer's certificate trust the roots of
// `set_extra_trusted_roots` (data/http.hpp) besides the system's, as every
// agent does; nothing when there are none.
void trust_extra_roots(CURL* h);

}  // namespace orv::data
