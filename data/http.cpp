/*
 * Sends HTTP requests through libcurl and turns their outcomes into ReplyError, then into
 * FetchError texts for the user. Every request runs through perform, which borrows a handle from
 * the agent's pool, collects the answer through callbacks and gives the handle back; http_perform
 * and http_stream wrap it. The shared data GET adds a second attempt on the other Yahoo host and
 * remembers which one answered. The host index and last success time are process-wide atomics,
 * while the base URLs and extra roots sit behind one mutex.
 */
#include "data/http.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include "data/json.hpp"

#include "base/regular_file.hpp"
#include "base/thread_end.hpp"
#include "data/curl_transfer.hpp"
#include "data/reply_json.hpp"

#include <fmt/format.h>

namespace orv::data {
namespace {

constexpr std::array<const char*, 2> kYahooBases = {"https://query1.finance.yahoo.com",
                                                    "https://query2.finance.yahoo.com"};

// Zero means no request has succeeded yet; data_succeeded_recently tests for it.
std::atomic<std::int64_t> g_last_success_ms{0};
// The host that answered last, 0 or 1, and so the first to be tried next time.
std::atomic<unsigned> g_yahoo_index{0};

// Guards the two settings below. Readers take a copy and release the lock before any transfer
// starts.
std::mutex g_settings_mutex;
std::array<std::string, 2> g_yahoo_bases = {kYahooBases[0], kYahooBases[1]};
std::shared_ptr<const std::string> g_extra_roots;  // the PEM file's path

// The shared pointer keeps the path alive for a caller even if set_extra_trusted_roots replaces it
// meanwhile.
std::shared_ptr<const std::string> extra_roots() {
    std::lock_guard lock(g_settings_mutex);
    return g_extra_roots;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// The static's initialiser runs once even when several threads send their first request together;
// the others wait for it.
void global_init() {
    static const bool done = [] {
        base::add_thread_end_hook(&OPENSSL_thread_stop);
        return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    (void)done;
}

// The folder of the system's roots that libcurl was built to trust, if any.
// Beside extra roots it is read one certificate at a time as a chain asks
// for it, instead of the whole bundle for every new connection.
const char* system_roots_folder() {
    static const std::string folder = [] {
        std::string out;
#if LIBCURL_VERSION_NUM >= 0x075400
        if (CURL* h = curl_easy_init()) {
            char* path = nullptr;
            // Copied before the cleanup, because the string belongs to libcurl and not to this
            // function.
            if (curl_easy_getinfo(h, CURLINFO_CAPATH, &path) == CURLE_OK && path != nullptr) out = path;
            curl_easy_cleanup(h);
        }
#endif
        return out;
    }();
    return folder.empty() ? nullptr : folder.c_str();
}

// What one transfer collected through the callbacks.
struct Transfer {
    const HttpStreamHooks* hooks = nullptr;            // a streamed body goes here instead of `body`
    // Points into the caller's request, which must outlive the transfer; null when the request has
    // no test of its own.
    const std::function<bool()>* cancelled = nullptr;  // the request's own cancel test
    bool stopped = false;                              // a hook asked to end the transfer
    bool was_cancelled = false;
    std::chrono::steady_clock::time_point next_tick;
    // Largest body in bytes that may be collected; a body of exactly this size still passes.
    std::size_t cap = 0;
    bool follows_redirects = false;
    bool over_cap = false;
    bool headers_done = false;  // a final (non-1xx) status line and its headers arrived
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Called by libcurl once per header line, the closing blank line included. Returning anything but
// the full size would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line: a redirect or an interim answer came before.
        t->headers.clear();
        t->body.clear();
        t->headers_done = false;
        auto sp = line.find(' ');
        // Takes the three characters after the first space, so "HTTP/1.1 404 Not Found" and
        // "HTTP/2 404" both give 404. A line without a space gives 0.
        t->status =
            sp == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
    } else if (line == "\r\n" || line == "\n") {
        // A redirect about to be followed is not the answer yet.
        bool redirect =
            (t->status == 301 || t->status == 302 || t->status == 303 || t->status == 307 || t->status == 308) &&
            t->follows_redirects;
        bool has_location = false;
        for (const auto& [k, v] : t->headers) has_location = has_location || iequals(k, "Location");
        // A 100 leaves the flag false because the real answer is still to come. A 302 without a
        // Location header can't be followed, so it is final.
        if (t->status >= 200 && !(redirect && has_location)) t->headers_done = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Repeated names are all kept in order of arrival; HttpResponse::header returns the first.
        t->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * count;
}

// A return value short of n makes libcurl end the transfer with a write error. The flags set here
// tell perform why that happened.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t->hooks != nullptr) {
        // Neither stopped nor over_cap is set, so perform falls through to its status check and
        // reports the HTTP error.
        if (t->status >= 400) return 0;  // the status is the answer; its body is not read
        if (t->hooks->on_data && !t->hooks->on_data(std::string_view(data, n))) {
            t->stopped = true;
            return 0;
        }
        return n;
    }
    // Counts bytes after decoding, so a small compressed reply that unpacks beyond the cap is
    // caught here even though its declared length passed the file size limit.
    if (t->body.size() + n > t->cap) {
        t->over_cap = true;
        return 0;  // aborts the transfer
    }
    t->body.append(data, n);
    return n;
}

// A nonzero return aborts the transfer. The cancel tests run at every call, while the stream's
// tick hook runs at most once per 250 ms.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (transfers_stopped() || (t->cancelled && (*t->cancelled)())) {
        t->was_cancelled = true;
        return 1;
    }
    if (t->hooks == nullptr) return 0;
    auto now = std::chrono::steady_clock::now();
    if (now < t->next_tick) return 0;
    // Counted from now and not from the missed tick, so a late call isn't followed by a burst of
    // ticks.
    t->next_tick = now + std::chrono::milliseconds(250);
    if (t->hooks->on_tick && !t->hooks->on_tick()) {
        t->stopped = true;
        return 1;
    }
    return 0;
}

// Refuses every address outside loopback for connections that skip certificate checks.
curl_socket_t open_loopback_socket(void*, curlsocktype purpose, curl_sockaddr* addr) {
    // libcurl calls this after the name lookup, so the check applies to the address really being
    // connected to, whatever name the URL held.
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    bool loopback = false;
    if (addr->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr->addr);
        // The top byte in host order decides, which admits the whole 127 block. For IPv6 only ::1
        // passes.
        loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    } else if (addr->family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr->addr);
        loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    if (!loopback) return CURL_SOCKET_BAD;
    return ::socket(addr->family, addr->socktype, addr->protocol);
}

// Groups connection, protocol and certificate failures as one network failure. Other codes carry
// the transfer's own message, or libcurl's general text when the buffer stayed empty. perform
// deals with cancellation, hook stops and the size cap before calling this.
ReplyError classify_curl_failure(CURLcode rc, const char* errbuf) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT: return ReplyError::timed_out();
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED: return ReplyError::network_failed();
        default:
            return ReplyError::other(errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
    }
}

}  // namespace

// --- agents --------------------------------------------------------------------

struct HttpAgent::Pool {
    HttpAgentConfig config;
    std::mutex mutex;
    // Holds handles not in use. None is dropped here, so the list can grow to the largest number
    // of transfers that ran at once.
    std::vector<CurlHandles> idle;  // each keeps its own kept-alive connections

    CurlHandles take() {
        {
            // The inner block releases the lock before the library start and the making of a new
            // handle, so other threads needn't wait for those.
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CurlHandles h = std::move(idle.back());
                idle.pop_back();
                // Clears the previous request's options, such as its method or socket callback,
                // which would otherwise leak into the next one. Open connections survive the
                // reset, which is the point of the pool.
                curl_easy_reset(h.easy());
                return h;
            }
        }
        // The library is opened and started with the first transfer, not
        // with the agent: a start makes agents it may never send through.
        global_init();
        return CurlHandles();
    }
    void give_back(CurlHandles h) {
        std::lock_guard lock(mutex);
        idle.push_back(std::move(h));
    }
};

HttpAgent::HttpAgent(HttpAgentConfig config) : pool_(std::make_shared<Pool>()) { pool_->config = std::move(config); }

const HttpAgentConfig& HttpAgent::config() const { return pool_->config; }

const base::Clock& HttpAgent::clock() const {
    return pool_->config.clock != nullptr ? *pool_->config.clock : base::system_clock();
}

HttpAgent data_http_agent() { return HttpAgent(HttpAgentConfig{}); }

HttpAgent gateway_http_agent(std::string_view gateway_url) {
    HttpAgentConfig c;
    // To libcurl zero means its own default connect limit, not an endless wait.
    c.connect_timeout = std::chrono::milliseconds(0);
    // perform sets no user agent when this is empty, so none is sent.
    c.user_agent.clear();
    // The gateway serves a self-signed certificate on the user's own machine;
    // anything beyond loopback keeps full verification. The host is read as the
    // client reads it, and such a connection may only reach a loopback address.
    c.verify_tls = !is_loopback_host(client_url_host(gateway_url));
    c.loopback_only = !c.verify_tls;
    c.follow_redirects = false;  // never carried off the machine by a redirect
    return HttpAgent(std::move(c));
}

// Returns the host as libcurl's own parser sees it, in lower case and without IPv6 brackets: [::1]
// becomes ::1. In a URL with a user part, "localhost@other" yields "other", which a plain text
// search could get wrong. A URL that can't be parsed gives an empty string, and that is not a
// loopback host.
std::string client_url_host(std::string_view url) {
    CURLU* u = curl_url();
    if (u == nullptr) return {};
    std::string out;
    std::string text(url);
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr) {
            out = host;
            curl_free(host);
        }
    }
    curl_url_cleanup(u);
    if (out.size() >= 2 && out.front() == '[' && out.back() == ']') out = out.substr(1, out.size() - 2);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// HTTPS is accepted for any host that parses; plain HTTP only for a loopback host.
bool gateway_url_acceptable(std::string_view url) {
    // The scheme must be typed in lower case; the parser itself would accept capitals.
    const bool https = url.starts_with("https://");
    if (!https && !url.starts_with("http://")) return false;
    CURLU* u = curl_url();
    if (u == nullptr) return false;
    const std::string text(url);
    // Without the flags used in client_url_host, a missing or unknown scheme makes the parse fail.
    bool ok = curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    std::string host;
    if (ok) {
        char* h = nullptr;
        ok = curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h != nullptr && *h != '\0';
        if (h) {
            host = h;
            curl_free(h);
        }
    }
    curl_url_cleanup(u);
    if (!ok) return false;
    if (https) return true;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return is_loopback_host(host);
}

// Removes every trailing slash, so "host//" becomes "host"; a text of slashes alone ends up empty.
std::string trim_gateway_url(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

// Matches three spellings exactly, and only the name ignores case. Callers must strip IPv6
// brackets first. This is narrower than open_loopback_socket, which admits the whole 127 block.
bool is_loopback_host(std::string_view host) {
    return iequals(host, "localhost") || host == "127.0.0.1" || host == "::1";
}

// An absent header and one with an empty value both give an empty string.
std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return {};
}

// --- one request -----------------------------------------------------------------

namespace {

// With null hooks the body is collected and any completed answer is returned, error statuses
// included. With hooks the body goes to them, and an error status that has a body comes back as an
// error. `stopped` is written only once the transfer has run.
std::expected<HttpResponse, ReplyError> perform(const HttpAgent& agent, const HttpRequest& request,
                                                const HttpStreamHooks* hooks, bool& stopped) {
    const HttpAgentConfig& cfg = agent.config();
    HttpAgent::Pool& pool = agent.pool();
    // Set before the first early return, so the caller never reads a leftover value.
    if (request.sent != nullptr) *request.sent = false;
    if (transfers_stopped()) return std::unexpected(ReplyError::cancelled());
    CurlHandles handles = pool.take();
    if (!handles) return std::unexpected(ReplyError::other("The HTTP client could not start."));
    CURL* h = handles.easy();

    // The handle keeps pointers to this object and to errbuf, so both must stay in place until the
    // transfer is over.
    Transfer t;
    t.hooks = hooks;
    t.cap = cfg.max_body_bytes;
    char errbuf[CURL_ERROR_SIZE] = {};

    // libcurl doesn't copy this list; it is owned here and freed after the run. The agent's lines
    // come before the request's.
    curl_slist* headers = nullptr;
    for (const auto& line : cfg.headers) headers = curl_slist_append(headers, line.c_str());
    for (const auto& line : request.headers) headers = curl_slist_append(headers, line.c_str());

    auto timeout = request.timeout.count() > 0 ? request.timeout : cfg.request_timeout;
    bool https = request.url.starts_with("https://");
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which doesn't work in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects never downgrade to plain HTTP, and requests that carry their
    // own headers (keys, tokens) are not sent on to wherever a redirect points.
    t.follows_redirects = headers == nullptr && cfg.follow_redirects;
    // The same flag goes to on_header, which needs it to tell a redirect in passing from a final
    // answer.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, t.follows_redirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(cfg.connect_timeout.count()));
    if (!cfg.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, cfg.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding the client decodes (gzip among them)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cfg.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, cfg.verify_tls ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, cfg.verify_tls ? 2L : 0L);
    if (!cfg.verify_tls && cfg.loopback_only) curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_loopback_socket);
    if (request.cancelled) t.cancelled = &request.cancelled;
    // Every transfer is asked whether to go on, so that a closing program ends
    // it (its name lookup and connect too) instead of waiting out its limits.
    t.next_tick = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    // The progress callback is off by default; without this line neither cancelling nor the ticks
    // in on_progress would work.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // An ended transfer leaves a name lookup still under way to finish on the
    // resolver's own thread rather than waiting for it.
#if LIBCURL_VERSION_NUM >= 0x075700
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
#endif
    if (cfg.stall_timeout.count() > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Whole seconds, rounded up: 1500 ms gives 2499 / 1000 = 2. Rounding 1 ms down would give
        // 0, which switches the stall check off.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>((cfg.stall_timeout.count() + 999) / 1000));
    }
    if (cfg.verify_tls) trust_extra_roots(h);
    if (headers != nullptr) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        // A POST sets its fields even when empty, so it goes out with a content length of zero.
        // Another method without a body, such as DELETE, skips this.
        if (request.method == "POST" || !request.body.empty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            // The bytes aren't copied, so the request must outlive the run. The explicit size lets
            // a body hold zero bytes.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        }
        // Changes only the method's name: a PUT with a body is sent the way a POST is, under the
        // name PUT.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

    const CurlRun run = run_curl_transfer(handles, t.cancelled);
    const CURLcode rc = run.result;
    // Must be read before the handle returns to the pool, where another thread may reuse it. With
    // a body of 200 bytes and 150 uploaded the answer is false; with no body the header bytes
    // alone decide.
    if (request.sent != nullptr) {
        // The library counts a request's header bytes and its body's as they go out.
        long header_bytes = 0;
        curl_off_t body_bytes = 0;
        *request.sent = curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &header_bytes) == CURLE_OK && header_bytes > 0 &&
                        curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &body_bytes) == CURLE_OK &&
                        std::uint64_t(body_bytes) >= request.body.size();
    }
    // A cancel can be noticed by on_progress or by the runner itself; both end in the same flag.
    if (run.cancelled) t.was_cancelled = true;
    stopped = t.stopped;
    // The list and the buffer end with this call, so the handle lets go of them before it is
    // pooled. The remaining options are wiped by the reset in Pool::take.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
    pool.give_back(std::move(handles));

    // Tested first, so a cancelled request reports that even if an answer had already arrived.
    if (t.was_cancelled) return std::unexpected(ReplyError::cancelled());
    // A hook that ends the stream leaves an error code behind, yet the caller asked for that end,
    // so it counts as success.
    if (rc == CURLE_OK || (t.stopped && t.status < 400)) {
        HttpResponse r;
        r.status = static_cast<std::uint16_t>(t.status);
        r.headers = std::move(t.headers);
        r.body = std::move(t.body);
        return r;
    }
    // Once the status has arrived, an error status is the answer whatever became of its body;
    // a good status whose body did not arrive in full counts as too slow.
    bool answered = t.headers_done || t.over_cap || rc == CURLE_FILESIZE_EXCEEDED;
    if (answered && t.status >= 400)
        return std::unexpected(ReplyError::http_status(static_cast<std::uint16_t>(t.status)));
    if (t.over_cap || rc == CURLE_FILESIZE_EXCEEDED) return std::unexpected(ReplyError::too_large(cfg.max_body_bytes));
    if (answered) return std::unexpected(ReplyError::timed_out());
    // Reached only when no final headers arrived, so the transport error is all there is to
    // report.
    return std::unexpected(classify_curl_failure(rc, errbuf));
}

}  // namespace

std::expected<HttpResponse, ReplyError> http_perform(const HttpAgent& agent, const HttpRequest& request) {
    bool stopped = false;
    return perform(agent, request, nullptr, stopped);
}

std::expected<std::uint16_t, ReplyError> http_stream(const HttpAgent& agent, const HttpRequest& request,
                                                     const HttpStreamHooks& hooks) {
    bool stopped = false;
    auto reply = perform(agent, request, &hooks, stopped);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // An error status without a body never reaches on_body, so the transfer completes normally and
    // has to be caught here.
    if (reply->status >= 400) return std::unexpected(ReplyError::http_status(reply->status));
    return reply->status;
}

std::expected<std::string, ReplyError> http_get_text(const HttpAgent& agent, std::string_view url, bool first_attempt) {
    HttpRequest req;
    req.url = std::string(url);
    // The first of two attempts has its own time limit; a later or single attempt uses the agent's
    // general one.
    if (first_attempt) req.timeout = agent.config().first_attempt_timeout;
    auto reply = http_perform(agent, req);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (reply->status >= 400) return std::unexpected(ReplyError::http_status(reply->status));
    // Recorded before the body is parsed: even a reply with broken JSON proves that the connection
    // works.
    record_data_success(agent.clock().now_ms());
    return std::move(reply->body);
}

namespace {

ReplyError unexpected_reply(std::string_view why) {
    return ReplyError::other(fmt::format("Unexpected reply from the data service: {}", reply_error_for_user(why)));
}

}  // namespace

std::expected<nlohmann::json, ReplyError> classify_data_reply(const HttpAgent& agent, std::string_view url,
                                                              bool first_attempt) {
    auto body = http_get_text(agent, url, first_attempt);
    if (!body) return std::unexpected(std::move(body.error()));
    auto tree = parse_reply_json(*body);
    if (!tree) return std::unexpected(unexpected_reply(tree.error()));
    return std::move(*tree);
}

std::expected<std::string, ReplyError> classify_data_reply_text(const HttpAgent& agent, std::string_view url,
                                                                bool first_attempt) {
    auto body = http_get_text(agent, url, first_attempt);
    if (!body) return std::unexpected(std::move(body.error()));
    // The text is only checked to be JSON and then returned unchanged, for callers that read it
    // themselves.
    if (auto ok = check_reply_json(*body); !ok) return std::unexpected(unexpected_reply(ok.error()));
    return body;
}

// --- the shared JSON GET -----------------------------------------------------------

namespace {

// The path after a Yahoo base, when the URL starts with one.
std::optional<std::string> yahoo_path(std::string_view url, const std::array<std::string, 2>& bases) {
    for (const std::string& base : bases) {
        if (!url.starts_with(base)) continue;
        std::string_view rest = url.substr(base.size());
        // The base must end where the host ends. Base plus "/v8" gives "/v8", while base plus
        // "x/v8" is a different host and gives nothing.
        if (rest.empty() || rest.front() == '/' || rest.front() == '?') return std::string(rest);
    }
    return std::nullopt;
}

// For addresses outside the Yahoo bases. A timeout and a lost connection both become unreachable;
// fetch_error_text picks the wording later, when the error is shown.
FetchError plain_failure(const ReplyError& e) {
    switch (e.kind) {
        case ReplyError::Kind::HttpStatus:
            return FetchError::failed(fmt::format("The data service answered with an error ({}).", e.status));
        case ReplyError::Kind::OtherFailure: return FetchError::failed(e.text);
        case ReplyError::Kind::TimedOut:
        case ReplyError::Kind::NetworkFailed: break;
    }
    return FetchError::unreachable();
}

}  // namespace

namespace {

// The shared GET with `classify` reading each attempt's reply.
template <class T, class Classify>
std::expected<T, FetchError> data_get_with(const HttpAgent& agent, std::string_view url, Classify classify) {
    // One copy serves both attempts, so a change of the bases midway can't mix old and new.
    const auto bases = yahoo_bases();
    std::optional<std::string> path = yahoo_path(url, bases);
    // Any other address gets a single attempt, with no second host to fall back on.
    if (!path) {
        auto reply = classify(agent, url, false);
        if (!reply) return std::unexpected(plain_failure(reply.error()));
        return std::move(*reply);
    }

    unsigned start = g_yahoo_index.load();
    ReplyError last;
    for (unsigned i = 0; i < 2; ++i) {
        // Starting at 1 the order is 1, then 0. Only a success moves the shared index, so a
        // failing host is left for later calls too.
        unsigned index = (start + i) % 2;
        auto reply = classify(agent, bases[index] + *path, i == 0);
        if (reply) {
            g_yahoo_index.store(index);
            return std::move(*reply);
        }
        last = std::move(reply.error());
        if (last.kind == ReplyError::Kind::HttpStatus) {
            // The other host would say the same, so there is no second attempt. load_history
            // recognises this text by its opening words and notes the symbol as missing.
            if (last.status == 404)
                return std::unexpected(
                    FetchError::failed("Yahoo has no data for this symbol. It may have been renamed or delisted."));
            // Other refusals such as 403 are final as well. A 429 or a 503 goes on to the second
            // host.
            if (last.status < 500 && last.status != 429)
                return std::unexpected(
                    FetchError::failed(fmt::format("Yahoo answered with an error ({}).", last.status)));
        }
    }
    // Only the last attempt's error is told: a 503 followed by a timeout reads as too slow.
    switch (last.kind) {
        case ReplyError::Kind::HttpStatus:
            if (last.status == 429)
                return std::unexpected(FetchError::service_failed("Yahoo is limiting requests right now."));
            return std::unexpected(
                FetchError::service_failed(fmt::format("Yahoo isn't answering right now (error {}).", last.status)));
        case ReplyError::Kind::TimedOut:
            return std::unexpected(FetchError::service_failed("Yahoo is too slow to answer right now."));
        case ReplyError::Kind::NetworkFailed:
            // A recent success from any request suggests the connection is up, so the message
            // names Yahoo rather than the user's network.
            if (data_succeeded_recently(agent.clock().now_ms()))
                return std::unexpected(FetchError::service_failed("Couldn't reach Yahoo."));
            return std::unexpected(FetchError::unreachable());
        case ReplyError::Kind::OtherFailure: break;
    }
    return std::unexpected(FetchError::failed(last.text));
}

}  // namespace

std::expected<nlohmann::json, FetchError> data_http_get(const HttpAgent& agent, std::string_view url) {
    return data_get_with<nlohmann::json>(agent, url, classify_data_reply);
}

std::expected<std::string, FetchError> data_http_get_text(const HttpAgent& agent, std::string_view url) {
    return data_get_with<std::string>(agent, url, classify_data_reply_text);
}

// --- process-wide state --------------------------------------------------------------

void stop_all_transfers() { set_curl_transfers_stopped(true); }

void allow_transfers() { set_curl_transfers_stopped(false); }

// perform asks this before it starts and on_progress asks it during the run, so a stop refuses new
// transfers and ends running ones.
bool transfers_stopped() { return curl_transfers_stopped(); }

void wake_transfers() { wake_curl_transfers(); }

std::int64_t last_data_success_ms() { return g_last_success_ms.load(); }

void record_data_success(std::int64_t now_ms) { g_last_success_ms.store(now_ms); }

bool data_succeeded_recently(std::int64_t now_ms) {
    std::int64_t last = g_last_success_ms.load();
    // The window's end is exclusive: an age of exactly kRecentSuccessMs no longer counts as
    // recent.
    return last > 0 && now_ms - last < kRecentSuccessMs;
}

std::string fetch_error_text(const FetchError& error) {
    if (error.kind != FetchError::Kind::Unreachable) return error.text;
    if (data_succeeded_recently(base::system_clock().now_ms())) return "Couldn't reach the data service.";
    return std::string(kNoConnectionText);
}

std::array<std::string, 2> yahoo_bases() {
    std::lock_guard lock(g_settings_mutex);
    return g_yahoo_bases;
}

// Calls already under way keep the copy they took; the host index isn't touched.
void set_yahoo_bases(std::array<std::string, 2> bases) {
    std::lock_guard lock(g_settings_mutex);
    g_yahoo_bases = std::move(bases);
}

void reset_yahoo_bases() { set_yahoo_bases({kYahooBases[0], kYahooBases[1]}); }

unsigned yahoo_host_index() { return g_yahoo_index.load(); }

// The remainder keeps the index within the two bases, so 3 becomes 1.
void set_yahoo_host_index(unsigned index) { g_yahoo_index.store(index % 2); }

void trust_extra_roots(CURL* h) {
    // Without extra roots the handle keeps libcurl's default trust settings.
    const std::shared_ptr<const std::string> roots = extra_roots();
    if (!roots) return;
    // libcurl keeps its own copy of each path.
    curl_easy_setopt(h, CURLOPT_CAINFO, roots->c_str());
    if (const char* folder = system_roots_folder()) curl_easy_setopt(h, CURLOPT_CAPATH, folder);
}

// An empty path clears the setting and returns true. A file that can't be read or is empty returns
// false and clears it too, so earlier roots don't stay in force. Only the path is kept, so the
// file must remain where it is for later connections.
bool set_extra_trusted_roots(const std::filesystem::path& pem_file) {
    std::shared_ptr<const std::string> roots;
    bool ok = true;
    if (!pem_file.empty()) {
        // Read before taking the lock, so a slow disk doesn't hold up transfers that need the
        // settings.
        auto text = base::read_regular_file(pem_file, kMaxReplyBytes);
        ok = text && !text->empty();
        if (ok) roots = std::make_shared<const std::string>(pem_file.string());
    }
    std::lock_guard lock(g_settings_mutex);
    g_extra_roots = std::move(roots);
    return ok;
}

}  // namespace orv::data
