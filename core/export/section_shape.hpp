// Counting what a section's text holds while it streams through the reader,
// without building its records or trees, and refusing a section that holds
// more than a workspace does before anything else reads it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/export/records.hpp"

namespace orv::core {

struct SectionShape {
    std::uint64_t items = 0;  // as the export counts them; 0 when the text does not read
    // Why the section holds more than an import takes, naming what; nothing when it does not.
    std::optional<std::string> over;
};

// A lab or screener text that is "null" with only white space around it
// (form feeds and vertical tabs too): the file has no setup.
bool setup_text_is_null(std::string_view text);

// The scripts section counts the `scripts` files it comes with.
SectionShape section_shape(Section section, std::string_view text, std::uint64_t scripts = 0);

// The drawings one stored row holds (a row that is no list counts as one),
// counted up to `limit` + 1.
std::uint64_t count_drawings(std::string_view json, std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

}  // namespace orv::core
