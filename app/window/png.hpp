// PNG pictures of the window: encoding an RGBA image in memory and writing
// it to a file without leaving a half-written file behind.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::app {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // 8-bit RGBA rows, top row first
};

// How hard the encoder works for a small file: Quick leaves each row as it is
// instead of trying every filter on it, in about a third of the time (the test
// controls' screenshots, read once and removed; for pictures of the window the
// file comes out about as small).
enum class PngEffort { Smallest, Quick };

// The image as PNG bytes; empty for an empty or inconsistent image.
std::vector<std::uint8_t> encode_png(const RgbaImage& image, PngEffort effort = PngEffort::Smallest);

// Writes the picture as the kept file `path` inside `root`
// (base::write_own_file): beside the target and renamed, so a failure leaves
// no partial file and nothing planted there is written through.
std::expected<void, std::string> write_png_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                                const RgbaImage& image, PngEffort effort = PngEffort::Smallest);

}  // namespace orv::app
