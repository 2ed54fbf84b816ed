// The stored entries of a watchlist.
#include "app/watchlists/watchlists_doc.hpp"

#include "base/json_read.hpp"
#include "core/symbol_doc.hpp"

namespace orv::app {
namespace {

using namespace base::json;

// `title` has no default, so an object without a `section` key fails as a header and goes on to be
// tried as a symbol.
constexpr Field<WatchlistSection> section_fields[] = {
    field<&WatchlistSection::title>("section"),
    field<&WatchlistSection::collapsed>("collapsed", Need::Default),
};
constexpr Record<WatchlistSection> section_record{"struct Section", section_fields};

void write_item(Writer& w, const WatchlistItem& item) {
    if (const auto* s = std::get_if<WatchlistSection>(&item)) write_record(w, *s, section_record);
    else write_json(w, std::get<core::Symbol>(item));
}

// Tries the element's text as a section header, then as a symbol.
bool read_item(std::string_view text, WatchlistItem& item) {
    // A header is written as an object, so text that opens otherwise goes straight to the symbol
    // reader.
    if (!text.empty() && text.front() == '{') {
        Reader r(text);
        WatchlistSection s;
        if (read_record(r, s, section_record) && r.finish()) {
            item = std::move(s);
            return true;
        }
    }
    // A fresh reader starts again at the first character, because the failed header attempt may
    // already have moved through the text.
    Reader r(text);
    core::Symbol sym;
    if (read_json(r, sym) && r.finish()) {
        item = std::move(sym);
        return true;
    }
    return false;
}

}  // namespace

std::string watchlist_items_to_json(const std::vector<WatchlistItem>& items) {
    std::string out;
    Writer w(out);
    w.begin_array();
    for (const auto& item : items) write_item(w, item);
    w.end_array();
    return out;
}

base::Result<std::vector<WatchlistItem>> read_watchlist_json(std::string_view text) {
    Reader r(text);
    std::vector<WatchlistItem> items;
    // Each element is captured as raw text first, which is what lets `read_item` go over it twice.
    bool ok = read_array(r, [&](Reader& rr) {
        std::string_view element;
        if (!capture_value(rr, element)) return false;
        WatchlistItem item;
        if (!read_item(element, item)) return rr.fail("data did not match any variant of untagged enum Item");
        items.push_back(std::move(item));
        return true;
    });
    if (ok && r.finish()) return items;
    return base::fail(r.error().text());
}

LoadedWatchlists read_watchlist_items(std::span<const WatchlistRow> rows) {
    LoadedWatchlists out;
    for (const auto& row : rows) {
        // One bad element sends the whole row to `unreadable`: with nine good entries and one bad,
        // `lists` gets nothing from that row.
        auto items = read_watchlist_json(row.json);
        if (items) out.lists.push_back({row.id, row.name, std::move(*items)});
        else out.unreadable.push_back(row);
    }
    return out;
}

}  // namespace orv::app
