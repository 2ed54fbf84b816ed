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
// there is, the first free id from 1 up instead.
class FreeIds {
public:
    explicit FreeIds(std::span<const std::int64_t> taken);
    // The next free id, taken from now on; nothing when every id from 1 up is taken.
    std::optional<std::int64_t> take();
    // "There is no free id left for a new row." when none is free.
    StorageResult<std::int64_t> take_or_error();
    void mark_taken(std::int64_t id);

private:
    std::unordered_set<std::int64_t> taken_;
    std::int64_t largest_ = 0;
    std::int64_t bottom_ = 1;  // no id below it is free
};

// The id a new row gets beside `taken`.
std::optional<std::int64_t> next_free_id(std::span<const std::int64_t> taken);

// The same over the ids of `table` ("watchlists", "layouts", "alerts").
StorageResult<std::int64_t> next_free_row_id(Db& db, std::string_view table);

}  // namespace orv::core
