/*
 * Computes what panels need while they draw, without painting or keeping state between calls. The
 * inputs come as arguments or through callbacks from the caller, and the results are containers,
 * or a view into the caller's own text. The two report builders share one pattern: they ask their
 * callback for sides 0, 1 and 2 in turn and give the answers the same text colour.
 */
#include "app/widgets/panel_display.hpp"

#include <cmath>

#include "app/theme.hpp"
#include "engine/report_format.hpp"

namespace orv::app {

void trend_angle_arc_points(float sweep, Vec2 centre, float radius, std::int32_t first, std::int32_t last,
                            std::vector<Vec2>& out) {
    // Clearing comes before the range check so that an empty range leaves no old points behind.
    // The capacity stays, which is what makes a reused buffer worthwhile.
    out.clear();
    if (first > last) return;
    // Both ends are included: first = 0 and last = 12 give 13 points, the last at the full sweep.
    out.reserve(static_cast<std::size_t>(last - first) + 1);
    for (std::int32_t k = first; k <= last; ++k) {
        // The divisor stays 12 whatever range is asked: point k is always at the same angle.
        const float a = static_cast<float>(k) * sweep / 12.0f;
        out.push_back({centre.x + radius * std::cos(a), centre.y - radius * std::sin(a)});
    }
}

std::vector<Vec2> trend_angle_arc_points(float sweep, Vec2 centre, float radius, std::int32_t first,
                                         std::int32_t last) {
    std::vector<Vec2> out;
    trend_angle_arc_points(sweep, centre, radius, first, last, out);
    return out;
}

std::array<ReportCell, 3> report_number_cells(const std::function<double(int side)>& metric, bool money,
                                              std::string_view currency, const ThemePalette& palette) {
    std::array<ReportCell, 3> out;
    for (int side = 0; side < 3; ++side) {
        const double x = metric(side);
        // The dash is chosen here for plain numbers alone; money values go to their formatter
        // whatever they are.
        std::string text = money              ? engine::format_money_with_suffix(x, currency)
                           : std::isfinite(x) ? engine::format_signed_grouped(x, 2)
                                              : std::string("\u2014");
        out[static_cast<std::size_t>(side)] = {std::move(text), palette[kStrongText]};
    }
    return out;
}

std::array<ReportCell, 3> report_text_cells(const std::function<std::string(int side)>& metric,
                                            const ThemePalette& palette) {
    std::array<ReportCell, 3> out;
    for (int side = 0; side < 3; ++side) out[static_cast<std::size_t>(side)] = {metric(side), palette[kStrongText]};
    return out;
}

std::vector<core::Symbol> quote_peek_candidates(const std::vector<const core::Symbol*>& rows,
                                                const std::unordered_set<std::string>& asked,
                                                const std::function<bool(std::string_view id)>& has_live_quote) {
    constexpr int kLookedAt = 14;
    std::vector<core::Symbol> out;
    int seen = 0;
    for (const core::Symbol* s : rows) {
        if (!s) continue;
        // Null rows are skipped before this count and use up no place, but symbols already asked
        // for or quoted do. If the first 14 symbols all have quotes, the result is empty even when
        // a 15th lacks one.
        if (seen++ == kLookedAt) break;
        if (asked.contains(s->id) || has_live_quote(s->id)) continue;
        out.push_back(*s);
    }
    return out;
}

// The returned view points into `text` and is valid only as long as that storage is. With text
// "a\nM\nb\n" and marker "M", n = 1 gives "b" and n = 2 gives nullopt, because a final newline
// starts no further line.
std::optional<std::string_view> lines_after_marker(std::string_view text, std::string_view marker, std::size_t n) {
    bool found = false;
    std::size_t index = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The first match is kept: a later line equal to the marker counts as an ordinary line.
        if (!found && line == marker) found = true;
        if (found) {
            if (index == n) return line;
            ++index;
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return std::nullopt;
}

}  // namespace orv::app
