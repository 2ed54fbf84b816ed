/*
 * Sends one request path to several base addresses in turn, beginning at an index kept from
 * earlier calls, until a reply settles the matter. The callers differ in what ends the walk: a
 * success, a request the service rejects, or any outcome other than an unreachable host. The
 * indexes are atomics and the Binance base list sits behind a mutex, so concurrent requests can
 * share them.
 */
#include "data/rotating_hosts.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <optional>

#include <mutex>

namespace orv::data {

namespace {
// Guards g_spot_bases, which is read and replaced only under this lock.
std::mutex g_bases_lock;
std::vector<std::string> g_spot_bases{"https://data-api.binance.vision", "https://api.binance.com"};
}  // namespace

namespace {

// Any failure moves on to the next base, and only a success changes the remembered index. When no
// base succeeds, the caller gets the failure of the last one tried.
template <class T, class Get>
std::expected<T, FetchError> rotate(std::span<const std::string> bases, std::atomic<unsigned>& remembered,
                                    std::string_view path, Get get) {
    if (bases.empty()) return std::unexpected(FetchError::unreachable());
    // The index may come from a longer list, so it is reduced first: 5 with two bases starts at 1,
    // then tries 0.
    const unsigned start = remembered.load() % bases.size();
    std::expected<T, FetchError> last = std::unexpected(FetchError::unreachable());
    for (std::size_t i = 0; i < bases.size(); ++i) {
        unsigned at = static_cast<unsigned>((start + i) % bases.size());
        last = get(bases[at] + std::string(path));
        if (last) {
            remembered.store(at);
            return last;
        }
    }
    return last;
}

// Differs from rotate in that an error other than Unreachable also ends the walk: that host did
// respond, so it is remembered and its error returned.
template <class T, class Get>
std::expected<T, FetchError> rotate_okx(std::span<const std::string> bases, std::string_view path, Get get) {
    if (bases.empty()) return std::unexpected(FetchError::unreachable());
    const unsigned start = okx_index().load() % bases.size();
    std::expected<T, FetchError> last = std::unexpected(FetchError::unreachable());
    for (std::size_t i = 0; i < bases.size(); ++i) {
        unsigned at = static_cast<unsigned>((start + i) % bases.size());
        last = get(bases[at] + std::string(path));
        if (last || last.error().kind != FetchError::Kind::Unreachable) {
            okx_index().store(at);
            return last;
        }
    }
    return last;
}

}  // namespace

// JSON replies tell a wrong request (the same on every host) from a host
// that failed, and keep the failure that has a text.
std::expected<nlohmann::json, FetchError> get_rotating_hosts(const HttpAgent& agent, std::span<const std::string> bases,
                                                             std::atomic<unsigned>& remembered, std::string_view path) {
    if (bases.empty()) return std::unexpected(FetchError::unreachable());
    // Relaxed order is enough because the index is only a starting hint and no other data is
    // published through it.
    const unsigned start = remembered.load(std::memory_order_relaxed) % bases.size();
    std::optional<FetchError> kept;  // the last failure that has a text
    for (std::size_t i = 0; i < bases.size(); ++i) {
        const unsigned at = static_cast<unsigned>((start + i) % bases.size());
        auto reply = classify_data_reply(agent, bases[at] + std::string(path), false);
        if (reply) {
            remembered.store(at, std::memory_order_relaxed);
            return std::move(*reply);
        }
        const ReplyError& e = reply.error();
        switch (e.kind) {
            case ReplyError::Kind::HttpStatus: {
                auto failure =
                    FetchError::failed(fmt::format("The data service answered with an error ({}).", e.status));
                // A request the service calls wrong is wrong on every host.
                if (e.status == 400 || e.status == 404) return std::unexpected(std::move(failure));
                kept = std::move(failure);
                break;
            }
            case ReplyError::Kind::OtherFailure: kept = FetchError::failed(e.text); break;
            case ReplyError::Kind::TimedOut:
            // These leave kept as it was, so a 503 from the first host followed by a timeout on
            // the second still reports the 503.
            case ReplyError::Kind::NetworkFailed: break;
        }
    }
    return std::unexpected(kept ? std::move(*kept) : FetchError::unreachable());
}

// Unlike the JSON version, this does not look at the kind of failure, so an error status also
// leads to the next base.
std::expected<std::string, FetchError> get_rotating_hosts_text(const HttpAgent& agent,
                                                               std::span<const std::string> bases,
                                                               std::atomic<unsigned>& remembered,
                                                               std::string_view path) {
    return rotate<std::string>(bases, remembered, path,
                               [&](const std::string& url) { return data_http_get_text(agent, url); });
}

// One index serves both okx_get and okx_get_text, so a host found by one is where the other
// starts.
std::atomic<unsigned>& okx_index() {
    static std::atomic<unsigned> index{0};
    return index;
}

std::expected<nlohmann::json, FetchError> okx_get(const HttpAgent& agent, std::span<const std::string> bases,
                                                  std::string_view path) {
    return rotate_okx<nlohmann::json>(bases, path, [&](const std::string& url) { return data_http_get(agent, url); });
}

std::expected<std::string, FetchError> okx_get_text(const HttpAgent& agent, std::span<const std::string> bases,
                                                    std::string_view path) {
    return rotate_okx<std::string>(bases, path, [&](const std::string& url) { return data_http_get_text(agent, url); });
}

// Returns a copy, so callers can go through the bases without holding the lock during network
// requests.
std::vector<std::string> binance_spot_bases() {
    std::lock_guard lock(g_bases_lock);
    return g_spot_bases;
}

std::atomic<unsigned>& binance_spot_index() {
    static std::atomic<unsigned> index{0};
    return index;
}

// Callers that already took a copy go on with the old list. The index is not reset; the modulo in
// the rotating functions brings it into range for the new list.
void set_binance_spot_bases(std::vector<std::string> bases) {
    std::lock_guard lock(g_bases_lock);
    g_spot_bases = std::move(bases);
}

}  // namespace orv::data
