// The order a sorted list shows: while the pointer is over the list its rows
// keep the places they had, so that a second click lands on the row the
// first one aimed at (a row whose number changed does not slide away under
// the pointer); the fresh order is taken when the pointer leaves the list or
// the user sorts again.
#pragma once

#include "app/ui/memory.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::app {

class UiContext;

// Places in `sorted` (the rows' keys in their fresh order) in the order to
// show: the rows of `shown` first, in that order, then the rows it did not
// have, in sorted order. Rows of `shown` that `sorted` lacks drop out; equal
// keys pair up in their order.
std::vector<std::size_t> held_row_order(std::span<const std::string> shown, std::span<const std::string> sorted);

// The order of the list `id` drawn over `area` in this frame: the one it
// showed in the frame before while the pointer stays over `area` and the
// sort (`sort_token`: its column and direction) is the same, else `sorted`.
// `rows_token`, when not 0, names the rows `sorted` lists (equal tokens, equal rows).
std::vector<std::size_t> steady_row_order(UiContext& ui, WidgetId id, Rect area, std::uint64_t sort_token,
                                          std::span<const std::string> sorted, std::uint64_t rows_token = 0);
// Whether the list `id` shows this frame the order it showed in the last,
// without its keys being made again: the same rows (`rows_token`, not 0, as
// given to the last `steady_row_order`), the same sort, and the pointer over
// `area` as it was. The list's order is then held for one more frame.
bool row_order_unchanged(UiContext& ui, WidgetId id, Rect area, std::uint64_t sort_token, std::uint64_t rows_token);

// The same, reordering `rows` in place; `key` gives a row's key.
template <class Row, class Key>
void keep_row_order(UiContext& ui, WidgetId id, Rect area, std::uint64_t sort_token, std::vector<Row>& rows, Key&& key,
                    std::uint64_t rows_token = 0) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) keys.emplace_back(key(r));
    const std::vector<std::size_t> order = steady_row_order(ui, id, area, sort_token, keys, rows_token);
    std::vector<Row> out;
    out.reserve(rows.size());
    for (std::size_t i : order) out.push_back(std::move(rows[i]));
    rows = std::move(out);
}

}  // namespace orv::app
