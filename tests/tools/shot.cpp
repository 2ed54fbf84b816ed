// The one file of the window checks that compiles the PNG reader.
#include "shot.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace orv::tools {

std::optional<Shot> read_shot(const std::filesystem::path& png) {
    Shot shot;
    int n = 0;
    unsigned char* px = stbi_load(png.c_str(), &shot.w, &shot.h, &n, 4);
    if (!px) return std::nullopt;
    shot.px.assign(px, px + static_cast<std::size_t>(shot.w) * shot.h * 4);
    stbi_image_free(px);
    return shot;
}

}  // namespace orv::tools
