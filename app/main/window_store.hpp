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

class WindowStore {
public:
    // Reads the file; a missing or unreadable file gives an empty store.
    explicit WindowStore(std::filesystem::path file);
    ~WindowStore();  // waits for the last write
    WindowStore(const WindowStore&) = delete;
    WindowStore& operator=(const WindowStore&) = delete;

    std::optional<std::string> get(std::string_view key) const;
    void set(std::string_view key, std::string value);
    // Hands the current contents to the writer thread.
    void flush();

    const std::filesystem::path& file() const { return file_; }

    static std::map<std::string, std::string, std::less<>> read_file(const std::filesystem::path& file);

private:
    std::filesystem::path file_;
    std::map<std::string, std::string, std::less<>> values_;
    base::Sender<std::string> to_writer_;
    base::NamedThread writer_;
};

}  // namespace orv::app
