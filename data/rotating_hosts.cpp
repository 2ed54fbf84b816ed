#include "data/rotating_hosts.hpp"

#include <nlohmann/json.hpp>

#include <mutex>

namespace orv::data {

namespace {
std::mutex g_bases_lock;
std::vector<std::string> g_spot_bases{"https://data-api.binance.vision", "https://api.binance.com"};
}  // namespace

namespace {

template <class T, class Get>
std::expected<T, FetchError> rotate(std::span<const std::string> bases, std::atomic<unsigned>& remembered,
                                    std::string_view path, Get get) {
    if (bases.empty()) return std::unexpected(FetchError::unreachable());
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

std::expected<nlohmann::json, FetchError> get_rotating_hosts(const HttpAgent& agent, std::span<const std::string> bases,
                                                             std::atomic<unsigned>& remembered, std::string_view path) {
    return rotate<nlohmann::json>(bases, remembered, path, [&](const std::string& url) { return data_http_get(agent, url); });
}

std::expected<std::string, FetchError> get_rotating_hosts_text(const HttpAgent& agent,
                                                               std::span<const std::string> bases,
                                                               std::atomic<unsigned>& remembered,
                                                               std::string_view path) {
    return rotate<std::string>(bases, remembered, path,
                               [&](const std::string& url) { return data_http_get_text(agent, url); });
}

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

std::vector<std::string> binance_spot_bases() {
    std::lock_guard lock(g_bases_lock);
    return g_spot_bases;
}

std::atomic<unsigned>& binance_spot_index() {
    static std::atomic<unsigned> index{0};
    return index;
}

void set_binance_spot_bases(std::vector<std::string> bases) {
    std::lock_guard lock(g_bases_lock);
    g_spot_bases = std::move(bases);
}

}  // namespace orv::data
