/*
 * Checks the table of release notes for its first and last version, its fixed counts, its glyphs
 * and the length of its texts, and then for words that belong to other systems. One walk over the
 * releases gathers the versions in a set and counts the items, and the total is compared after it.
 * A new release or item therefore needs the counts here changed too.
 */
#include "app/dialogs/release_notes.hpp"
#include "app/startup.hpp"
#include "app/ui/icons.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orv::app {
namespace {

TEST(ReleaseNotes, TableIsNewestFirstWithTheRunningVersionOnTop) {
    const auto notes = release_notes();
    ASSERT_EQ(notes.size(), 21u);
    EXPECT_EQ(notes.front().version, kRunningVersion);
    EXPECT_EQ(notes.front().items.size(), 5u);
    EXPECT_EQ(notes.back().version, "0.2.0");
    std::set<std::string_view> versions;
    std::size_t items = 0;
    for (const Release& r : notes) {
        // insert reports false in second for a version already in the set, so a duplicate fails
        // here.
        EXPECT_TRUE(versions.insert(r.version).second) << r.version;
        EXPECT_FALSE(r.items.empty()) << r.version;
        for (const ReleaseItem& item : r.items) {
            ++items;
            // U+E000 to U+F8FF is Unicode's private use area, where icon fonts keep their glyphs.
            EXPECT_GE(item.icon, 0xE000u);
            EXPECT_LE(item.icon, 0xF8FFu);
            // Every glyph is baked into the font atlas, or it would draw as a box.
            EXPECT_NE(std::find(icon::kInterfaceIcons.begin(), icon::kInterfaceIcons.end(), item.icon),
                      icon::kInterfaceIcons.end())
                << item.title;
            EXPECT_FALSE(item.title.empty());
            // Both bounds are inclusive and count bytes, so a curly quote in UTF-8 takes three of
            // the 200.
            EXPECT_GE(item.body.size(), 50u) << item.title;
            EXPECT_LE(item.body.size(), 200u) << item.title;
        }
    }
    EXPECT_EQ(items, 57u);
    EXPECT_EQ(find_release("0.3.2")->items.size(), 2u);
    EXPECT_EQ(find_release("0.3.5"), nullptr);
    EXPECT_EQ(find_release(""), nullptr);
}

// The notes describe this build: nothing speaks of another system's features.
TEST(ReleaseNotes, NoItemSpeaksOfAnotherSystem) {
    for (const Release& r : release_notes())
        for (const ReleaseItem& item : r.items)
            for (std::string_view word : {"Windows", "macOS", "Start menu"}) {
                // The search minds case: "Windows" is caught, while "windows" for the app's own
                // panes passes.
                EXPECT_EQ(item.title.find(word), std::string_view::npos) << r.version << ": " << item.title;
                EXPECT_EQ(item.body.find(word), std::string_view::npos) << r.version << ": " << item.title;
            }
}

}  // namespace
}  // namespace orv::app
