// Content digests: how imported Python scripts, script contents and
// transferred files are known.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::core {

// Bytes as lower-case hexadecimal, first byte first.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// SHA-256 of bytes streamed in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::span<const std::uint8_t> bytes);
    // The digest as 64 lower-case hexadecimal characters; empty when the library failed.
    std::string final_hex();

private:
    void* ctx_;
};

// SHA-256 as 64 lower-case hexadecimal characters, first byte first.
std::string sha256_hex(std::string_view bytes);

}  // namespace orv::core
