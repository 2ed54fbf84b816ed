// Loading and saving the custom indices, and the formula table through which
// the data hub prices "CUSTOM:" symbols.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/unreadable.hpp"
#include "data/expr_source.hpp"
#include "engine/indices/index_def.hpp"
#include "core/store_write.hpp"

namespace orv::app {

struct IndicesContext;
struct NotesState;

inline constexpr std::string_view kCustomIndicesKey = "custom_indices";

// The stored text read, earlier forms reset; a text that doesn't read gives
// no indices and the text to keep aside.
base::Loaded<std::vector<engine::indices::IndexDef>> load_index_defs(std::optional<std::string_view> text);

// "2*NSE:A + 0.5*NSE:B": each unit in its shortest decimal form without exponent.
std::string index_formula_text(const engine::indices::Segment& segment);
// "CUSTOM:<ticker>" -> (from, formula) per segment; a later definition
// owns a shared ticker; definitions without segments have no entry.
std::map<std::string, std::vector<data::IndexSegment>> index_formula_table(
    std::span<const engine::indices::IndexDef> defs);
void publish_index_defs(std::span<const engine::indices::IndexDef> defs);

// Writes the whole list and republishes it; a failed write is shown as a notice.
void save_custom_indices(core::StoreWrite can_write, const IndicesContext& cx);
// True while the list as it stands could not be written.
bool custom_indices_save_failing(const NotesState& notes);
// The stored indices, read at start.
void load_custom_indices(core::StoreWrite can_write, const IndicesContext& cx);

}  // namespace orv::app
