// The picker of workspace sections for an export or a device transfer: an
// "INCLUDE" header with a select-all link, then one cell per section with its
// icon, name, item count and a check box.
#pragma once

#include "app/widgets/widget_ui.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace orv::app {

struct SectionKindInfo {
    std::string_view glyph;
    std::string_view name;
    bool shows_count;
};

// Indexed by section kind, in the fixed order.
inline constexpr std::array<SectionKindInfo, 11> kSectionKinds{{
    {"\xEE\x8B\xB2", "Watchlists", true},
    {"\xEE\x9B\x96", "Layouts", true},
    {"\xEE\xAF\x86", "Drawings", true},
    {"\xEE\x91\xA6", "Templates", true},
    {"\xEE\x91\xAA", "Favorites", true},
    {"\xEE\x83\x8E", "Alerts", true},
    {"\xEE\x85\x9A", "Custom indices", true},
    {"\xEE\x9A\x8A", "Paper accounts", true},
    {"\xEE\x86\xBC", "Scripts", true},
    {"\xEE\x89\xA6", "Screener settings", false},
    {"\xEE\x9E\x9E", "Strategy Lab settings", false},
}};

inline constexpr std::string_view kIncludeHeader = "INCLUDE";
inline constexpr std::string_view kSelectAll = "Select all";
inline constexpr std::string_view kSelectNone = "Select none";

struct SectionEntry {
    std::uint8_t kind = 0;
    std::uint64_t count = 0;
};

// Kinds missing from the map count as selected and are added as selected when drawn.
using SectionSelection = std::map<std::uint8_t, bool>;

void multi_select_list(WidgetUi& ui, const ThemePalette& palette, std::span<const SectionEntry> entries,
                       SectionSelection& selection);

// Where the cells go: the panel's rectangle and each entry's cell, in entry order.
struct SectionGrid {
    Rect panel;
    int columns = 1;
    int rows = 0;
    std::vector<Rect> cells;
};
SectionGrid section_grid(Vec2 origin, float width, std::size_t entries);
bool all_sections_selected(std::span<const SectionEntry> entries, const SectionSelection& selection);

}  // namespace orv::app
