// The loaders' own readers, for the import: a section the program would not
// load at its next start (an index, a watchlist that reads as JSON but not as
// the record) is refused before it is written; a lab or screener setup comes
// in as it is, and the preview says that this computer will not read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/export/records.hpp"

namespace orv::app {

// Why the section's loader would refuse the text, or nothing; the check
// `core::preview_import` and `core::apply_pending_import` take.
std::optional<std::string> import_loader_problem(core::Section section, std::string_view text);

}  // namespace orv::app
