// The one-time Python safety notice: a watch on the scripts folder, lasting
// only until the notice has been shown, that notes when Python scripts appear.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace orv::app {

inline constexpr std::string_view kPythonNoticeMarker = "python-notice-shown";
inline constexpr std::string_view kPythonNoticeModal = "python-notice";

struct PyWatchFlags {
    std::atomic<bool> has_python{false};
    std::atomic<bool> stop{false};
};

// The watch of one scripts folder; dropping it stops the watching.
class PyWatch {
public:
    PyWatch(std::filesystem::path folder, std::filesystem::path marker, std::function<void()> repaint);
    ~PyWatch();
    PyWatch(const PyWatch&) = delete;
    PyWatch& operator=(const PyWatch&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& marker() const { return marker_; }
    bool has_python() const { return flags_->has_python.load(); }

private:
    std::filesystem::path folder_;
    std::filesystem::path marker_;
    std::shared_ptr<PyWatchFlags> flags_ = std::make_shared<PyWatchFlags>();
    int wake_ = -1;  // written once to end the watch
    std::thread thread_;
};

// Any file ending in ".py" (any case) in the tree of `folder`, the watched
// `root` or a folder inside it (listed from the root, links not followed).
bool folder_has_python_scripts(const std::filesystem::path& root, const std::filesystem::path& folder);
// The text after the last "." of the final name is "py" in any case.
bool is_python_path(const std::filesystem::path& p);

// Made at start-up only when the marker is absent and neither ORVANTIS_HEADLESS
// nor ORVANTIS_STILL is set.
std::unique_ptr<PyWatch> watch_scripts_folder_at_start(const std::filesystem::path& folder,
                                                       const std::filesystem::path& marker,
                                                       std::function<void()> repaint);

}  // namespace orv::app
