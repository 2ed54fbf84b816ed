// Watchlists, generated and damaged: a list's entries read back as written,
// and of stored rows damaged at any byte (a bit flipped, or cut there) each
// either reads or is kept, byte for byte, to be written back: no row is lost;
// and a stored list damaged in its bytes and its members is refused in words
// or read as the format reads it.
#include "app/watchlists/watchlists_doc.hpp"
#include "tests/support/doc_tables.hpp"
#include "tests/support/generated_docs.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

namespace orv::app {
namespace {

rc::Gen<WatchlistItem> gen_watchlist_item() {
    return rc::gen::oneOf(
        rc::gen::map(rc::gen::pair(::orv::test::gen_user_text(), rc::gen::arbitrary<bool>()),
                     [](const std::pair<std::string, bool>& p) {
                         return WatchlistItem{WatchlistSection{p.first, p.second}};
                     }),
        rc::gen::map(::orv::test::gen_symbol_record(), [](core::Symbol s) { return WatchlistItem{s}; }));
}

RC_GTEST_PROP(WatchlistProperties, AListReadsBackAsWritten, ()) {
    const std::vector<WatchlistItem> items = *::orv::test::gen_list(12, gen_watchlist_item());
    const auto back = read_watchlist_json(watchlist_items_to_json(items));
    RC_ASSERT(back.has_value());
    RC_ASSERT(*back == items);
}

RC_GTEST_PROP(WatchlistProperties, NoDamagedRowIsLost, ()) {
    const std::vector<WatchlistItem> items = *::orv::test::gen_list(4, gen_watchlist_item());
    const std::string text = watchlist_items_to_json(items);
    const int bit = *rc::gen::inRange(0, 8);
    std::vector<WatchlistRow> rows;
    for (std::size_t at = 0; at < text.size(); ++at)
        for (std::string& damaged : ::orv::test::damaged_at(text, at, bit))
            rows.push_back({std::int64_t(rows.size() + 1), "List", std::move(damaged)});
    const LoadedWatchlists loaded = read_watchlist_items(rows);
    RC_ASSERT(loaded.lists.size() + loaded.unreadable.size() == rows.size());
    std::size_t read = 0;
    std::size_t kept = 0;
    for (const WatchlistRow& row : rows) {
        if (read < loaded.lists.size() && loaded.lists[read].id == row.id) {
            RC_ASSERT(loaded.lists[read].name == row.name);
            ++read;
        } else {
            RC_ASSERT(kept < loaded.unreadable.size());
            RC_ASSERT(loaded.unreadable[kept].id == row.id);
            RC_ASSERT(loaded.unreadable[kept].json == row.json);
            ++kept;
        }
    }
}

RC_GTEST_PROP(WatchlistProperties, AStoredListReadsAsTheFormatReadsIt, ()) {
    ::orv::test::doc::check_stored_document(::orv::test::doc::watchlist_model(),
                                            [](std::string_view text) -> std::expected<std::string, std::string> {
                                                auto read = read_watchlist_json(text);
                                                if (!read) return std::unexpected(read.error().message);
                                                return watchlist_items_to_json(*read);
                                            });
}

}  // namespace
}  // namespace orv::app
