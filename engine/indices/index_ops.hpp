// Changes to the list of custom indices: create or edit, delete, and count a
// member in or out. Each keeps the list's rules; saving is the caller's.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/indices/index_def.hpp"

namespace orv::engine::indices {

// The ticker a new index named `name` gets: its ASCII letters and digits,
// upper-cased, at most 20, "INDEX" when none; then 2, 3, ... until free.
std::string new_index_ticker(std::string_view name, std::span<const std::string> taken);

// Creates an index, or edits the one with `edited`; gives its ticker. An edit
// that changes members or weighting asks for a new weighting period.
std::string upsert_index(std::vector<IndexDef>& defs, const std::optional<std::string>& edited, std::string_view name,
                         std::vector<core::Symbol> members, Weighting weighting);

// Removes every index with the ticker.
void delete_index(std::vector<IndexDef>& defs, std::string_view ticker);

// Counts the member in again, or leaves it out while at least one other stays
// counted; true when the count changed (the index is then built again).
bool toggle_index_member(std::vector<IndexDef>& defs, std::string_view ticker, std::string_view id);

}  // namespace orv::engine::indices
