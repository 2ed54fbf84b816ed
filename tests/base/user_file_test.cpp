#include "base/user_file.hpp"

#include <fstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/pipe_deadline.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::base {
namespace {

constexpr std::size_t kBound = 64;

struct FileCase {
    const char* name;
    std::string content;  // a regular file with this text, unless `kind` says otherwise
    char kind;            // 'f' file, 'd' folder, 'p' named pipe, '-' nothing
    bool read;
    UserFileFault fault;
    const char* message;  // when refused
};

TEST(UserFile, OnlyRegularFilesWithinTheBoundAreRead) {
    const FileCase cases[] = {
        {"empty.pine", "", 'f', true, {}, ""},
        {"small.pine", "plot(close)", 'f', true, {}, ""},
        {"exact.pine", std::string(kBound, 'x'), 'f', true, {}, ""},
        {"over.pine", std::string(kBound + 1, 'x'), 'f', false, UserFileFault::TooLarge, "it is larger than 64 bytes"},
        {"folder.pine", "", 'd', false, UserFileFault::NotAFile, "it is a folder"},
        // With no writer, a blocking open would wait for good.
        {"pipe.pine", "", 'p', false, UserFileFault::NotAFile, "it is not a regular file"},
        {"gone.pine", "", '-', false, UserFileFault::Missing, "No such file or directory"},
    };
    test::TempDir dir;
    for (const FileCase& c : cases) {
        const auto path = dir / c.name;
        if (c.kind == 'f') std::ofstream(path, std::ios::binary) << c.content;
        if (c.kind == 'd') std::filesystem::create_directory(path);
        if (c.kind == 'p') {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        std::expected<std::string, UserFileError> got = std::unexpected(UserFileError{});
        ASSERT_TRUE(test::returns_without_writer(path, [&] { got = read_user_file(path, kBound); })) << c.name;
        ASSERT_EQ(got.has_value(), c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(*got, c.content) << c.name;
        } else {
            EXPECT_EQ(got.error().fault, c.fault) << c.name;
            EXPECT_EQ(got.error().message, c.message) << c.name;
        }
    }
}

TEST(UserFile, ADeviceIsNoFileAndABoundInMiBIsNamedSo) {
    const auto dev = read_user_file("/dev/zero", 1 << 20);
    ASSERT_FALSE(dev);
    EXPECT_EQ(dev.error().fault, UserFileFault::NotAFile);

    test::TempDir dir;
    std::ofstream(dir / "big.txt", std::ios::binary) << std::string((1 << 20) + 1, 'x');
    const auto big = read_user_file(dir / "big.txt", 1 << 20);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().message, "it is larger than 1 MiB");
}

}  // namespace
}  // namespace orv::base
