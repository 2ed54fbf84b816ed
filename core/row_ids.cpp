/*
 * Finds a free id by counting up from the largest one taken or, at the type's limit, by searching
 * upward from 1. The next_free functions build a fresh pool per call and reserve nothing, so the
 * same input gives the same id until the new row is stored.
 */
#include "core/row_ids.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace orv::core {

template <class Id>
BasicFreeIds<Id>::BasicFreeIds(std::span<const Id> taken) {
    for (const Id id : taken) mark_taken(id);
}

template <class Id>
void BasicFreeIds<Id>::mark_taken(Id id) {
    // largest_ starts at 0, so ids below 1 do not pull it down: {-5} leads to 1, and {1, 2, 7} to
    // 8.
    largest_ = std::max(largest_, id);
    if (id >= 1) taken_.insert(id);
}

template <class Id>
std::optional<Id> BasicFreeIds<Id>::take() {
    constexpr Id top = std::numeric_limits<Id>::max();
    // Testing first keeps the increment from overflowing. Once largest_ is at top it stays there,
    // and later calls go to the search below.
    if (largest_ < top) {
        ++largest_;
        taken_.insert(largest_);
        return largest_;
    }
    // Nothing is above the largest id there is: the lowest free one instead.
    while (taken_.contains(bottom_)) {
        if (bottom_ == top) return std::nullopt;
        // Ids are not given back, so bottom_ moves only upward and a later call goes on from here.
        ++bottom_;
    }
    taken_.insert(bottom_);
    return bottom_;
}

template <class Id>
StorageResult<Id> BasicFreeIds<Id>::take_or_error() {
    if (auto id = take()) return *id;
    return std::unexpected(StorageError::message("There is no free id left for a new row."));
}

template class BasicFreeIds<std::int64_t>;
template class BasicFreeIds<std::uint64_t>;

std::optional<std::int64_t> next_free_id(std::span<const std::int64_t> taken) { return FreeIds(taken).take(); }
std::optional<std::uint64_t> next_free_id(std::span<const std::uint64_t> taken) {
    return BasicFreeIds<std::uint64_t>(taken).take();
}

StorageResult<std::int64_t> next_free_row_id(Db& db, std::string_view table) {
    // A table name cannot be bound as a parameter, so it becomes part of the statement and must be
    // a plain name.
    auto stmt = Statement::prepare(db, fmt::format("SELECT id FROM {}", table));
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    std::vector<std::int64_t> taken;
    for (;;) {
        auto more = stmt->step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto id = stmt->int_at(0);
        if (!id) return std::unexpected(std::move(id.error()));
        taken.push_back(*id);
    }
    return FreeIds(taken).take_or_error();
}

}  // namespace orv::core
