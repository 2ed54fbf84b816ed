#include "app/window/program_cache.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace orv::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKey = "Mesa\nllvmpipe\n3.3 (Core Profile) Mesa 22.3.6\n19010\n#version 330 core";

KeptProgram sample_program() {
    KeptProgram program;
    program.format = 0x875F;
    for (int i = 0; i < 5000; ++i) program.binary.push_back(char(i * 7 + 3));
    return program;
}

TEST(ProgramCache, AProgramKeptIsReadBackForItsKeyAlone) {
    const fs::path dir = fs::temp_directory_path() / ("orv-program-cache-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / kRendererCacheName;
    write_program_cache(file, kKey, sample_program());
    const auto back = read_program_cache(file, kKey);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->format, sample_program().format);
    EXPECT_EQ(back->binary, sample_program().binary);
    // Another driver, version or shader set links its own program.
    EXPECT_FALSE(read_program_cache(file, "Mesa\nllvmpipe\n4.5 (Core Profile) Mesa 23.0\n19010\n#version 330 core"));
    EXPECT_FALSE(read_program_cache(file, ""));
    // Nothing is left aside, and a missing file or a folder is no program.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_FALSE(read_program_cache(dir / "missing", kKey));
    EXPECT_FALSE(read_program_cache(dir, kKey));
    EXPECT_FALSE(read_program_cache(fs::path(), kKey));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(ProgramCache, FilesNotWholeOrNotOursAreNoProgram) {
    const std::string good = program_cache_bytes(kKey, sample_program());
    ASSERT_TRUE(parse_program_cache(good, kKey).has_value());
    // The checksum is recomputed after a change, so each field's own check is reached.
    const auto resealed = [](std::string body) {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (unsigned char c : body) {
            h ^= c;
            h *= 0x100000001B3ull;
        }
        body.append(reinterpret_cast<const char*>(&h), sizeof h);
        return body;
    };
    const std::string body = good.substr(0, good.size() - 8);
    const std::size_t key_at = 8 + 4, format_at = key_at + kKey.size(), size_at = format_at + 4;
    const auto with_u32 = [&](std::size_t at, std::uint32_t value) {
        std::string b = body;
        std::memcpy(b.data() + at, &value, sizeof value);
        return resealed(b);
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than its checksum", good.substr(0, 7)},
        {"cut before the end", good.substr(0, good.size() - 1)},
        {"cut in the binary, resealed", resealed(body.substr(0, body.size() - 10))},
        {"cut in the key, resealed", resealed(body.substr(0, key_at + 3))},
        {"one byte changed",
         [&] {
             std::string b = good;
             b[good.size() / 2] ^= 0x40;
             return b;
         }()},
        {"another file's first bytes", resealed("ORVATLS1" + body.substr(8))},
        {"a key longer than the file", with_u32(8, 0xFFFFFFF0u)},
        {"a key past any driver's", with_u32(8, 5000)},
        {"a binary longer than the file", with_u32(size_at, std::uint32_t(sample_program().binary.size() + 1))},
        {"a binary shorter than the file", with_u32(size_at, std::uint32_t(sample_program().binary.size() - 1))},
        {"an empty binary", resealed(body.substr(0, size_at) + std::string(4, '\0'))},
        {"bytes after the binary", resealed(body + "x")},
        {"larger than any kept program", resealed(body + std::string(2u << 20, 'x'))},
    };
    for (const auto& c : cases) EXPECT_FALSE(parse_program_cache(c.bytes, kKey).has_value()) << c.what;
}

TEST(ProgramCache, AProgramTooLargeOrEmptyIsNotKept) {
    const fs::path dir = fs::temp_directory_path() / ("orv-program-cache-big-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / kRendererCacheName;
    KeptProgram empty;
    write_program_cache(file, kKey, empty);
    EXPECT_FALSE(fs::exists(file));
    KeptProgram big;
    big.binary.assign(2u << 20, 'x');
    write_program_cache(file, kKey, big);
    EXPECT_FALSE(fs::exists(file));
    // A folder that cannot take the file keeps nothing and leaves nothing aside.
    write_program_cache(dir / "no-such-folder" / kRendererCacheName, kKey, sample_program());
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace orv::app
