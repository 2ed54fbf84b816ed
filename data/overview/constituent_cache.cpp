#include "data/overview/constituent_cache.hpp"

#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "data/overview/feeds.hpp"
#include "data/overview/overview_files.hpp"

#include <optional>

namespace orv::data {

namespace {

constexpr std::size_t kEnoughConstituents = 400;
constexpr std::int64_t kListFreshMs = 604'800'000;  // 7 days

}  // namespace

std::vector<Constituent> cached_constituents(const std::filesystem::path& data_folder, std::string_view cache_name,
                                             std::span<const std::string> urls, std::string_view builtin,
                                             ConstituentReader reader, const HttpAgent& agent, std::int64_t now_ms) {
    const auto path = overview_folder(data_folder) / std::string(cache_name);
    std::optional<std::vector<Constituent>> stale;
    if (auto text = base::read_own_file(data_folder, path, kFeedBodyLimit)) {
        auto list = reader(*text);
        if (list.size() >= kEnoughConstituents) {
            const auto age = file_age_ms(data_folder, path, now_ms);
            if (age && *age < kListFreshMs) return list;
            stale = std::move(list);
        }
    }
    for (const std::string& url : urls) {
        auto body = fetch_feed_text(agent, url);
        if (!body) continue;
        auto list = reader(*body);
        if (list.size() < kEnoughConstituents) continue;
        (void)base::write_own_file(data_folder, path, *body);  // a copy that can't be kept costs a download next time
        return list;
    }
    if (stale) return std::move(*stale);
    return reader(builtin);
}

}  // namespace orv::data
