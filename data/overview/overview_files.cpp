#include "data/overview/overview_files.hpp"

#include "base/regular_file.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <unistd.h>

namespace orv::data {

namespace fs = std::filesystem;

fs::path overview_folder(const fs::path& data_folder) { return data_folder / "overview"; }

bool replace_file_text(const fs::path& file, std::string_view text) {
    static std::atomic<std::uint64_t> counter{0};
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temp = file.parent_path() / (file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(counter.fetch_add(1)));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::optional<std::int64_t> file_age_ms(const fs::path& file, std::int64_t now_ms) {
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    const auto sys = std::chrono::file_clock::to_sys(written);
    const std::int64_t at = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
    if (now_ms < at) return std::nullopt;
    return now_ms - at;
}

std::optional<std::string> read_overview_file(const fs::path& file, std::size_t max_bytes) {
    auto text = base::read_regular_file(file, max_bytes);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace orv::data
