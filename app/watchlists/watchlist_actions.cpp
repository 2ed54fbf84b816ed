#include "app/watchlists/watchlist_actions.hpp"

#include "base/text.hpp"

#include <algorithm>

namespace orv::app {

namespace {

using namespace watch_action;

bool is_section(const std::vector<WatchlistItem>& items, std::size_t i) {
    return i < items.size() && std::holds_alternative<WatchlistSection>(items[i]);
}

void move_item(std::vector<WatchlistItem>& items, std::size_t from, std::size_t to) {
    WatchlistItem item = std::move(items[from]);
    items.erase(items.begin() + std::ptrdiff_t(from));
    to = std::min(to, items.size());
    items.insert(items.begin() + std::ptrdiff_t(to), std::move(item));
}

}  // namespace

bool same_order(const std::vector<WatchlistItem>& a, const std::vector<WatchlistItem>& b) {
    return std::ranges::equal(a, b, [](const WatchlistItem& x, const WatchlistItem& y) {
        const auto* sx = std::get_if<core::Symbol>(&x);
        const auto* sy = std::get_if<core::Symbol>(&y);
        if (!sx || !sy) return !sx && !sy && std::get<WatchlistSection>(x) == std::get<WatchlistSection>(y);
        return sx->id == sy->id;
    });
}

bool apply_watchlist_action(std::vector<WatchlistItem>& items, const WatchlistAction& action,
                            std::string_view rename_text) {
    return std::visit(
        [&](const auto& a) -> bool {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, OpenChart>) {
                return false;
            } else if constexpr (std::is_same_v<T, Reorder>) {
                if (a.from >= items.size() || a.to == a.from || a.to == a.from + 1) return false;
                move_item(items, a.from, a.from < a.to ? a.to - 1 : a.to);
                return true;
            } else {
                if (a.index >= items.size()) return false;
                if constexpr (std::is_same_v<T, Remove> || std::is_same_v<T, RemoveSection>) {
                    items.erase(items.begin() + std::ptrdiff_t(a.index));
                    return true;
                } else if constexpr (std::is_same_v<T, MoveToTop>) {
                    move_item(items, a.index, 0);
                    return true;
                } else if constexpr (std::is_same_v<T, MoveToSection>) {
                    std::size_t to = 0;
                    if (a.section) to = a.index > *a.section ? *a.section + 1 : *a.section;
                    move_item(items, a.index, to);
                    return true;
                } else if constexpr (std::is_same_v<T, ToggleSection>) {
                    if (!is_section(items, a.index)) return false;
                    auto& s = std::get<WatchlistSection>(items[a.index]);
                    s.collapsed = !s.collapsed;
                    return true;
                } else {
                    static_assert(std::is_same_v<T, RenameSection>);
                    const std::string_view name = base::trim(rename_text);
                    if (!is_section(items, a.index) || name.empty()) return false;
                    std::get<WatchlistSection>(items[a.index]).title = std::string(name);
                    return true;
                }
            }
        },
        action);
}

bool sort_watchlist_items(std::vector<WatchlistItem>& items, int column, const QuoteLookup& quotes) {
    auto sorted = [&](bool reverse) {
        std::vector<WatchlistItem> out = items;
        auto view = [](const WatchlistItem& item) {
            const auto* s = std::get_if<core::Symbol>(&item);
            return WatchRowView{s == nullptr, s ? std::string_view(s->id) : std::string_view()};
        };
        // Each run of symbols sorts on its own; headers keep their places.
        auto run = out.begin();
        while (run != out.end()) {
            while (run != out.end() && std::holds_alternative<WatchlistSection>(*run)) ++run;
            auto end = std::find_if(run, out.end(),
                                    [](const WatchlistItem& i) { return std::holds_alternative<WatchlistSection>(i); });
            std::stable_sort(run, end, [&](const WatchlistItem& a, const WatchlistItem& b) {
                return cmp_watchlist_rows(view(a), view(b), column, quotes, reverse);
            });
            run = end;
        }
        return out;
    };
    std::vector<WatchlistItem> once = sorted(false);
    const bool reverse = same_order(once, items);
    items = reverse ? sorted(true) : std::move(once);
    return reverse;
}

}  // namespace orv::app
