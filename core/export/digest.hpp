// Content digests: how imported Python scripts and script contents are known.
#pragma once

#include <string>
#include <string_view>

namespace orv::core {

// SHA-256 as 64 lower-case hexadecimal characters, first byte first.
std::string sha256_hex(std::string_view bytes);

}  // namespace orv::core
