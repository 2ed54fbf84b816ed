#include "app/watchlists/watchlist_ops.hpp"

#include "app/watchlists/symbol_match.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "app/notes/notes.hpp"
#include "app/notes/save_notice.hpp"
#include "app/ui/icons.hpp"
#include "app/watchlists/watchlists_store.hpp"

#include "base/diag.hpp"
#include "base/text.hpp"
#include "core/row_ids.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

namespace orv::app {

namespace {

constexpr std::string_view kWatchlistUnreadable = "A stored watchlist couldn't be read";
constexpr std::string_view kWatchlistsUnreadable = "{} stored watchlists couldn't be read";
constexpr std::string_view kWatchlistsReadOnly = "Watchlist changes aren't saved in this window";
constexpr std::string_view kWatchlistsReadOnlyBody =
    "Another Orvantis window has this workspace open. Make the changes there, so that neither window undoes the "
    "other's.";
constexpr std::string_view kWatchlistKeptBody =
    "It is kept in the workspace as it was, and the other lists are saved beside it. The log says why.";

}  // namespace

std::size_t chart_symbol_insert_at(std::span<const WatchlistItem> items) {
    std::size_t i = !items.empty() && std::holds_alternative<WatchlistSection>(items.front()) ? 1 : 0;
    for (; i < items.size(); ++i)
        if (std::holds_alternative<WatchlistSection>(items[i])) return i;
    return items.size();
}

std::optional<std::uint64_t> list_name_number(std::string_view name) {
    constexpr std::string_view kPrefix = "List ";
    if (!name.starts_with(kPrefix)) return std::nullopt;
    const std::string_view digits = name.substr(kPrefix.size());
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Below the top, so that one more still fits.
    if (ec != std::errc{} || end != digits.data() + digits.size() || n == std::numeric_limits<std::uint64_t>::max())
        return std::nullopt;
    return n;
}

Watchlist next_watchlist(std::span<const Watchlist> lists, std::span<const WatchlistRow> kept) {
    std::vector<std::int64_t> taken;
    taken.reserve(lists.size() + kept.size());
    for (const Watchlist& l : lists) taken.push_back(l.id);
    // A kept row that did not read still holds its id in the table.
    for (const WatchlistRow& r : kept) taken.push_back(r.id);
    // Every id from 1 up taken cannot happen: no list of lists holds 2^63 of them.
    const std::int64_t id = core::next_free_id(taken).value_or(1);
    // "List n+1" for n lists, unless a list already has that number or a
    // higher one: then the number after the highest, so no two share a name.
    std::uint64_t number = lists.size() + 1;
    const auto after = [&](std::string_view name) {
        if (const auto n = list_name_number(name); n && *n >= number) number = *n + 1;
    };
    for (const Watchlist& l : lists) after(l.name);
    for (const WatchlistRow& r : kept) after(r.name);
    return Watchlist{id, "List " + std::to_string(number), {}};
}

void note_unreadable_watchlists(const WatchlistsState& watchlists, NotesState& notes) {
    const std::vector<WatchlistRow>& kept = watchlists.unreadable;
    if (kept.empty()) return;
    for (const WatchlistRow& r : kept) {
        const auto read = read_watchlist_json(r.json);
        base::write_log_line("watchlists",
                             fmt::format("watchlist {} (\"{}\") couldn't be read ({}); its row is kept as it was", r.id,
                                         r.name, read ? std::string() : read.error().message));
    }
    const std::string title =
        kept.size() == 1 ? std::string(kWatchlistUnreadable) : fmt::format(kWatchlistsUnreadable, kept.size());
    post_note(notes, icon::kWarningCircle, title, kWatchlistKeptBody, std::nullopt, true);
}

void store_watchlists(core::StoreWrite can_write, const WatchlistsContext& cx) {
    ++cx.watchlists.revision;
    // The table is written whole: a second window on the workspace would wipe
    // what the first one changed. It keeps its edits in memory only, and says so once.
    if (cx.other_window_open) {
        if (!cx.watchlists.read_only_told) {
            cx.watchlists.read_only_told = true;
            post_note(cx.notes, icon::kWarningCircle, kWatchlistsReadOnly, kWatchlistsReadOnlyBody, std::nullopt, true);
        }
    } else {
        // A failure is logged and told once; the lists in memory stay the truth.
        note_save(cx.notes, "watchlists", watchlists_store_write(can_write, cx.workspace, cx.watchlists));
    }
    if (cx.refresh_quotes) cx.refresh_quotes();
}

bool active_watchlist_has(const WatchlistsState& w, std::string_view symbol_id) {
    return w.active < w.lists.size() && watchlist_has_symbol(w.lists[w.active].items, symbol_id);
}

void watchlist_add_symbol(core::StoreWrite can_write, const WatchlistsContext& cx, const core::Symbol& symbol) {
    WatchlistsState& w = cx.watchlists;
    // Without an active watchlist there is nothing to add to.
    if (w.active >= w.lists.size() || active_watchlist_has(cx.watchlists, symbol.id)) return;
    w.lists[w.active].items.emplace_back(symbol);
    store_watchlists(can_write, cx);
}

void toggle_watchlist_symbol(core::StoreWrite can_write, const WatchlistsContext& cx, const core::Symbol& symbol) {
    if (!active_watchlist_has(cx.watchlists, symbol.id)) {
        watchlist_add_symbol(can_write, cx, symbol);
        return;
    }
    auto& items = cx.watchlists.lists[cx.watchlists.active].items;
    std::erase_if(items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == symbol.id;
    });
    store_watchlists(can_write, cx);
}

void new_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx) {
    create_watchlist(can_write, cx, next_watchlist(cx.watchlists.lists, cx.watchlists.unreadable).name);
}

void add_chart_symbol_to_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx, const core::Symbol& s) {
    WatchlistsState& w = cx.watchlists;
    if (w.active >= w.lists.size()) return;
    auto& items = w.lists[w.active].items;
    if (watchlist_has_symbol(items, s.id)) return;
    items.insert(items.begin() + std::ptrdiff_t(chart_symbol_insert_at(items)), WatchlistItem{s});
    store_watchlists(can_write, cx);
}

std::int64_t create_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx, std::string name) {
    WatchlistsState& w = cx.watchlists;
    Watchlist list = next_watchlist(w.lists, w.unreadable);
    list.name = std::move(name);
    const auto id = list.id;
    w.lists.push_back(std::move(list));
    w.active = w.lists.size() - 1;
    store_watchlists(can_write, cx);
    return id;
}

void show_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index) {
    if (index >= cx.watchlists.lists.size()) return;
    cx.watchlists.active = index;
    store_watchlists(can_write, cx);
}

void rename_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index, std::string name) {
    if (index >= cx.watchlists.lists.size()) return;
    cx.watchlists.lists[index].name = std::move(name);
    store_watchlists(can_write, cx);
}

bool delete_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index) {
    WatchlistsState& w = cx.watchlists;
    if (w.lists.size() < 2 || index >= w.lists.size()) return false;
    w.lists.erase(w.lists.begin() + std::ptrdiff_t(index));
    if (index < w.active) --w.active;
    w.active = std::min(w.active, w.lists.size() - 1);
    store_watchlists(can_write, cx);
    return true;
}

void add_watchlist_section(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index,
                           std::string title) {
    if (index >= cx.watchlists.lists.size()) return;
    cx.watchlists.lists[index].items.emplace_back(WatchlistSection{std::move(title), false});
    store_watchlists(can_write, cx);
}

std::size_t remove_watchlist_symbols(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index,
                                     std::span<const std::string> upper_keys) {
    if (index >= cx.watchlists.lists.size()) return 0;
    const auto removed = std::erase_if(cx.watchlists.lists[index].items, [&](const WatchlistItem& item) {
        return !keep_unlisted_item(upper_keys, item);
    });
    store_watchlists(can_write, cx);
    return removed;
}

void add_watchlist_symbols(core::StoreWrite can_write, const WatchlistsContext& cx, std::int64_t list_id,
                           std::span<const core::Symbol> symbols) {
    auto it = std::ranges::find_if(cx.watchlists.lists, [&](const Watchlist& l) { return l.id == list_id; });
    if (it != cx.watchlists.lists.end())
        for (const auto& s : symbols)
            if (!watchlist_has_symbol(it->items, s.id)) it->items.emplace_back(s);
    store_watchlists(can_write, cx);
}

void insert_watchlist_section_before(WatchlistsState& w, std::string_view id_ending, std::string_view title) {
    if (w.active >= w.lists.size()) return;
    std::vector<WatchlistItem>& items = w.lists[w.active].items;
    const auto at = std::ranges::find_if(items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id.ends_with(id_ending);
    });
    if (at != items.end()) {
        items.insert(at, WatchlistSection{std::string(title), false});
        ++w.revision;
    }
}

}  // namespace orv::app
