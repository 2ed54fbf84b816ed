#include "data/overview/overview_files.hpp"

#include <chrono>

#include "base/regular_file.hpp"

namespace orv::data {

namespace fs = std::filesystem;

fs::path overview_folder(const fs::path& data_folder) { return data_folder / "overview"; }

std::optional<std::int64_t> file_age_ms(const fs::path& data_folder, const fs::path& file, std::int64_t now_ms) {
    const auto there = base::look_at_own_file(data_folder, file);
    if (!there || there->kind != base::OwnEntry::Kind::File || !there->own) return std::nullopt;
    const auto sys = std::chrono::file_clock::to_sys(there->written);
    const std::int64_t at = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
    if (now_ms < at) return std::nullopt;
    return now_ms - at;
}

}  // namespace orv::data
