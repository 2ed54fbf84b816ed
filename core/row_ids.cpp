#include "core/row_ids.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace orv::core {

namespace {
constexpr std::int64_t kTopId = std::numeric_limits<std::int64_t>::max();
}

FreeIds::FreeIds(std::span<const std::int64_t> taken) {
    for (const std::int64_t id : taken) mark_taken(id);
}

void FreeIds::mark_taken(std::int64_t id) {
    largest_ = std::max(largest_, id);
    if (id >= 1) taken_.insert(id);
}

std::optional<std::int64_t> FreeIds::take() {
    if (largest_ < kTopId) {
        ++largest_;
        taken_.insert(largest_);
        return largest_;
    }
    // Nothing is above the largest id there is: the lowest free one instead.
    while (taken_.contains(bottom_)) {
        if (bottom_ == kTopId) return std::nullopt;
        ++bottom_;
    }
    taken_.insert(bottom_);
    return bottom_;
}

StorageResult<std::int64_t> FreeIds::take_or_error() {
    if (auto id = take()) return *id;
    return std::unexpected(StorageError::message("There is no free id left for a new row."));
}

std::optional<std::int64_t> next_free_id(std::span<const std::int64_t> taken) { return FreeIds(taken).take(); }

StorageResult<std::int64_t> next_free_row_id(Db& db, std::string_view table) {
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
