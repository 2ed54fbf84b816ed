#include "app/editor/editor_files.hpp"

#include "app/editor/editor_context.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "core/scripts_tree.hpp"
#include "base/regular_file.hpp"
#include "core/settings.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::app {

std::filesystem::path editor_scripts_folder(const EditorContext& cx) {
    if (cx.script_runs) return cx.script_runs->folder;
    return core::scripts_folder_in_use(cx.own_scripts_folder, cx.workspace_dir);
}

std::string os_error_text(const std::error_code& ec) { return ec.message(); }

std::expected<std::string, ReadFailure> read_script_text(const std::filesystem::path& file) {
    auto text = base::read_regular_file(file, core::kScriptFileMaxBytes);
    if (text) return std::move(*text);
    return std::unexpected(ReadFailure{text.error().kind == base::FileReadError::Kind::Missing, text.error().text});
}

std::expected<void, std::string> write_script_atomically(const std::filesystem::path& file, std::string_view text) {
    std::random_device rd;
    const std::filesystem::path temp =
        file.parent_path() / fmt::format(".{}.{:08x}.saving", file.filename().string(), rd());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    // The replaced file keeps its permissions.
    std::error_code perm_ec;
    const auto perms = std::filesystem::status(file, perm_ec).permissions();
    if (!perm_ec && perms != std::filesystem::perms::unknown) ::fchmod(fd, static_cast<mode_t>(perms));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(why);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return std::unexpected(why);
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        const std::string why = os_error_text(ec);
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return std::unexpected(why);
    }
    return {};
}

std::optional<std::filesystem::file_time_type> file_modified_time(const std::filesystem::path& file) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return t;
}

}  // namespace orv::app
