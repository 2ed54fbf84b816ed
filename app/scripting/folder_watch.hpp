// A watch on a folder tree that tells when anything in it changes (a file
// written, made, removed or renamed; a folder that appears is watched from
// then on), so a view of the folder looks again only when there is news.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace orv::app {

// Adds watches for `dir` (the watched `root` or a folder inside it) and the
// folders under it (listed from the root, links not followed, ten levels at
// most) to the inotify descriptor `fd`, noting each in `dirs`.
void watch_folder_tree(int fd, const std::filesystem::path& root, const std::filesystem::path& dir,
                       std::map<int, std::filesystem::path>& dirs, std::uint32_t mask, int depth = 0);

class FolderWatch {
public:
    // `changed` runs on the watch's thread after each batch of changes. The
    // folder is walked there too, never on the caller's.
    FolderWatch(std::filesystem::path folder, std::function<void()> changed);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // False when the system gave no watch, or the folder could not be
    // watched (it may not exist): the caller then looks on its own.
    bool running() const { return wake_ >= 0 && !failed_->load(); }
    // Whether anything changed since the last call; clears it.
    bool take_change() { return changed_->exchange(false); }

private:
    std::filesystem::path folder_;
    std::shared_ptr<std::atomic<bool>> changed_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
    int wake_ = -1;  // written once to end the watch
    std::thread thread_;
};

}  // namespace orv::app
