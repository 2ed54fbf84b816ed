/*
 * Draws a table's cells as a grid of text fields that write straight into the table, and names
 * them as a spreadsheet does.
 */
#include "app/chart/draw/table_cells.hpp"

#include "app/widgets/text_field.hpp"

#include <imgui.h>

namespace orv::app {

namespace {

// The cell editor of the drawing bar repeats this width when it works out its scroll area, so
// change both together.
constexpr float kTableCellWidth = 94.0f;
constexpr std::size_t kTableCellMaxBytes = 512;

}  // namespace

std::string table_cell_hint(std::size_t column, std::size_t row) {
    return std::string(1, char('A' + column % 26)) + std::to_string(row + 1);
}

bool table_cell_fields(std::uint64_t drawing_id, ChartTable& table) {
    bool changed = false;
    ImGui::PushID(("drawing-table-cells" + std::to_string(drawing_id)).c_str());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            if (c > 0) ImGui::SameLine();
            const std::string id = "##cell" + std::to_string(r) + "_" + std::to_string(c);
            // |= does not short-circuit, so the remaining fields are still drawn after one has
            // changed.
            changed |= text_field(id.c_str(), table_cell_hint(c, r).c_str(), table.rows[r][c], kTableCellWidth,
                                  kTableCellMaxBytes);
        }
    }
    ImGui::PopID();
    return changed;
}

}  // namespace orv::app
