// The logo disk cache: one "<key>.v3.logo" file per logo key in the logo
// folder. A file holds the logo document; an empty file records that the
// symbol has no logo, which is believed for a week and then asked again. The
// logo folder is one the program makes in the workspace: its files are kept
// files held from the folder it lies in (base::read_own_file,
// base::write_own_file), so neither the folder nor a file is ever a link.
#pragma once

#include "base/clock.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::data {

// How long an empty file ("no logo") is believed.
inline constexpr std::chrono::hours kNoLogoLifetime{24 * 7};

// A key names a file in the logo folder: only ASCII letters, digits, '-' and
// '_' (so never a separator, a dot or a drive), 1 to 128 characters.
bool valid_logo_key(std::string_view key);
// The folder the logo folder's files are held from: the one it lies in.
std::filesystem::path logo_folder_root(const std::filesystem::path& folder);
// "<folder>/<key>.v3.logo"; none for a key that is not valid.
std::optional<std::filesystem::path> logo_cache_file(const std::filesystem::path& folder, std::string_view key);

struct CachedLogo {
    enum class Kind : std::uint8_t { Absent, NoLogo, Document };
    Kind kind = Kind::Absent;
    std::string document;
};

// The cache's answer for a key: a missing, unreadable or non-UTF-8 file,
// anything but the user's own file in its place (a folder, a pipe, a link),
// and a "no logo" file older than a week all count as absent.
CachedLogo read_cached_logo(const std::filesystem::path& folder, std::string_view key, const base::Clock& clock);
// Writes the document whole (temp then rename); an empty one records "no logo".
// False when the key is not valid or the write failed.
bool write_cached_logo(const std::filesystem::path& folder, std::string_view key, std::string_view document);

}  // namespace orv::data
