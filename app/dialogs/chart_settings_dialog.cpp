// The chart settings dialog: four pages over a working copy of the chart's
// style, every change put on the chart at once, and the chart template
// drop-down. Cancel and the other ways out put the opening style back.
#include "app/chart/mod/chart_colors.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/dialogs/chart_settings.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/open_requests.hpp"
#include "app/motion.hpp"
#include "app/ui/context.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/colour_rules.hpp"
#include "app/widgets/colour_swatch.hpp"
#include "app/widgets/icon_buttons.hpp"
#include "app/widgets/menu_rows.hpp"
#include "app/widgets/widget_ui.hpp"
#include "core/db.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"

#include <imgui.h>

namespace orv::app {

namespace {

struct PageRow {
    std::string_view glyph;
    std::string_view label;
};
// A row's position is its page number: "Canvas" is index 3, which is what `chart_style_page`
// switches on. Reordering the rows means changing that switch as well.
constexpr PageRow kPages[] = {
    {"\xEE\x85\x94", "Symbol"},
    {"\xEE\x8B\xB2", "Status line"},
    {"\xEE\x87\x8E", "Scales and lines"},
    {"\xEE\x99\x96", "Canvas"},
};

// Draws one entry of the page list by hand and returns whether it was clicked. The caller changes
// the page; this function keeps no selection.
bool page_row(DialogEnv& env, std::size_t i, bool selected) {
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect r{{at.x, at.y}, {at.x + 160.0f, at.y + 32.0f}};
    // Reserves the row's space in ImGui's layout, since painting straight to the draw list does
    // not move the cursor.
    ImGui::Dummy({160.0f, 32.0f});
    const Response resp = interact(r, widget_id("chart-page", int(i)), Sense::Click);
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    // The hover strength moves between 0 and 1 over time, so the wash fades instead of switching.
    // A selected row ignores it and uses its own fill.
    const float t = animate_value(env.ui, resp.id, resp.hovered ? 1.0f : 0.0f, kHoverSeconds);
    painter.rect_filled(r, selected ? selected_fill(env.palette) : hover_wash(env.palette, t), 7.0f);
    const std::string text = std::string(kPages[i].glyph) + "  " + std::string(kPages[i].label);
    const FontSpec f{FontFamily::Proportional, 13.0f};
    const Vec2 s = painter.text_size(f, text);
    // Centres the text vertically: in a 32-pixel row, text 16 high starts 16 - 8 = 8 pixels below
    // the top.
    painter.text({r.min.x + 10.0f, r.center().y - s.y * 0.5f}, f,
                 selected ? env.palette[kAccent] : env.palette[kStrongText], text);
    return resp.clicked;
}

bool check_row(DialogEnv& env, std::string_view label, bool& v) { return dialog_check(env, label, v, label); }

// A colour that follows the theme until the user picks one; "Theme" goes back to it.
bool optional_colour_row(DialogEnv& env, std::string_view label, std::optional<Color>& c, Rgba theme_default) {
    form_label(env, label);
    bool changed = false;
    // The callback has to return the space it used, so the result leaves through `changed`. The
    // rectangle is one pixel wide and serves to report the height from `top` to the cursor after
    // the row.
    place_widget(env, label, [&](WidgetUi& w) {
        const float top = w.cursor().y;
        w.begin_row(26.0f);
        changed = override_color_swatch(w, env.fonts, env.palette, label, c, theme_default);
        w.end_row();
        return Rect{{w.cursor().x, top}, {w.cursor().x + 1.0f, w.cursor().y}};
    });
    return changed;
}

// The colours the chart shows while nothing overrides them.
ChartColors theme_chart_colours(ChartStyle s, const ThemePalette& palette) {
    // `s` is a copy, so these resets do not touch the user's picked colours.
    s.background.reset();
    s.background2.reset();
    s.grid_vert.reset();
    s.grid_horz.reset();
    s.crosshair.reset();
    s.scale_text.reset();
    // Forced on so that the result carries a second background colour. `canvas_page` works out its
    // theme colours before drawing the "Gradient" box, then dereferences that colour if the box is
    // on, which includes the frame in which the user ticks it.
    s.gradient = true;
    return chart_colors(s, palette);
}

bool status_line_page(DialogEnv& env, ChartStyle& s) {
    // `|=` evaluates its right side regardless, so all the rows are drawn each frame. With `||`,
    // the rows after a changed one would vanish for that frame.
    bool changed = false;
    changed |= check_row(env, "Title", s.show_title);
    changed |= check_row(env, "Open, high, low and close", s.show_ohlc);
    changed |= check_row(env, "Bar change", s.show_bar_change);
    changed |= check_row(env, "Volume", s.show_volume);
    changed |= check_row(env, "Indicator titles", s.show_study_titles);
    changed |= check_row(env, "Indicator inputs", s.show_study_inputs);
    changed |= check_row(env, "Indicator values", s.show_study_values);
    return changed;
}

bool scales_page(DialogEnv& env, ChartStyle& s) {
    bool changed = false;
    changed |= check_row(env, "Last price line", s.last_price_line);
    changed |= check_row(env, "Last price label", s.last_price_label);
    changed |= check_row(env, "Countdown to bar close", s.countdown);
    changed |= check_row(env, "Extended-hours price label", s.ext_price_label);
    changed |= check_row(env, "Extended-hours price line", s.ext_price_line);
    changed |= check_row(env, "Indicator labels", s.study_labels);
    changed |= check_row(env, "High and low labels", s.high_low_labels);
    changed |= optional_colour_row(env, "Scales text", s.scale_text, theme_chart_colours(s, env.palette).scale_text);
    form_label(env, "Scale text size");
    // The drag widget works on a 64-bit integer, so the size is widened here and narrowed to a
    // byte again on a change. The two limits must therefore stay within 0 to 255.
    std::int64_t size = s.scale_font;
    if (drag_int(env, "scale-font", size, 0.1, kScaleFontMin, kScaleFontMax, 120.0f)) {
        s.scale_font = std::uint8_t(size);
        changed = true;
    }
    return changed;
}

bool canvas_page(DialogEnv& env, ChartStyle& s) {
    const ChartColors theme = theme_chart_colours(s, env.palette);
    bool changed = false;
    changed |= optional_colour_row(env, "Background", s.background, theme.background);
    changed |= check_row(env, "Gradient", s.gradient);
    // Tested after the "Gradient" box is drawn, so the row appears or goes in the same frame as
    // the tick. Hiding it leaves a picked second colour in the style.
    if (s.gradient) changed |= optional_colour_row(env, "Background 2", s.background2, *theme.gradient);
    changed |= check_row(env, "Vertical grid lines", s.show_grid_vert);
    changed |= optional_colour_row(env, "Vertical grid colour", s.grid_vert, theme.grid_vert);
    changed |= check_row(env, "Horizontal grid lines", s.show_grid_horz);
    changed |= optional_colour_row(env, "Horizontal grid colour", s.grid_horz, theme.grid_horz);
    changed |= optional_colour_row(env, "Crosshair", s.crosshair, theme.crosshair);
    changed |= check_row(env, "Watermark", s.watermark);
    return changed;
}

}  // namespace

bool set_default_chart_template(core::StoreWrite can_write, core::Workspace& ws, std::string_view name,
                                bool was_default) {
    // An early return below leaves this transaction uncommitted and the in-memory list untouched.
    auto tx = core::Transaction::begin(ws.db(can_write));
    if (!tx) return false;
    // Limited to the chart kind, so the default marks of other template kinds stay.
    auto clear = core::Statement::prepare(ws.db(can_write), "UPDATE templates SET is_default = 0 WHERE kind = ?1");
    if (!clear || !clear->bind(1, std::string_view("chart")).run()) return false;
    // Naming the current default only clears the mark, which makes the star a toggle.
    if (!was_default) {
        auto mark = core::Statement::prepare(ws.db(can_write),
                                             "UPDATE templates SET is_default = 1 WHERE kind = ?1 AND name = ?2");
        if (!mark || !mark->bind(1, std::string_view("chart")).bind(2, name).run()) return false;
    }
    if (!tx->commit()) return false;
    // The in-memory rows follow only after the commit, by the same rule. With A as default, naming
    // B gives B alone the mark; naming B again with `was_default` true leaves none marked.
    for (auto& row : ws.templates["chart"]) row.is_default = !was_default && row.name == name;
    ++ws.revision;
    return true;
}

bool chart_settings_template_menu(core::StoreWrite can_write, DialogEnv& env, const ChartSettingsContext& cx,
                                  ChartStyle& working, bool& replaced) {
    // ImGui uses the text after "##" as an identifier and does not show it.
    const char* popup = "##chart-template-menu";
    if (dialog_button(env, ActionKind::Secondary, true, std::string("Template  ") + std::string(kClosedListGlyph)))
        ImGui::OpenPopup(popup);
    // Reads the rectangle of the last item, so it has to come before anything else is drawn. The
    // menu opens 4 pixels below the button's left corner.
    const ImVec2 below = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 4.0f};
    bool changed = false;
    ImGui::SetNextWindowPos(below);
    ImGui::SetNextWindowSize({250.0f, 0.0f});
    // `EndPopup` may be called only when `BeginPopup` returned true, hence the return here.
    if (!ImGui::BeginPopup(popup)) return false;
    auto item = [&](std::string_view id, std::string_view icon, std::string_view label) {
        bool clicked = false;
        place_widget(env, id, [&](WidgetUi& w) {
            const Response r = menu_item(w, env.palette, MenuItem{icon, label, {}, false, true, std::nullopt});
            clicked = r.clicked;
            return r.rect;
        });
        return clicked;
    };
    if (item("tpl-save", kSaveGlyph, "Save as")) {
        // The save dialog works from the chart, not from this working copy, so the style has to be
        // on the chart before the request is posted.
        set_chart_style(cx.chart, working);
        cx.open_requests.push_back(OpenRequest::save_template(false));
        replaced = true;
        ImGui::CloseCurrentPopup();
    }
    if (item("tpl-defaults", kResetGlyph, "Apply defaults")) {
        // Only the working copy is reset here; `changed` makes the dialog's body put it on the
        // chart.
        working = ChartStyle{};
        changed = true;
        ImGui::CloseCurrentPopup();
    }
    const auto rows_it = cx.workspace.templates.find("chart");
    if (rows_it != cx.workspace.templates.end() && !rows_it->second.empty()) {
        dialog_section_label(env, "SAVED");
        const auto rows = rows_it->second;  // a copy: the buttons below change the list
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            // The star and the bin use the same ids in each row, so the row's index is pushed to
            // keep them apart.
            ImGui::PushID(int(i));
            const float x0 = ImGui::GetCursorPosX();
            // Clicking would normally close the menu; the flag leaves that to the code below, so a
            // template that can't be read keeps the menu open and the style as it was. The label
            // is 250 - 80 = 170 wide and the star starts 174 from the row's left edge, so they do
            // not overlap.
            if (ImGui::Selectable(chart_template_label(row.name, row.is_default).c_str(), false,
                                  ImGuiSelectableFlags_DontClosePopups, {250.0f - 80.0f, 26.0f})) {
                if (auto style = read_chart_style(row.json)) {
                    working = std::move(*style);
                    changed = true;
                    ImGui::CloseCurrentPopup();
                }
            }
            // The star (filled while the row is the default) and the bin, from the right edge leftwards.
            ImGui::SameLine(x0 + 250.0f - 76.0f);
            bool star = false, bin = false;
            place_widget(env, "tpl-star", [&](WidgetUi& w) {
                const Response r =
                    icon_button(w, env.palette, kStarGlyph,
                                row.is_default ? "Stop using as default" : "Use for new charts", row.is_default, 24.0f);
                star = r.clicked;
                return r.rect;
            });
            ImGui::SameLine(0.0f, 4.0f);
            place_widget(env, "tpl-bin", [&](WidgetUi& w) {
                const Response r = icon_button(w, env.palette, kBinGlyph, "Delete", false, 24.0f);
                bin = r.clicked;
                return r.rect;
            });
            // Neither button sets `changed`, because the working style stays the same. The results
            // are dropped, so a failure shows no message here.
            if (star) (void)set_default_chart_template(can_write, cx.workspace, row.name, row.is_default);
            else if (bin) (void)core::delete_template(can_write, cx.workspace, "chart", row.name);
            ImGui::PopID();
        }
    }
    ImGui::EndPopup();
    return changed;
}

// Page 0 and any number above 3 show the "Symbol" page, so an out-of-range page still draws
// something.
bool chart_style_page(DialogEnv& env, std::uint8_t page, ChartStyle& style, const date::time_zone* exchange_zone) {
    switch (page) {
        case 1: return status_line_page(env, style);
        case 2: return scales_page(env, style);
        case 3: return canvas_page(env, style);
        default: return chart_symbol_page(env, style, exchange_zone);
    }
}

// Draws the page list, the chosen page and the footer, then settles the outcome at the end. Edits
// go to `working_style` first and reach the chart in the same call.
bool chart_settings_body(core::StoreWrite can_write, ChartSettingsState& s, const ChartSettingsContext& cx,
                         DialogEnv& env) {
    Chart& chart = cx.chart;
    bool changed = false;
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    // A page number above 3 highlights the first row, matching the page that `chart_style_page`
    // falls back to. A click takes effect at once, since the page is drawn after the list.
    for (std::size_t i = 0; i < std::size(kPages); ++i)
        if (page_row(env, i, s.page == i || (i == 0 && s.page > 3))) s.page = std::uint8_t(i);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, 0.0f);
    {
        ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // The divider is one pixel wide with 8 pixels on each side, which makes the 17 reserved
        // below. Its height matches the page's 440.
        painter.rect_filled(Rect{{at.x + 8.0f, at.y}, {at.x + 9.0f, at.y + 440.0f}}, env.palette[kBorder], 0.0f);
        ImGui::Dummy({17.0f, 440.0f});
    }
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::BeginChild("##chart-page", {0.0f, 440.0f}, ImGuiChildFlags_None, ImGuiWindowFlags_NavFlattened);
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x - 12.0f);
    changed |= chart_style_page(env, s.page, s.working_style, chart.exchange_zone);
    ImGui::PopItemWidth();
    ImGui::EndChild();
    dialog_separator(env);
    bool replaced = false;
    changed |= chart_settings_template_menu(can_write, env, cx, s.working_style, replaced);
    same_line();
    // The room kept for the footer is both buttons plus 8 for the gap: widths of 70 and 50 would
    // reserve 128.
    push_right(dialog_button_width(env, "Cancel") + dialog_button_width(env, "Ok") + 8.0f);
    const bool cancel = dialog_button(env, ActionKind::Secondary, true, "Cancel");
    same_line();
    const bool ok = dialog_button(env, ActionKind::Primary, true, "Ok");
    // Comes before the other outcomes: the menu has already put the style on the chart, and
    // closing here must not revert it.
    if (replaced) return true;
    if (changed) set_chart_style(chart, s.working_style);
    // Tested after the change is applied, so if both happen in one frame the opening style wins.
    if (cancel) {
        set_chart_style(chart, s.initial_style);
        return true;
    }
    // "Ok" has nothing left to write, because each change was put on the chart as it was made.
    return ok;
}

}  // namespace orv::app
