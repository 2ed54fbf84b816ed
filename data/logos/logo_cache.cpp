#include "data/logos/logo_cache.hpp"

#include "base/regular_file.hpp"
#include "base/text.hpp"

#include <system_error>

namespace orv::data {
namespace {

namespace fs = std::filesystem;

// Cached documents are small; anything larger is not one of ours.
constexpr std::uintmax_t kMaxCachedLogoBytes = 4u << 20;

bool logo_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool valid_logo_key(std::string_view key) {
    if (key.empty() || key.size() > 128) return false;
    for (char c : key)
        if (!logo_key_char(c)) return false;
    return true;
}

std::optional<std::filesystem::path> logo_cache_file(const std::filesystem::path& folder, std::string_view key) {
    if (!valid_logo_key(key)) return std::nullopt;
    return folder / (std::string(key) + ".v3.logo");
}

fs::path logo_folder_root(const fs::path& folder) { return folder.parent_path(); }

CachedLogo read_cached_logo(const fs::path& folder, std::string_view key, const base::Clock& clock) {
    const auto file = logo_cache_file(folder, key);
    if (!file) return {};
    // Never waits on a pipe, never reads through a link.
    auto text = base::read_own_file(logo_folder_root(folder), *file, kMaxCachedLogoBytes);
    if (!text) return {};
    if (text->empty()) {
        // Its date as read where its text was: from the workspace folder, never through a link.
        const auto there = base::look_at_own_file(logo_folder_root(folder), *file);
        if (!there || there->kind != base::OwnEntry::Kind::File) return {};
        const auto written_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::file_clock::to_sys(there->written).time_since_epoch())
                                    .count();
        const auto age = std::chrono::milliseconds(clock.now_ms() - written_ms);
        if (age >= kNoLogoLifetime) return {};
        return {CachedLogo::Kind::NoLogo, {}};
    }
    if (!base::is_valid_utf8(*text)) return {};
    return {CachedLogo::Kind::Document, std::move(*text)};
}

bool write_cached_logo(const fs::path& folder, std::string_view key, std::string_view document) {
    const auto file = logo_cache_file(folder, key);
    if (!file) return false;
    // A cache: a copy that can't be kept is asked for again next time.
    return bool(base::write_own_file(logo_folder_root(folder), *file, document));
}

}  // namespace orv::data
