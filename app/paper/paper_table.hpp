// The rows of the paper tables (positions, working orders, fills), shared
// with the strategy tester's and the lab's tables in look.
#pragma once

#include "app/theme.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

class WidgetUi;

struct PaperColumn {
    std::string_view title;
    float width = 0.0f;
};
struct PaperCell {
    std::string text;
    Rgba colour;
};

inline constexpr float kPaperRowHeight = 24.0f;

void paper_table_header(WidgetUi& ui, Rgba line, Rgba text, std::span<const PaperColumn> columns);
// True when the row's action button was clicked.
bool paper_table_row(WidgetUi& ui, const ThemePalette& palette, std::span<const PaperColumn> columns,
                     std::span<const PaperCell> cells, std::optional<std::string_view> action, std::uint64_t row_key,
                     bool enabled = true);
void paper_empty_text(WidgetUi& ui, const ThemePalette& palette, std::string_view text);

}  // namespace orv::app
