// Every logo the program carries, looked up in one order: company and coin
// marks, company pictures (PNG), flags, commodity pictograms.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// "image\nmark\n<base64 PNG>" for a built-in company picture key; none otherwise.
std::optional<std::string> builtin_picture_document(std::string_view key);
std::vector<std::string> builtin_picture_keys();

// The document of any built-in logo key; none when the key is not built in.
std::optional<std::string> builtin_logo(std::string_view key);

}  // namespace orv::app
