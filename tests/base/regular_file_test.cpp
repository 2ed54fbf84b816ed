// Reading a file the user can touch: what is refused, and that nothing waits;
// a file replaced whole.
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

// The new bytes replace the old whole, binary bytes included; where the file
// cannot be made, the old one stays and nothing is left beside it.
TEST(RegularFile, AReplacedFileIsTheOldOrTheNewWholeAndLeavesNothingBeside) {
    test::TempDir dir;
    const fs::path file = dir / "kept.bin";
    const std::string binary("a\0b\xff\n", 5);
    ASSERT_TRUE(replace_file(file, "first"));
    ASSERT_TRUE(replace_file(file, binary));
    EXPECT_EQ(read_regular_file(file, 100).value_or("?"), binary);
    ASSERT_TRUE(replace_file(file, ""));
    EXPECT_EQ(read_regular_file(file, 100).value_or("?"), "");

    EXPECT_FALSE(replace_file(dir / "no-folder" / "kept.bin", "x"));
    // A folder in the file's place is not replaced by a file.
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(replace_file(dir / "folder", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);  // kept.bin and the folder
}

}  // namespace
}  // namespace orv::base
