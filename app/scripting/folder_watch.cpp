#include "app/scripting/folder_watch.hpp"

#include "base/regular_file.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <system_error>

namespace orv::app {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kChangeMask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;

void folder_watch_loop(int fd, int wake, fs::path folder, std::shared_ptr<std::atomic<bool>> changed,
                       std::shared_ptr<std::atomic<bool>> failed, std::function<void()> on_change) {
    std::map<int, fs::path> dirs;
    watch_folder_tree(fd, folder, folder, dirs, kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    // What changed while the watches were being placed is looked at once now.
    if (dirs.empty()) failed->store(true);
    changed->store(true);
    if (on_change) on_change();
    alignas(inotify_event) char buf[16384];
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[1].revents & POLLIN) break;
        if (!(p[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) continue;
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
            off += ssize_t(sizeof(inotify_event) + e->len);
            if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len > 0 && dirs.contains(e->wd))
                watch_folder_tree(fd, folder, dirs[e->wd] / e->name, dirs, kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW);
        }
        // One batch, one call: the caller's wake takes many as one anyway.
        changed->store(true);
        if (on_change) on_change();
    }
    ::close(fd);
}

}  // namespace

void watch_folder_tree(int fd, const fs::path& root, const fs::path& dir, std::map<int, fs::path>& dirs,
                       std::uint32_t mask, int depth) {
    const int wd = inotify_add_watch(fd, dir.c_str(), mask);
    if (wd < 0) return;
    dirs[wd] = dir;
    if (depth >= 9) return;
    // Listed from the root: a folder swapped for a link after its watch was placed is not listed.
    auto listed = base::list_own_folder(root, dir);
    if (!listed) return;
    for (const base::OwnEntry& e : *listed)
        if (e.kind == base::OwnEntry::Kind::Folder) watch_folder_tree(fd, root, dir / e.name, dirs, mask, depth + 1);
}

FolderWatch::FolderWatch(fs::path folder, std::function<void()> changed) : folder_(std::move(folder)) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        ::close(fd);
        return;
    }
    try {
        thread_ = std::thread(folder_watch_loop, fd, wake_, folder_, changed_, failed_, std::move(changed));
    } catch (const std::system_error&) {
        ::close(fd);
        ::close(wake_);
        wake_ = -1;
    }
}

FolderWatch::~FolderWatch() {
    if (wake_ < 0) return;
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(wake_);
}

}  // namespace orv::app
