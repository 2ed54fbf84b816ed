// Headlines come from feeds anyone can write: only their web links may open.
#include "app/window/desktop.hpp"
#include "data/overview/feeds.hpp"

#include <gtest/gtest.h>

#include "tests/support/file_text.hpp"
#include "tests/support/test_server.hpp"

namespace orv::app {
namespace {

std::string feed_links_fixture(const char* name) { return test::read_all(test::fixtures_dir() / "overview" / name); }

TEST(FeedLinks, OnlyWebLinksOfFeedItemsOpen) {
    struct Case {
        const char* file;
        const char* title;
        bool opens;
    } cases[] = {
        {"google_news.http", "Apple beats estimates", true},
        {"google_news.http", "Apple & Google talk", false},  // javascript:
        {"atom_feed.xml", "Bitcoin <up> again", true},
        {"atom_feed.xml", "Ether news", false},  // data:
    };
    for (const Case& c : cases) {
        const auto items = data::parse_feed_items(feed_links_fixture(c.file), "Feed");
        // The lookup goes by the parsed title, so the two rows that must not open still need their
        // item in the list: the parser keeps the headline and its link, and is_openable_link alone
        // turns the link down.
        const auto it = std::ranges::find(items, std::string(c.title), &data::NewsItem::title);
        // Ends the test at a title that isn't found, as the next line reads through the iterator.
        ASSERT_NE(it, items.end()) << c.title;
        EXPECT_EQ(is_openable_link(it->link), c.opens) << it->link;
    }
}

}  // namespace
}  // namespace orv::app
