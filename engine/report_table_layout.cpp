#include "engine/report_table_layout.hpp"

#include <algorithm>
#include <cmath>

namespace orv::engine {

ReportTableColumns report_table_columns(double width, std::size_t headers) {
    // A panel squeezed to nothing (or a width the toolkit could not measure)
    // leaves the value columns empty instead of giving them negative widths.
    const double w = std::isfinite(width) && width > 0 ? width : 0.0;
    ReportTableColumns c;
    c.label_width = std::clamp(0.34 * w, 200.0, 320.0);
    const double n = headers == 0 ? 1.0 : double(headers);
    c.column_width = std::clamp((w - c.label_width) / n, 0.0, 200.0);
    return c;
}

}  // namespace orv::engine
