// A screenshot read back as 8-bit RGBA rows, the top row first.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace orv::tools {

struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const { return px.data() + (static_cast<std::size_t>(y) * w + x) * 4; }
};

// None when the file is missing or holds no picture it can read.
std::optional<Shot> read_shot(const std::filesystem::path& png);

}  // namespace orv::tools
