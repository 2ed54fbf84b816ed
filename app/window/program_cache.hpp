// The renderer's linked shader program kept in a file between starts, in
// the form the graphics driver handed it out: compiling and linking the
// toolkit's two small shaders is some ten milliseconds of a software
// driver's first frame, and a driver takes its own binary back in well under
// one. The file is only ever a copy: one that is missing, stale, cut short
// or not ours, or a binary the driver refuses, costs one compile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// The file in the workspace folder the window keeps its program in.
inline constexpr const char* kRendererCacheName = "orvantis-renderer.cache";

// A linked program as the driver gave it: the driver's name for its format and its bytes.
struct KeptProgram {
    std::uint32_t format = 0;
    std::string binary;
};

// The file's bytes for a program linked by the driver and shaders `key` names.
std::string program_cache_bytes(std::string_view key, const KeptProgram& program);
// The program in `bytes` when they were written for `key` and read whole.
std::optional<KeptProgram> parse_program_cache(std::string_view bytes, std::string_view key);

std::optional<KeptProgram> read_program_cache(const std::filesystem::path& file, std::string_view key);
// Written aside and renamed over the file, so a reader never sees half of
// one; a file that cannot be written is not kept.
void write_program_cache(const std::filesystem::path& file, std::string_view key, const KeptProgram& program);

}  // namespace orv::app
