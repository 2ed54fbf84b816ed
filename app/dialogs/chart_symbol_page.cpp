// The "Symbol" page of chart settings: the chart type and the rows that
// belong to it, then precision and time zone.
#include "app/dialogs/chart_settings.hpp"

#include "app/chart/mod/chart_type_names.hpp"
#include "app/chart/mod/zone_list.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/chart/ui/time_zone_picker.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <imgui.h>

#include <array>

namespace orv::app {

namespace {

std::string_view type_name(ChartType t) {
    for (const auto& [k, n] : kChartTypeNames)
        if (k == t) return n;
    return "Candles";
}

bool is_line_kind(ChartType k) {
    return k == ChartType::Line || k == ChartType::LineMarkers || k == ChartType::StepLine || k == ChartType::Area;
}

std::vector<std::string> width_entries() { return {"1px", "2px", "3px", "4px"}; }

bool drag_row_u(DialogEnv& env, std::string_view label, std::uint32_t value, std::uint32_t lo, std::uint32_t hi,
                double speed, std::uint32_t& out) {
    form_label(env, label);
    std::int64_t v = value;
    const bool changed = drag_int(env, label, v, speed, lo, hi, 120.0f);
    out = std::uint32_t(v);
    (void)env;
    return changed;
}

// The settings' own search text, apart from the chart toolbar's.
constexpr WidgetId kSettingsZones = 0x7B20'0004;

bool timezone_row(DialogEnv& env, TzMode& tz, const date::time_zone* exchange_zone) {
    form_label(env, "Timezone");
    const ZoneRows rows = time_zone_rows("", exchange_zone, nullptr, tz, base::system_clock().now_ms());
    std::string label = "UTC";
    for (const ZoneRow& r : rows.fixed)
        if (r.selected) label = r.label;
    for (const ZoneRow& r : rows.named)
        if (r.selected) label = r.label;
    const char* popup = "##chart-tz-popup";
    if (dialog_button(env, ActionKind::Secondary, true, label + "  " + std::string(kClosedListGlyph))) {
        if (ImGui::IsPopupOpen(popup)) ImGui::CloseCurrentPopup();
        else ImGui::OpenPopup(popup);
    }
    bool changed = false;
    ImGui::SetNextWindowSize({250.0f, 0.0f});
    if (ImGui::BeginPopup(popup)) {
        ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
        WidgetEnv w{env.ui, painter, env.palette};
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        MenuBody body{w, {{start.x, start.y}, {start.x + width, start.y}}, start.y};
        changed = time_zone_picker(body, kSettingsZones, tz, exchange_zone);
        ImGui::Dummy({width, std::max(1.0f, body.y - start.y)});
        if (body.close) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    return changed;
}

}  // namespace

std::vector<std::string_view> symbol_page_rows(const ChartStyle& style) {
    std::vector<std::string_view> rows = {"# Chart type", "Type"};
    const ChartType k = style.kind;
    if (is_line_kind(k)) {
        rows.push_back("Line");
        if (k == ChartType::Area) rows.push_back("Fill");
    } else if (k == ChartType::Baseline) {
        rows.insert(rows.end(), {"Colours", "Base level"});
    } else if (k == ChartType::HighLow) {
        rows.push_back("Bars");
    } else {
        rows.insert(rows.end(), {"Color bars based on previous close", "Body", "Borders", "Wick"});
    }
    if (k == ChartType::Renko || k == ChartType::PointFigure || k == ChartType::Kagi) {
        rows.push_back(k == ChartType::Kagi ? "# Reversal amount" : "# Box size");
        rows.push_back("Method");
        rows.push_back(style.box_size && *style.box_size > 0.0 ? "Size" : "ATR length");
        if (k == ChartType::PointFigure) rows.push_back("Reversal");
    }
    if (k == ChartType::LineBreak) rows.insert(rows.end(), {"# Line break", "Number of lines"});
    rows.insert(rows.end(), {"# Data modification", "Precision", "Timezone"});
    return rows;
}

std::string chart_template_label(std::string_view name, bool is_default) {
    return is_default ? std::string(name) + "  (default)" : std::string(name);
}

bool chart_symbol_page(DialogEnv& env, ChartStyle& s, const date::time_zone* exchange_zone) {
    bool changed = false;
    const Rgba heading = env.palette[kStrongText];
    for (std::string_view row : symbol_page_rows(s)) {
        ImGui::PushID(row.data(), row.data() + row.size());
        if (row.starts_with("# ")) {
            dialog_group_heading(env, row.substr(2), heading);
        } else if (row == "Type") {
            form_label(env, row);
            std::vector<std::string> names;
            std::optional<std::size_t> current;
            for (std::size_t i = 0; i < kChartTypeNames.size(); ++i) {
                names.emplace_back(kChartTypeNames[i].label);
                if (kChartTypeNames[i].type == s.kind) current = i;
            }
            if (auto chosen = drop_down(env, "chart-type", 160.0f, type_name(s.kind), names, current))
                if (kChartTypeNames[*chosen].type != s.kind) {
                    s.kind = kChartTypeNames[*chosen].type;
                    changed = true;
                }
        } else if (row == "Line") {
            form_label(env, row);
            changed |= dialog_colour_swatch(env, "line-color", s.line_color);
            same_line();
            const std::vector<std::string> widths = width_entries();
            if (auto w = drop_down(env, "line-width", drop_down_fit_width(env, widths, 60.0f),
                                   fmt::format("{}px", s.line_width), widths,
                                   s.line_width >= 1 && s.line_width <= 4 ? std::optional<std::size_t>(s.line_width - 1)
                                                                          : std::nullopt)) {
                changed |= s.line_width != *w + 1;
                s.line_width = std::uint8_t(*w + 1);
            }
        } else if (row == "Fill") {
            changed |= colour_pair_row(env, row, "fill", nullptr, s.area_top, s.area_bottom);
        } else if (row == "Colours") {
            changed |= colour_pair_row(env, row, "baseline", nullptr, s.baseline_up, s.baseline_down);
        } else if (row == "Base level") {
            std::uint32_t v = 0;
            if (drag_row_u(env, row, s.baseline_level, 0, 100, 0.5, v)) {
                s.baseline_level = std::uint8_t(v);
                changed = true;
            }
        } else if (row == "Bars") {
            form_label(env, row);
            changed |= dialog_colour_swatch(env, "bars-color", s.line_color);
        } else if (row == "Color bars based on previous close") {
            changed |= dialog_check(env, "prev-close", s.color_on_prev_close, row);
        } else if (row == "Body") {
            changed |= colour_pair_row(env, row, row, &s.show_body, s.up_body, s.down_body);
        } else if (row == "Borders") {
            changed |= colour_pair_row(env, row, row, &s.show_borders, s.up_border, s.down_border);
        } else if (row == "Wick") {
            changed |= colour_pair_row(env, row, row, &s.show_wick, s.up_wick, s.down_wick);
        } else if (row == "Method") {
            form_label(env, row);
            const bool traditional = s.box_size && *s.box_size > 0.0;
            const std::vector<std::string> methods = {"ATR", "Traditional"};
            if (auto m = drop_down(env, "box-method", 140.0f, traditional ? "Traditional" : "ATR", methods,
                                   traditional ? 1 : 0)) {
                if (*m == 0 && traditional) {
                    s.box_size.reset();
                    changed = true;
                } else if (*m == 1 && !traditional) {
                    s.box_size = 1.0;
                    changed = true;
                }
            }
        } else if (row == "Size") {
            form_label(env, row);
            double size = *s.box_size;
            if (drag_double(env, "box-size", size, 0.1, 0.00000001, 1e9, 8, {}, 140.0f)) {
                s.box_size = size;
                changed = true;
            }
        } else if (row == "ATR length") {
            std::uint32_t v = 0;
            if (drag_row_u(env, row, s.atr_length, 1, 500, 0.25, v)) {
                s.atr_length = std::uint16_t(v);
                changed = true;
            }
        } else if (row == "Reversal") {
            std::uint32_t v = 0;
            if (drag_row_u(env, row, s.pnf_reversal, 1, 20, 0.1, v)) {
                s.pnf_reversal = std::uint8_t(v);
                changed = true;
            }
        } else if (row == "Number of lines") {
            std::uint32_t v = 0;
            if (drag_row_u(env, row, s.line_break, 1, 10, 0.1, v)) {
                s.line_break = std::uint8_t(v);
                changed = true;
            }
        } else if (row == "Precision") {
            form_label(env, row);
            std::vector<std::string> entries = {"Default"};
            for (int d = 0; d <= 8; ++d) entries.push_back(std::to_string(d));
            const std::string face = s.precision ? std::to_string(*s.precision) : std::string("Default");
            if (auto c = drop_down(env, "chart-precision", 120.0f, face, entries,
                                   s.precision ? std::optional<std::size_t>(*s.precision + 1) : 0)) {
                const std::optional<std::uint8_t> next =
                    *c == 0 ? std::nullopt : std::optional<std::uint8_t>(std::uint8_t(*c - 1));
                changed |= next != s.precision;
                s.precision = next;
            }
        } else if (row == "Timezone") {
            changed |= timezone_row(env, s.timezone, exchange_zone);
        }
        ImGui::PopID();
    }
    return changed;
}

}  // namespace orv::app
