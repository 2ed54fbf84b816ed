// The grid of cell fields of a table drawing, one text field per cell.
#pragma once

#include "app/chart/mod/drawing.hpp"

#include <cstdint>
#include <string>

namespace orv::app {

// "A1", "B1", ... "H8": a cell's hint by column and row (from 0).
std::string table_cell_hint(std::size_t column, std::size_t row);

// Lays out the fields in the current toolkit window; true when a text changed.
bool table_cell_fields(std::uint64_t drawing_id, ChartTable& table);

}  // namespace orv::app
