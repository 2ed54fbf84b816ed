#include "app/scripting/pywatch.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "app/scripting/folder_watch.hpp"
#include "base/regular_file.hpp"
#include "core/scripts_tree.hpp"

namespace orv::app {

namespace fs = std::filesystem;

namespace {

// How deep the look for a Python file goes: far below any tree of scripts a user keeps.
constexpr int kDeepestLook = 32;
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO;

void add_tree(int fd, const fs::path& root, const fs::path& dir, std::map<int, fs::path>& dirs) {
    watch_folder_tree(fd, root, dir, dirs, kWatchMask | IN_ONLYDIR | IN_DONT_FOLLOW);
}

// The watcher's own thread: Python files set the flag at once; a folder that
// arrives is watched and searched here, never on the interface thread.
// The watch's end is signalled on `wake`, so a closing window never waits
// for the poll to time out.
void watch_loop(int fd, int wake, fs::path root, std::map<int, fs::path> dirs, std::shared_ptr<PyWatchFlags> flags,
                std::function<void()> repaint) {
    alignas(inotify_event) char buf[16384];
    while (!flags->stop.load()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(p, wake >= 0 ? 2 : 1, wake >= 0 ? -1 : 200) <= 0 || !(p[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) continue;
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
            off += ssize_t(sizeof(inotify_event) + e->len);
            if (e->len == 0 || !dirs.contains(e->wd)) continue;
            const fs::path path = dirs[e->wd] / e->name;
            if (e->mask & IN_ISDIR) {
                add_tree(fd, root, path, dirs);
                if (folder_has_python_scripts(root, path)) flags->has_python = true;
            } else if (is_python_path(path)) {
                flags->has_python = true;
            } else {
                continue;
            }
            if (flags->has_python && repaint) repaint();
        }
    }
    ::close(fd);
}

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

bool is_python_path(const fs::path& p) {
    const std::string name = p.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot != 3) return false;
    return std::tolower(static_cast<unsigned char>(name[dot + 1])) == 'p' &&
           std::tolower(static_cast<unsigned char>(name[dot + 2])) == 'y';
}

namespace {

bool has_python_below(const fs::path& root, const fs::path& folder, int depth) {
    // Listed from the root, each folder held below the one before: no link is followed.
    auto listed = base::list_own_folder(root, folder);
    if (!listed) return false;
    for (const base::OwnEntry& e : *listed)
        if (e.kind == base::OwnEntry::Kind::File && is_python_path(e.name)) return true;
    if (depth >= kDeepestLook) return false;
    for (const base::OwnEntry& e : *listed)
        if (e.kind == base::OwnEntry::Kind::Folder && has_python_below(root, folder / e.name, depth + 1)) return true;
    return false;
}

}  // namespace

bool folder_has_python_scripts(const fs::path& root, const fs::path& folder) {
    // Any .py file, whatever the case of its ending.
    return has_python_below(root, folder, 0);
}

PyWatch::PyWatch(fs::path folder, fs::path marker, std::function<void()> repaint)
    : folder_(std::move(folder)), marker_(std::move(marker)) {
    flags_->has_python = folder_has_python_scripts(folder_, folder_);
    // The scripts folder the user chose (or the workspace's), made on first use.
    (void)base::make_named_folder(folder_);
    // The watches are in place before the constructor returns, so nothing
    // written afterwards is missed.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    std::map<int, fs::path> dirs;
    add_tree(fd, folder_, folder_, dirs);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread(watch_loop, fd, wake_, folder_, std::move(dirs), flags_, std::move(repaint));
}

PyWatch::~PyWatch() {
    flags_->stop = true;
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) ::close(wake_);
}

std::unique_ptr<PyWatch> watch_scripts_folder_at_start(const fs::path& folder, const fs::path& marker,
                                                       std::function<void()> repaint) {
    if (env_set("ORVANTIS_HEADLESS") || env_set("ORVANTIS_STILL") || marker.empty()) return nullptr;
    std::error_code ec;
    if (fs::exists(marker, ec)) return nullptr;
    return std::make_unique<PyWatch>(folder, marker, std::move(repaint));
}

}  // namespace orv::app
