/*
 * Encodes an image into memory first and hands the finished bytes on to be written, so a picture
 * that can't be encoded never reaches the file system.
 */
#include "app/window/png.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "base/regular_file.hpp"

#include <mutex>
#include <string_view>

namespace orv::app {

std::vector<std::uint8_t> encode_png(const RgbaImage& image, PngEffort effort) {
    std::vector<std::uint8_t> out;
    // The encoder reads height rows of width * 4 bytes without knowing the buffer's size, so the
    // pixels must match exactly: 2 x 3 needs 24 bytes. The product is taken in size_t, as int
    // could overflow.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return out;
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    // The encoder takes its row filter from a setting of its own, shared by every call.
    static std::mutex filter_mutex;
    std::lock_guard lock(filter_mutex);
    // Set on every call, since the value stays from the call before. 0 forces the plain filter; -1
    // lets the encoder choose one for each row. The lock lasts until the encoding is done.
    stbi_write_force_png_filter = effort == PngEffort::Quick ? 0 : -1;
    if (!stbi_write_png_to_func(sink, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4))
        out.clear();
    return out;
}

std::expected<void, std::string> write_png_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                                const RgbaImage& image, PngEffort effort) {
    const std::vector<std::uint8_t> bytes = encode_png(image, effort);
    // Also reached when the sizes don't match or the encoder fails, as encode_png reports each of
    // these by an empty result.
    if (bytes.empty()) return std::unexpected(std::string("the picture is empty"));
    return base::write_own_file(root, path,
                                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace orv::app
