// Symbol logos as the interface holds them: the channel on which the logo
// workers deliver decoded pictures, and the texture of every key seen.
#pragma once

#include "base/channel.hpp"
#include "data/logos/logo_raster.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orv::data {
class LogoWorkers;
}

namespace orv::app {

// A decoded logo: premultiplied RGBA, row by row; none when the key has no logo.
using LogoPicture = data::LogoRaster;
struct LogoImage {
    std::string key;
    std::optional<LogoPicture> image;
};

using TextureId = std::uint64_t;

struct LogoState {
    std::optional<base::Sender<LogoImage>> sender;  // cloned into each logo worker
    std::optional<base::Receiver<LogoImage>> images;
    // Key -> texture; an empty value records that the key has no logo.
    std::unordered_map<std::string, std::optional<TextureId>> textures;
    std::filesystem::path folder;  // the logo cache folder
    bool enabled = true;
    bool demo = false;
    // Painters borrow the store read-only, yet the first paint of a key asks
    // for it: the keys asked for and the workers (started at the first ask)
    // are the store's own bookkeeping, on the interface thread only.
    mutable std::unordered_set<std::string> requested;
    mutable std::shared_ptr<data::LogoWorkers> workers;
    // The application logo's texture, made once when first asked for.
    std::optional<TextureId> app_logo;
    mutable bool app_logo_wanted = false;
    // Saved logos were cleared: the next intake releases every texture and starts afresh.
    bool forget_all = false;
};

// The workspace's "logos" folder, where the logo cache keeps its files.
inline std::filesystem::path logos_folder(const std::filesystem::path& workspace_dir) {
    return workspace_dir / "logos";
}

}  // namespace orv::app
