// The clipboard's picture through the desktop's helper program: the first
// helper that is installed answers; what it prints must be a PNG within the bound.
#include "platform/clipboard_image.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orv::platform {
namespace {

const std::string kPngStart("\x89PNG\r\n\x1a\n", 8);

// The temporary stream closes at the end of its statement, before the script can be run; Linux
// refuses to execute a file still open for writing. The owner's execute permission is needed as
// the helper is started by its path.
std::string helper_script(const test::TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

// The order matters, because reading tries the helpers from the front.
TEST(ClipboardImage, WaylandAsksWlPasteFirstThenXclip) {
    const auto wayland = clipboard_image_helpers(true);
    ASSERT_EQ(wayland.size(), 2u);
    EXPECT_EQ(wayland[0].program, "wl-paste");
    EXPECT_EQ(wayland[0].args, (std::vector<std::string>{"--no-newline", "--type", "image/png"}));
    EXPECT_EQ(wayland[1].program, "xclip");
    const auto x11 = clipboard_image_helpers(false);
    ASSERT_EQ(x11.size(), 1u);
    EXPECT_EQ(x11[0].args, (std::vector<std::string>{"-selection", "clipboard", "-t", "image/png", "-o"}));
}

TEST(ClipboardImage, TheFirstInstalledHelperAnswers) {
    test::TempDir dir;
    // The PNG signature, then some bytes; printf keeps them as they are.
    const auto png = helper_script(dir, "png", R"(printf '\211PNG\r\n\032\nDATA')");
    const auto none = helper_script(dir, "none", "echo 'Error: target image/png not available' >&2; exit 1");
    const auto text = helper_script(dir, "text", "printf 'hello'");
    const auto big = helper_script(dir, "big", R"(printf '\211PNG\r\n\032\n'; head -c 5000 /dev/zero)");
    const std::string missing = (dir / "not-installed").string();
    struct Case {
        std::vector<ClipboardHelper> helpers;
        std::size_t bound;
        std::expected<std::string, ClipboardImageError> want;
    };
    // Only a helper that isn't installed passes the turn on. One that runs and fails settles the
    // answer, so "none" before "png" gives NoImage although the second would have delivered a
    // picture. The bound is inclusive: the 8 signature bytes and "DATA" make 12, which passes at
    // 12 and is TooLarge at 11. An empty list counts as NoHelper.
    const Case cases[] = {
        {{{png, {}}}, 1000, kPngStart + "DATA"},
        {{{missing, {}}, {png, {}}}, 1000, kPngStart + "DATA"},
        {{{missing, {}}}, 1000, std::unexpected(ClipboardImageError::NoHelper)},
        {{}, 1000, std::unexpected(ClipboardImageError::NoHelper)},
        {{{none, {}}, {png, {}}}, 1000, std::unexpected(ClipboardImageError::NoImage)},
        {{{text, {}}}, 1000, std::unexpected(ClipboardImageError::NoImage)},
        {{{big, {}}}, 1000, std::unexpected(ClipboardImageError::TooLarge)},
        {{{png, {}}}, 12, kPngStart + "DATA"},
        {{{png, {}}}, 11, std::unexpected(ClipboardImageError::TooLarge)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read_clipboard_png(cases[i].helpers, cases[i].bound), cases[i].want) << i;
}

}  // namespace
}  // namespace orv::platform
