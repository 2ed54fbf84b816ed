// Opening a web link in the browser or a folder in the file manager.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orv::platform {

// Only http:// and https:// links are opened; anything else is refused, so a
// stored or received text can never start a local program through the opener.
std::expected<void, std::string> open_link(std::string_view url);
std::expected<void, std::string> open_folder(const std::filesystem::path& folder);

bool is_web_link(std::string_view url);

}  // namespace orv::platform
