#include "platform/open.hpp"

#include "platform/process.hpp"

#include <algorithm>
#include <cctype>

namespace orv::platform {

bool is_web_link(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() <= p.size()) return false;
        return std::equal(p.begin(), p.end(), url.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
    };
    if (!starts("http://") && !starts("https://")) return false;
    // Control characters have no place in a link and could confuse the opener.
    return std::none_of(url.begin(), url.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::expected<void, std::string> open_link(std::string_view url) {
    if (!is_web_link(url)) return std::unexpected(std::string("only web links can be opened"));
    auto r = spawn_detached("xdg-open", {std::string(url)});
    if (!r) return std::unexpected(r.error().message());
    return {};
}

std::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return std::unexpected(std::string("the folder does not exist"));
    auto r = spawn_detached("xdg-open", {std::filesystem::absolute(folder).string()});
    if (!r) return std::unexpected(r.error().message());
    return {};
}

}  // namespace orv::platform
