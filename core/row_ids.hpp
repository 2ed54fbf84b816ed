// The id a new row of a workspace table gets: one rule for the window, the
// agent, the import and every store, so that no path wraps past the largest id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

#include "core/db.hpp"

namespace orv::core {

// Hands out new ids among taken ones: one more than the largest taken (ids
// start at 1; ids below 1 are left alone); once the largest is the largest id
// there is, the first free id from 1 up instead. Rows take signed ids (SQLite's
// integers), drawings unsigned ones.
template <class Id>
class BasicFreeIds {
public:
    explicit BasicFreeIds(std::span<const Id> taken);
    // The next free id, taken from now on; nothing when every id from 1 up is taken.
    std::optional<Id> take();
    // "There is no free id left for a new row." when none is free.
    StorageResult<Id> take_or_error();
    void mark_taken(Id id);

private:
    std::unordered_set<Id> taken_;
    Id largest_ = 0;
    Id bottom_ = 1;  // no id below it is free
};

extern template class BasicFreeIds<std::int64_t>;
extern template class BasicFreeIds<std::uint64_t>;
using FreeIds = BasicFreeIds<std::int64_t>;

// The id a new row (or drawing) gets beside `taken`.
std::optional<std::int64_t> next_free_id(std::span<const std::int64_t> taken);
std::optional<std::uint64_t> next_free_id(std::span<const std::uint64_t> taken);

// The same over the ids of `table` ("watchlists", "layouts", "alerts").
StorageResult<std::int64_t> next_free_row_id(Db& db, std::string_view table);

}  // namespace orv::core
