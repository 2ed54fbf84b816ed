// The one EXIF field a chart picture needs: its orientation. Every offset in
// the block comes from the file, so each read is checked against its end.
#include "app/pictures/picture_codecs.hpp"

#include <optional>

namespace orv::app::media_detail {

namespace {

struct TiffReader {
    std::span<const std::uint8_t> data;
    bool little = true;

    std::optional<std::uint16_t> u16(std::size_t at) const {
        if (at > data.size() || data.size() - at < 2) return std::nullopt;
        const std::uint16_t a = data[at], b = data[at + 1];
        return little ? std::uint16_t(a | (b << 8)) : std::uint16_t((a << 8) | b);
    }
    std::optional<std::uint32_t> u32(std::size_t at) const {
        if (at > data.size() || data.size() - at < 4) return std::nullopt;
        const std::uint32_t a = data[at], b = data[at + 1], c = data[at + 2], d = data[at + 3];
        return little ? (a | (b << 8) | (c << 16) | (d << 24)) : ((a << 24) | (b << 16) | (c << 8) | d);
    }
};

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

}  // namespace

int exif_orientation(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) return 1;
    TiffReader r{tiff};
    if (tiff[0] == 'I' && tiff[1] == 'I') r.little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M') r.little = false;
    else return 1;
    if (r.u16(2) != 42) return 1;
    const std::optional<std::uint32_t> ifd = r.u32(4);
    if (!ifd) return 1;
    const std::optional<std::uint16_t> count = r.u16(*ifd);
    if (!count) return 1;
    // Twelve bytes per entry; the count cannot send the loop past the block.
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t entry = std::size_t(*ifd) + 2 + i * 12;
        const std::optional<std::uint16_t> tag = r.u16(entry);
        if (!tag) return 1;
        if (*tag != kOrientationTag) continue;
        if (r.u16(entry + 2) != kTypeShort || r.u32(entry + 4) != 1u) return 1;
        const std::optional<std::uint16_t> value = r.u16(entry + 8);
        return value && *value >= 1 && *value <= 8 ? int(*value) : 1;
    }
    return 1;
}

}  // namespace orv::app::media_detail
