// Keys and sealing of transfer frames, and the small helpers both sides of a
// transfer share: the fixed pairing identities, the peer-name cleaner, the
// file digest and lower-case hex.
#pragma once

#include "core/export/digest.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::data::transfer {

using Key32 = std::array<std::uint8_t, 32>;

// One direction's key and frame counter; the key is wiped when dropped.
struct FrameCipher {
    Key32 key{};
    std::uint64_t counter = 0;

    FrameCipher() = default;
    FrameCipher(const FrameCipher&) = delete;
    FrameCipher& operator=(const FrameCipher&) = delete;
    FrameCipher(FrameCipher&& o) noexcept;
    FrameCipher& operator=(FrameCipher&& o) noexcept;
    ~FrameCipher();
};

// Which side of a transfer writes with a key: the sending device seals with
// the Sending key, the receiving device with the Receiving key.
enum class Role { Sending, Receiving };

FrameCipher transfer_key(const Key32& shared, Role role);
std::vector<std::uint8_t> seal_frame(FrameCipher& c, std::span<const std::uint8_t> plain);
// Seals `plain` as frame number `n` into `out`, which has room for
// plain.size() + 16 bytes and may be where `plain` lies: workers seal frames
// ahead of the thread that sends them, the numbers handed out in the order
// they go.
void seal_frame_at(const Key32& key, std::uint64_t n, std::span<const std::uint8_t> plain, std::uint8_t* out);
// Opens the `sealed` bytes at `frame` as frame number `n`, turning them into
// their plain bytes where they lie (the first sealed - 16 of them): workers
// open frames in parallel, the numbers handed out in the order they came.
// False, and every byte zeroed, when the frame does not open.
bool open_frame_at(const Key32& key, std::uint64_t n, std::uint8_t* frame, std::size_t sealed);
// Gives no reason on failure; the counter advances either way.
std::optional<std::vector<std::uint8_t>> open_frame(FrameCipher& c, std::span<const std::uint8_t> sealed);
// The same, turning the sealed frame into its plain bytes where it lies;
// false (and the frame emptied) when it does not open.
bool open_frame_in_place(FrameCipher& c, std::vector<std::uint8_t>& frame);

struct Identities {
    std::string_view receiving;  // SPAKE2 identity A
    std::string_view sending;    // SPAKE2 identity B
};
Identities transfer_identities();

// A peer's name as shown: control and direction-formatting characters
// dropped, at most 48 characters, trimmed; "Other device" when nothing is left.
std::string clean_device_name(std::string_view raw);

using core::hex_lower;

// Streaming SHA-256 through OpenSSL, whose hardware-assisted digest keeps a
// transfer's two passes over the file from bounding its speed.
using core::Sha256;
// Size and SHA-256 of a file, streamed through a 256 KiB buffer.
std::expected<std::pair<std::uint64_t, std::string>, std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace orv::data::transfer
