// The window's key-value store, kept in the window arrangement file of the
// workspace folder: the application's "layout" record and the toolkit's own
// interface memory. Writes happen on a thread of their own, whole file at a time.
#pragma once

#include "base/channel.hpp"
#include "base/thread.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

inline constexpr const char* kWindowStoreName = "orvantis-window.json";
// The diagnostics-log tag of the window store's fallbacks.
inline constexpr std::string_view kWindowLogTag = "WINDOW";

class WindowStore {
public:
    // Reads the file; a missing or unreadable file gives an empty store. An
    // unreadable file is first kept beside it as "<name>.bad" and logged, and
    // values that are not texts are written back as they were.
    explicit WindowStore(std::filesystem::path file);
    ~WindowStore();  // waits for the last write
    WindowStore(const WindowStore&) = delete;
    WindowStore& operator=(const WindowStore&) = delete;

    std::optional<std::string> get(std::string_view key) const;
    void set(std::string_view key, std::string value);
    // Hands the current contents to the writer thread.
    void flush();

    const std::filesystem::path& file() const { return file_; }

private:
    // The file lies in the workspace folder itself, the root it is kept in.
    std::filesystem::path folder() const { return file_.parent_path(); }
    using Values = std::map<std::string, std::string, std::less<>>;
    void read_file();

    std::filesystem::path file_;
    Values values_;
    Values foreign_;  // values that are not texts, as JSON, kept as they were
    base::Sender<std::string> to_writer_;
    base::NamedThread writer_;
};

}  // namespace orv::app
