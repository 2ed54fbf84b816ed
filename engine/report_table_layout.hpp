// The column widths of the report's statistics table: a label column and
// equal value columns, shared by the report panel and the strategy lab.
#pragma once

#include <cstddef>

namespace orv::engine {

struct ReportTableColumns {
    double label_width = 0;
    double column_width = 0;

    // Where value column k (counting from 1) right-aligns its text, measured
    // from the table's left edge: 8 px inside the column's right end.
    double text_right(std::size_t k) const { return label_width + double(k) * column_width - 8.0; }
};

// For an available width `width`: the label column is 34 % of it within
// 200..320 px; each of the `headers` value columns (one when there are none)
// shares the rest, at most 200 px and never below zero.
ReportTableColumns report_table_columns(double width, std::size_t headers);

}  // namespace orv::engine
