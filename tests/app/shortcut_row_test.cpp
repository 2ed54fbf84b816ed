/*
 * The first test runs key texts through shortcut_keys and shortcut_row and compares the number of
 * caps with the filled rectangles recorded; the second sets HOME and checks how paths under it are
 * shortened.
 */
#include "app/home_path.hpp"
#include "app/widgets/shortcut_row.hpp"
#include "tests/support/process_state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace orv::app {
namespace {

TEST(ShortcutRow, KeysBecomeCapsAndHintsStayText) {
    const struct Case {
        std::string keys;
        std::size_t caps;
    } cases[] = {{"← →", 2}, {"Alt Click", 2}, {"Type a number", 0}, {"Double-click chart or axis", 0},
                 {"H", 1},   {"Ctrl Alt H", 3}};
    const ThemePalette p = theme_palettes()[0];
    for (const Case& c : cases) {
        // Zero caps means the text is a hint such as "Type a number". "Ctrl Alt H" splits into
        // three.
        EXPECT_EQ(shortcut_keys(c.keys).size(), c.caps) << c.keys;
        RecordingPainter painter;
        shortcut_row(painter, p, {{0, 0}, {600, 34}}, {}, "Action", c.keys);
        std::size_t caps = 0;
        for (const auto* s : painter.of_kind(RecordingPainter::Kind::RectFilled)) {
            ++caps;
            EXPECT_GE(s->rect.width(), 24.0f) << c.keys;  // a one-letter key still gets a 24-point cap
        }
        // Every filled rectangle counts as a cap, so the row itself may fill nothing else.
        EXPECT_EQ(caps, c.caps) << c.keys;
    }
}

// HOME for the length of one test.
struct HomeIs {
    ::orv::test::EnvScope home;
    explicit HomeIs(const char* value) : home("HOME", value) {}
};

TEST(HomePath, UnderHomeReadsFromTilde) {
    HomeIs home("/home/ana");
    const struct Case {
        std::string path, want;
    } cases[] = {
        {"/home/ana/Documents/scripts", "~/Documents/scripts"},
        {"/home/ana", "~/"},
        {"/home/anabel/x", "/home/anabel/x"},
        {"/srv/data", "/srv/data"},
    };
    // The match ends at a whole folder name: "/home/anabel/x" starts with "/home/ana" yet stays as
    // it is.
    for (const Case& c : cases) EXPECT_EQ(home_relative_path(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace orv::app
