// Reading a file the user can touch: what is refused, and that nothing waits.
#include "base/regular_file.hpp"
#include "tests/support/pipe_deadline.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace orv::base {
namespace {

namespace fs = std::filesystem;
using Kind = FileReadError::Kind;

TEST(RegularFile, OnlyARegularFileWithinTheBoundIsRead) {
    test::TempDir dir;
    std::ofstream(dir / "text") << "hello";
    std::ofstream(dir / "big") << std::string(101, 'x');
    std::ofstream(dir / "exact") << std::string(100, 'x');
    std::ofstream(dir / "empty") << "";
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // nobody writes: a blocking read would never end
    fs::create_symlink(dir / "text", dir / "link");
    struct Case {
        const char* name;
        std::optional<std::string> text;
        Kind kind;
        const char* why;
    };
    const Case cases[] = {
        {"text", "hello", {}, ""},
        {"link", "hello", {}, ""},
        {"exact", std::string(100, 'x'), {}, ""},
        {"empty", "", {}, ""},
        {"missing", std::nullopt, Kind::Missing, "No such file or directory"},
        {"folder", std::nullopt, Kind::NotRegular, "it is a folder"},
        {"pipe", std::nullopt, Kind::NotRegular, "it is not a regular file"},
        {"big", std::nullopt, Kind::TooLarge, "it is larger than 100 bytes"},
    };
    for (const Case& c : cases) {
        std::expected<std::string, FileReadError> read = std::unexpected(FileReadError{});
        ASSERT_TRUE(test::returns_without_writer(dir / c.name, [&] { read = read_regular_file(dir / c.name, 100); }))
            << c.name;
        if (c.text) {
            ASSERT_TRUE(read) << c.name << ": " << read.error().text;
            EXPECT_EQ(*read, *c.text);
            continue;
        }
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().kind, c.kind) << c.name;
        EXPECT_EQ(read.error().text, c.why) << c.name;
    }
}

TEST(RegularFile, ADeviceIsNoRegularFile) {
    const auto read = read_regular_file("/dev/zero", 100);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, Kind::NotRegular);
}

}  // namespace
}  // namespace orv::base
