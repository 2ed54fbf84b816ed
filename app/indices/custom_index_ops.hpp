// The application's operations on its custom indices: each change is checked,
// made in the list and saved whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "engine/indices/index_def.hpp"
#include "core/store_write.hpp"

namespace orv::app {

struct IndicesContext;

// Creates an index, or edits the one with `edited`, and shows it; gives its
// ticker, or why an index would come to contain itself (nothing changes then).
base::Result<std::string> upsert_custom_index(core::StoreWrite can_write, const IndicesContext& cx,
                                              const std::optional<std::string>& edited, std::string_view name,
                                              std::vector<core::Symbol> members, engine::indices::Weighting weighting);
void delete_custom_index(core::StoreWrite can_write, const IndicesContext& cx, std::string_view ticker);
// Shows the index in the Indices tab, which opens.
void show_custom_index(const IndicesContext& cx, std::string_view ticker);
// True when the member's count changed; at least one member stays counted.
bool toggle_custom_index_member(core::StoreWrite can_write, const IndicesContext& cx, std::string_view ticker,
                                std::string_view id);

}  // namespace orv::app
