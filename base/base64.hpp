// Standard base64 (RFC 4648 alphabet, "=" padding), for binary data kept
// inside JSON documents such as the pictures of image drawings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::base {

std::string encode_base64(std::string_view bytes);
// None when `text` is not padded standard base64.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace orv::base
