#include "data/logos/logo_cache.hpp"

#include "base/text.hpp"

#include <fstream>
#include <iterator>
#include <functional>
#include <system_error>
#include <thread>

namespace orv::data {
namespace {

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

CachedLogo read_cached_logo(const std::filesystem::path& folder, std::string_view key, const base::Clock& clock) {
    const auto file = logo_cache_file(folder, key);
    if (!file) return {};
    std::error_code ec;
    // A FIFO or a folder under the name would block or fail the read: only regular files count.
    if (!std::filesystem::is_regular_file(*file, ec)) return {};
    const std::uintmax_t size = std::filesystem::file_size(*file, ec);
    if (ec || size > kMaxCachedLogoBytes) return {};
    if (size == 0) {
        const auto written = std::filesystem::last_write_time(*file, ec);
        if (ec) return {};
        const auto written_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::file_clock::to_sys(written).time_since_epoch())
                                    .count();
        const auto age = std::chrono::milliseconds(clock.now_ms() - written_ms);
        if (age >= kNoLogoLifetime) return {};
        return {CachedLogo::Kind::NoLogo, {}};
    }
    std::ifstream in(*file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) return {};
    if (text.empty() || !base::is_valid_utf8(text)) return {};
    return {CachedLogo::Kind::Document, std::move(text)};
}

bool write_cached_logo(const std::filesystem::path& folder, std::string_view key, std::string_view document) {
    const auto file = logo_cache_file(folder, key);
    if (!file) return false;
    // Two threads never write one key at a time, but a clear may race a write: each writer has its own name.
    std::filesystem::path temp = *file;
    temp += ".part" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(document.data(), std::streamsize(document.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, *file, ec);
    if (!ec) return true;
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return false;
}

}  // namespace orv::data
