// Small pieces panels compute while they draw: the arc of a trend-angle
// drawing, the All / Long / Short cells of a report row, the listed symbols
// that still need a quick quote, and the lines of a message after its marker.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/ui/painter.hpp"
#include "core/symbol.hpp"

namespace orv::app {

// Points k = first..last of the arc, at angle k * sweep / 12 around `centre`
// (counter-clockwise on screen, y growing downward).
std::vector<Vec2> trend_angle_arc_points(float sweep, Vec2 centre, float radius, std::int32_t first, std::int32_t last);
// The same into `out` (cleared first), for painters that reuse a buffer.
void trend_angle_arc_points(float sweep, Vec2 centre, float radius, std::int32_t first, std::int32_t last,
                            std::vector<Vec2>& out);

struct ReportCell {
    std::string text;
    Rgba colour;
    friend bool operator==(const ReportCell&, const ReportCell&) = default;
};
// The cells of a numeric row; `metric` gets the side's index (0 All, 1 Long,
// 2 Short). Money rows carry the currency, others two grouped decimals; "—"
// for a value that is not finite.
std::array<ReportCell, 3> report_number_cells(const std::function<double(int side)>& metric, bool money,
                                              std::string_view currency, const ThemePalette& palette);
std::array<ReportCell, 3> report_text_cells(const std::function<std::string(int side)>& metric,
                                            const ThemePalette& palette);

// The symbols of the first 14 symbol rows (null: a row without a symbol) that
// were neither asked for yet nor have a live quote, in display order.
std::vector<core::Symbol> quote_peek_candidates(const std::vector<const core::Symbol*>& rows,
                                                const std::unordered_set<std::string>& asked,
                                                const std::function<bool(std::string_view id)>& has_live_quote);

// Line n after the first line equal to `marker` (n = 0 is the marker itself);
// lines lose their "\n" and a "\r" before it.
std::optional<std::string_view> lines_after_marker(std::string_view text, std::string_view marker, std::size_t n);

}  // namespace orv::app
