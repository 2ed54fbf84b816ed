/*
 * Shows a floating bar of controls for the selected drawing and applies what the user does there.
 * In each frame show_drawing_bar clones the drawing, and the controls edit that working copy or
 * raise flags in the context; after the window is closed the flags are acted on and the copy is
 * committed against the unchanged one. Controls are laid out from left to right through
 * DrawingBarRow::take, whose running x also gives the bar's width. That width, the bar's top and
 * the extra line for a refused number live in the UI memory under a key per chart and drawing, and
 * the next frame reads them.
 */
#include "app/chart/drawing_ui/drawing_bar.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/drawing_bar_state.hpp"
#include "app/chart/draw/chart_images_state.hpp"
#include "app/chart/view/pane_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/chart/draw/table_cells.hpp"
#include "app/chart/drawing_ui/bar_controls.hpp"
#include "app/chart/mod/drawing_edit.hpp"
#include "app/chart/view/drawing_delete.hpp"
#include "app/chart/drawing_ui/post_link.hpp"
#include "app/chart/drawing_ui/image_pick_apply.hpp"
#include "app/chart/mod/drawing_defaults.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/window/desktop.hpp"
#include "app/window/window.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/widgets/colour_swatch.hpp"
#include "app/widgets/number_text.hpp"
#include "app/widgets/text_field.hpp"
#include "app/widgets/widget_ui.hpp"
#include "app/notes/save_notice.hpp"
#include "base/text.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace orv::app {

namespace {

constexpr float kBarControl = 26.0f;
constexpr float kBarMenuMaxWidth = 320.0f;
// Sixteen rows of 19 make 304.
constexpr float kBarIconRowHeight = 19.0f;
constexpr FontSpec kBarKindFont{FontFamily::Medium, 12.5f};
constexpr FontSpec kBarControlFont{FontFamily::Proportional, 13.0f};
constexpr std::string_view kBarLockTip = "Lock";
constexpr std::string_view kBarSaveStyleTip = "Use this style for new drawings of this kind";
constexpr std::string_view kBarRemoveTip = "Remove (Delete)";
constexpr std::string_view kBarAlertTip = "Add alert";

// The lines an alert can follow.
bool drawing_can_alert(DrawTool t) {
    return t == DrawTool::TrendLine || t == DrawTool::Ray || t == DrawTool::ExtendedLine ||
           t == DrawTool::HorizontalLine || t == DrawTool::HorizontalRay;
}
constexpr std::string_view kBarCounterclockwiseTip = "Counterclockwise";
constexpr std::string_view kBarExtendLeftTip = "Extend left";
constexpr std::string_view kBarIconSizeTip = "Icon size";
constexpr std::string_view kBarTransparencyTip = "Image transparency";
constexpr std::string_view kEditCells = "Edit cells";
constexpr std::string_view kChooseImage = "Choose image";
constexpr std::string_view kReplaceImage = "Replace image";
constexpr float kBarRefusedRoom = 16.0f;  // the line a refusing field writes under itself
constexpr std::string_view kLoadingImage = "Loading image\u2026";
constexpr std::string_view kLinkHint = "X or TradingView URL";
constexpr std::string_view kLinkRefused = "Use a public post or idea URL";
constexpr std::string_view kCaptionHint = "Caption";
constexpr std::string_view kOpenSource = "Open source";
// The order must follow the values of LineStyle, because bar_stroke_list indexes this array with
// the style and casts the index back.
constexpr std::string_view kBarLineNames[] = {"Solid", "Dashed", "Dotted"};
constexpr std::size_t kBarMaxLinkBytes = 2048;

// bar_key mixes the chart's index with the drawing's id, so a menu opened for one drawing does not
// count as open for another.
WidgetId bar_id(const DrawingBarContext& c, std::string_view what) { return derived_id(WidgetId(c.bar_key), what); }

// The link typed but refused, kept while nothing else is committed.
struct PendingLink {
    std::string text;
};

void bar_hover_text(std::string_view text) {
    // Asks about the last ImGui item, so it must be called straight after the field it describes.
    if (ImGui::IsItemHovered()) hover_text(Response{.hovered = true}, text);
}

void bar_separator(DrawingBarRow& row, const ThemePalette& p) {
    paint_bar_separator(row.painter, p, row.take(9.0f, 22.0f));
}

void bar_kind_label(DrawingBarRow& row, const DrawingBarContext& c) {
    const std::string_view label = drawing_tool_label(c.drawing_kind);
    const Vec2 size = row.painter.text_size(kBarKindFont, label);
    const Rect r = row.take(size.x, size.y);
    row.painter.text(r.min, kBarKindFont, c.palette[kWeakText], label);
}

bool bar_toggle(DrawingBarRow& row, const DrawingBarContext& c, std::string_view name, char32_t glyph,
                std::string_view tip, bool& flag) {
    WidgetEnv env{row.ui, row.painter, c.palette};
    // The flag serves twice: it gives the button its pressed look and is flipped by a click, so
    // the new state shows from the next frame.
    if (!icon_button(env, row.take(kBarControl, kBarControl), bar_id(c, name), icon::text(glyph), tip, flag).clicked)
        return false;
    flag = !flag;
    return true;
}

bool bar_plain_button(DrawingBarRow& row, const DrawingBarContext& c, std::string_view name, char32_t glyph,
                      std::string_view tip) {
    WidgetEnv env{row.ui, row.painter, c.palette};
    return icon_button(env, row.take(kBarControl, kBarControl), bar_id(c, name), icon::text(glyph), tip, false).clicked;
}

// A drop-down: a box with the current value and a caret; its list opens under it.
template <class Body>
void bar_drop_down(DrawingBarRow& row, const DrawingBarContext& c, std::string_view name, float width,
                   std::string_view shown, Body&& body) {
    // Wide enough that the text ends before the caret's 20 points.
    const Vec2 ts = row.painter.text_size(kBarControlFont, shown);
    // 7 points before the text, 4 after it and 20 for the caret. A text 30.5 wide needs 61.5,
    // which becomes 62 and wins over a `width` of 50.
    const Rect r = row.take(std::max(width, std::ceil(7.0f + ts.x + 4.0f + 20.0f)), kBarControl);
    // The box and its menu share this id; opening, closing and painting the list all depend on it
    // being the same.
    const WidgetId id = bar_id(c, name);
    const Response resp = interact(r, id, Sense::Click);
    const ThemePalette& p = c.palette;
    const bool open = menu_open(row.ui, id);
    row.painter.rect_filled(r, resp.hovered || open ? p[kFloating] : p[kPanel], 6.0f);
    row.painter.rect_stroke(r, p[kBorder], 6.0f, 1.0f);
    row.painter.text({r.min.x + 7.0f, r.center().y - ts.y * 0.5f}, kBarControlFont, p[kStrongText], shown);
    const std::string caret = icon::text(open ? icon::kCaretUp : icon::kCaretDown);
    const FontSpec caret_font{FontFamily::Proportional, 12.0f};
    const Vec2 cs = row.painter.text_size(caret_font, caret);
    row.painter.text({r.max.x - 10.0f - cs.x * 0.5f, r.center().y - cs.y * 0.5f}, caret_font, p[kStrongText], caret);
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    if (resp.clicked) toggle_menu(row.ui, id, r);
    click_staged_menu(row.ui, "drawing-bar", r);
    // The list is 60 wider than the box's least width, within 120 and 320: a width of 50 gives 120
    // and one of 90 gives 150.
    menu_popup(row.ui, row.fonts, p, id, std::clamp(width + 60.0f, 120.0f, kBarMenuMaxWidth), true, body);
}

void bar_width_list(DrawingBarRow& row, DrawingBarContext& c) {
    DrawStyle& s = c.working_copy.style;
    // `s` refers to the working copy, so a choice from the list reaches the drawing with the
    // commit at the end of the frame. A width that is not among the choices is still shown in the
    // box, with no row marked.
    bar_drop_down(row, c, "width", 50.0f, std::to_string(s.width) + "px", [&](MenuBody& m) {
        for (std::uint8_t w : bar_width_choices(c.drawing_kind))
            if (menu_item(m.env, m.row(kMenuRowHeight), bar_id(c, "width" + std::to_string(w)), {},
                          std::to_string(w) + "px", {}, s.width == w)
                    .clicked)
                s.width = w;
    });
}

void bar_stroke_list(DrawingBarRow& row, DrawingBarContext& c) {
    DrawStyle& s = c.working_copy.style;
    // Keeps the index inside the three names; a higher value shows as "Dotted", in line with the
    // stroke functions, which paint dots for anything neither solid nor dashed.
    const auto current = std::min<std::size_t>(std::size_t(s.line), 2);
    bar_drop_down(row, c, "stroke", 70.0f, kBarLineNames[current], [&](MenuBody& m) {
        for (std::size_t i = 0; i < 3; ++i)
            if (menu_item(m.env, m.row(kMenuRowHeight), bar_id(c, kBarLineNames[i]), {}, kBarLineNames[i], {},
                          current == i)
                    .clicked)
                s.line = static_cast<LineStyle>(i);
    });
}

std::string bar_icon_face(DrawIcon icon) {
    const DrawIconInfo info = draw_icon_info(icon);
    return icon::text(info.glyph) + " " + std::string(info.label);
}

void bar_icon_list(DrawingBarRow& row, DrawingBarContext& c) {
    DrawStyle& s = c.working_copy.style;
    bar_drop_down(row, c, "icon", 90.0f, bar_icon_face(s.icon), [&](MenuBody& m) {
        // Relies on the icons having the values 0 to 15 without gaps.
        for (int i = 0; i < 16; ++i) {
            const auto icon = static_cast<DrawIcon>(i);
            // Sixteen rows kept within the list's 320 px.
            if (menu_item(m.env, m.row(kBarIconRowHeight), bar_id(c, "icon" + std::to_string(i)), {},
                          bar_icon_face(icon), {}, s.icon == icon)
                    .clicked &&
                s.icon != icon)
                s.icon = icon;
        }
    });
    const Rect r = row.take(64.0f, kBarControl);
    // take only reserves room in the row. ImGui fields go where ImGui's own cursor is, so it has
    // to be moved there first.
    ImGui::SetCursorScreenPos({r.min.x, r.min.y});
    // An icon keeps its size in the style's font field. drag_int works on a 64-bit value, so the
    // size is copied out and clamped to 12..64 before it is narrowed back to a byte.
    std::int64_t size = s.font;
    DialogEnv env{row.ui, row.fonts, c.palette};
    if (drag_int(env, "icon-size", size, 0.2, 12, 64, r.width(), "px"))
        s.font = std::uint8_t(std::clamp<std::int64_t>(size, 12, 64));
    bar_hover_text(kBarIconSizeTip);
}

void bar_text_entry(DrawingBarRow& row, DrawingBarContext& c, std::string_view hint) {
    const Rect r = row.take(140.0f, kBarControl);
    ImGui::SetCursorScreenPos({r.min.x, r.min.y});
    kept_text_field("##text", std::string(hint).c_str(), c.working_copy.text, r.width());
    // A drawing just placed has no text yet: what the user types next is its text.
    focus_field_when_appearing(row.ui, bar_id(c, "bar-text"), c.working_copy.text.empty());
}

// Edits the table's shape and its cells in one popup. The order matters: the number fields are
// read first, the table is reshaped to them, and the grid is then measured and drawn from the new
// shape.
void bar_cell_editor(DrawingBarContext& c, MenuBody& m, FontAtlas& fonts) {
    std::optional<ChartTable>& table = c.working_copy.table;
    give_default_table(table);
    const auto [rows_now, columns_now] = chart_table_shape(table);
    std::int64_t rows = rows_now, columns = columns_now;
    ImGui::SetCursorScreenPos({m.area.min.x, m.y});
    const float half = (m.area.width() - 6.0f) * 0.5f;
    DialogEnv env{m.env.ui, fonts, c.palette};
    const float fields_top = m.y;
    drag_int(env, "rows", rows, 0.05, 1, kTableMaxSide, half, {}, "Rows ");
    // The line a field writes under itself when it refuses its text moves the cells down.
    float fields_bottom = ImGui::GetItemRectMax().y;
    ImGui::SameLine(0.0f, 6.0f);
    drag_int(env, "columns", columns, 0.05, 1, kTableMaxSide, half, {}, "Columns ");
    fields_bottom = std::max(fields_bottom, ImGui::GetItemRectMax().y);
    // Runs while the editor is open, whether or not a number changed, so the grid below always has
    // the rows and columns its size is computed from.
    reshape_chart_table(table, int(rows), int(columns));
    m.space(std::max(ImGui::GetFrameHeight(), fields_bottom - fields_top) + 6.0f);
    const ImGuiStyle& style = ImGui::GetStyle();
    // 94 is the cell width used by table_cell_fields. With a spacing and padding of 8, three
    // columns need 314 and fit, while four need 416 and scroll.
    const float content_w =
        float(columns) * 94.0f + float(columns - 1) * style.ItemSpacing.x + 2.0f * style.WindowPadding.x;
    const float content_h =
        float(rows) * (ImGui::GetFrameHeight() + style.ItemSpacing.y) + 2.0f * style.WindowPadding.y;
    // A horizontal scrollbar takes its height from inside the child window. Adding it when the
    // grid is wider than 404 keeps the bar off the last visible row.
    const ImVec2 size{std::min(content_w, 404.0f),
                      std::min(content_h, 218.0f) + (content_w > 404.0f ? style.ScrollbarSize : 0.0f)};
    ImGui::SetCursorScreenPos({m.area.min.x, m.y});
    ImGui::BeginChild("##cells", size, false, ImGuiWindowFlags_HorizontalScrollbar);
    table_cell_fields(c.working_copy.id, *table);
    // ImGui requires EndChild whatever BeginChild returned, so the cells are drawn without a test
    // around them.
    ImGui::EndChild();
    m.space(size.y);
}

void bar_cells_button(DrawingBarRow& row, DrawingBarContext& c) {
    WidgetEnv env{row.ui, row.painter, c.palette};
    const Vec2 size = pill_button_size(row.painter, kEditCells);
    const Rect r = row.take(size.x, size.y);
    const WidgetId id = bar_id(c, "cells");
    if (pill_button(env, r, id, kEditCells, menu_open(row.ui, id)).clicked) toggle_menu(row.ui, id, r);
    // The popup's 410 has to stay above the 404 to which the editor limits the grid.
    menu_popup(row.ui, row.fonts, c.palette, id, 410.0f, false, [&](MenuBody& m) { bar_cell_editor(c, m, row.fonts); });
}

void bar_picture(DrawingBarRow& row, DrawingBarContext& c) {
    const auto& image = c.working_copy.image;
    const std::string_view label = c.image_busy ? kLoadingImage : image ? kReplaceImage : kChooseImage;
    WidgetEnv env{row.ui, row.painter, c.palette, !c.image_busy};
    const Vec2 size = pill_button_size(row.painter, label);
    const Response r = pill_button(env, row.take(size.x, size.y), bar_id(c, "picture"), label, false,
                                   image ? std::string_view(image->name) : std::string_view{});
    // The click leaves just a flag; show_drawing_bar starts the pick after the frame's edits are
    // committed.
    if (r.clicked && !c.image_busy) c.choose_image = true;
    if (!image) return;
    const Rect t = row.take(60.0f, kBarControl);
    ImGui::SetCursorScreenPos({t.min.x, t.min.y});
    DrawStyle& s = c.working_copy.style;
    // Read from the fill's alpha in each frame and written back only when the field reports a
    // change. That write replaces the whole fill, so its colour bytes become white.
    std::int64_t transparency = image_transparency(s.fill);
    DialogEnv field{row.ui, row.fonts, c.palette};
    if (drag_int(field, "transparency", transparency, 0.3, 0, 100, t.width(), "%"))
        s.fill = image_fill_for_transparency(int(transparency));
    bar_hover_text(kBarTransparencyTip);
}

// A typed link ends in one of three ways: a recognised one is stored, a blank one clears the
// reference, and anything else is kept as pending text while the drawing holds on to its previous
// reference.
void bar_post_link(DrawingBarRow& row, DrawingBarContext& c) {
    Drawing& d = c.working_copy;
    UiMemory& memory = row.ui.memory();
    // The revision is part of the key, so once the drawings change the pending text is no longer
    // found and the field shows the stored URL again.
    const WidgetId key = derived_id(WidgetId(c.bar_key ^ (c.drawings_revision * 0x9E3779B97F4A7C15ull)), "post-link");
    const PendingLink* pending = memory.find<PendingLink>(key);
    std::string field = pending ? pending->text : d.reference ? d.reference->url : std::string{};
    const Rect r = row.take(190.0f, kBarControl);
    ImGui::SetCursorScreenPos({r.min.x, r.min.y});
    // Pending text was refused in an earlier frame, so the message stays until the field gives a
    // link that parses or a blank.
    bool valid = !pending;
    if (text_field("##link", std::string(kLinkHint).c_str(), field, r.width(), kBarMaxLinkBytes)) {
        if (auto link = parse_social_post_url(field)) {
            d.reference = std::move(*link);
            memory.forget<PendingLink>(key);
            valid = true;
        } else if (base::trim(field).empty()) {
            d.reference.reset();
            memory.forget<PendingLink>(key);
            valid = true;
        } else {
            memory.put(key, PendingLink{field});
            valid = false;
        }
    }
    if (!valid) {
        const Vec2 size = row.painter.text_size(kBarControlFont, kLinkRefused);
        // The message takes room in the row like a control, pushing the caption and the button to
        // the right and widening the bar.
        const Rect h = row.take(size.x, size.y);
        row.painter.text(h.min, kBarControlFont, c.palette[kDown], kLinkRefused);
    }
    const Rect cap = row.take(120.0f, kBarControl);
    ImGui::SetCursorScreenPos({cap.min.x, cap.min.y});
    kept_text_field("##caption", std::string(kCaptionHint).c_str(), d.text, cap.width());
    // The button is off while refused text is showing, even if an older reference is still stored,
    // so it cannot open a link other than the one in the field.
    WidgetEnv env{row.ui, row.painter, c.palette, valid && d.reference.has_value()};
    const Vec2 size = pill_button_size(row.painter, kOpenSource);
    // Testing env.enabled also guards the access to d.reference, which may be empty. The stored
    // URL is parsed once more, and the link opened is the one that the parse returns.
    if (pill_button(env, row.take(size.x, size.y), bar_id(c, "open-source"), kOpenSource, false).clicked && env.enabled)
        if (auto checked = parse_social_post_url(d.reference->url)) open_link(checked->url);
}

void bar_extend_and_labels(DrawingBarRow& row, DrawingBarContext& c) {
    const BarToggles t = bar_toggles(c.drawing_kind);
    DrawStyle& s = c.working_copy.style;
    if (t.extend_left) bar_toggle(row, c, "extend-left", icon::kArrowLineLeft, kBarExtendLeftTip, s.extend_left);
    if (!t.extend_right.empty())
        bar_toggle(row, c, "extend-right", icon::kArrowLineRight, t.extend_right, s.extend_right);
    if (!t.labels.empty()) bar_toggle(row, c, "labels", icon::kTag, t.labels, s.labels);
}

}  // namespace

// Reserves the next place in the row, centred on its height, and moves x past it. The 6 point gap
// comes before all but the first item: after a label 60 wide, a separator of 9 covers 66 to 75 and
// the next control starts at 81. Call it only for something that will be painted, or a hole is
// left.
Rect DrawingBarRow::take(float width, float item_height) {
    if (x > 0.0f) x += 6.0f;
    const float top = origin.y + (height - item_height) * 0.5f;
    const Rect r{{origin.x + x, top}, {origin.x + x + width, top + item_height}};
    x += width;
    return r;
}

// The order of the calls is the order on screen. Style, text and lock changes go into the working
// copy, while the buttons near the end set flags for show_drawing_bar.
void drawing_properties_editor(DrawingBarRow& row, DrawingBarContext& c) {
    const DrawTool kind = c.drawing_kind;
    DrawStyle& s = c.working_copy.style;
    bar_kind_label(row, c);
    bar_separator(row, c.palette);
    if (bar_shows_colour(kind))
        color_swatch_button(row.ui, row.fonts, row.painter, c.palette, row.take(kBarControl, kBarControl),
                            bar_id(c, "colour"), s.color);
    if (bar_shows_fill(kind))
        color_swatch_button(row.ui, row.fonts, row.painter, c.palette, row.take(kBarControl, kBarControl),
                            bar_id(c, "fill"), s.fill);
    if (bar_shows_width(kind)) bar_width_list(row, c);
    if (bar_shows_stroke(kind)) bar_stroke_list(row, c);
    if (kind == DrawTool::FibSpiral)
        bar_toggle(row, c, "direction", icon::kArrowCounterClockwise, kBarCounterclockwiseTip, s.counterclockwise);
    if (const std::string_view hint = bar_text_hint(kind); !hint.empty()) bar_text_entry(row, c, hint);
    if (kind == DrawTool::Icon) bar_icon_list(row, c);
    if (kind == DrawTool::Table) bar_cells_button(row, c);
    if (kind == DrawTool::Image) bar_picture(row, c);
    if (kind == DrawTool::SocialPost) bar_post_link(row, c);
    bar_extend_and_labels(row, c);
    bar_separator(row, c.palette);
    // The glyph is chosen before the toggle can flip the flag, so a click changes the padlock in
    // the next frame.
    bar_toggle(row, c, "lock", c.working_copy.locked ? icon::kLockSimple : icon::kLockSimpleOpen, kBarLockTip,
               c.working_copy.locked);
    if (bar_plain_button(row, c, "save-style", icon::kStar, kBarSaveStyleTip)) c.save_style = true;
    if (drawing_can_alert(kind) && bar_plain_button(row, c, "alert", icon::kBellSimple, kBarAlertTip))
        c.add_alert = true;
    if (bar_plain_button(row, c, "remove", icon::kTrash, kBarRemoveTip)) c.remove_drawing = true;
}

Vec2 drawing_bar_place(Rect chart, Vec2 bar_size, std::optional<Rect> legend, std::optional<Rect> drawing,
                       std::optional<float> kept_top) {
    // Centred on the chart; a bar wider than the chart sticks out equally on both sides.
    float x = (chart.min.x + chart.max.x) * 0.5f - bar_size.x * 0.5f;
    if (chart.width() > bar_size.x + 16.0f) x = std::clamp(x, chart.min.x + 8.0f, chart.max.x - 8.0f - bar_size.x);
    // Tried in this order: near the top, just under the legend, near the bottom. In a chart from 0
    // to 600 with a bar 34 high, the first is 44 and the last 522. Without a legend the second
    // repeats the first.
    std::array<float, 3> tops{chart.min.y + 44.0f, legend ? legend->max.y + 8.0f : chart.min.y + 44.0f,
                              chart.max.y - 44.0f - bar_size.y};
    // Rectangles that merely touch do not meet, and an absent one meets nothing.
    const auto meets = [](Rect a, std::optional<Rect> b) {
        return b && a.min.x < b->max.x && b->min.x < a.max.x && a.min.y < b->max.y && b->min.y < a.max.y;
    };
    // The kept place is tested against the chart and the legend but not the drawing, so that the
    // bar does not jump away while the drawing is dragged beneath it.
    if (kept_top && *kept_top >= chart.min.y && *kept_top + bar_size.y <= chart.max.y &&
        !meets({{x, *kept_top}, {x + bar_size.x, *kept_top + bar_size.y}}, legend))
        return {x, *kept_top};
    std::optional<float> off_legend;
    for (const float top : tops) {
        if (top < chart.min.y || top + bar_size.y > chart.max.y) continue;
        const Rect box{{x, top}, {x + bar_size.x, top + bar_size.y}};
        if (meets(box, legend)) continue;
        if (!meets(box, drawing)) return {x, top};
        // Remembers the first place that covers nothing but the drawing, for when no place is
        // clear of both.
        if (!off_legend) off_legend = top;
    }
    // If nothing fits, the top place is used although it may cover the legend or leave the chart.
    return {x, off_legend.value_or(tops[0])};
}

// Returns a request holding the drawing's id when an alert was asked for, and an empty one in all
// other cases. It has to run in each frame in which the bar should show.
DrawingBarRequest show_drawing_bar(core::StoreWrite can_write, const DrawingBarHost& host, WindowFrame& frame) {
    Chart& chart = host.chart;
    ChartUiState& state = host.chart_ui;
    if (!state.selected_drawing) return {};
    const auto it = std::find_if(chart.drawings.begin(), chart.drawings.end(),
                                 [&](const Drawing& d) { return d.id == *state.selected_drawing; });
    // The selected drawing is gone, so the selection is cleared rather than looked up again in
    // later frames.
    if (it == chart.drawings.end()) {
        state.selected_drawing.reset();
        return {};
    }
    // Nor while a dialog, the settings or the market map take the chart's place, or the chart has no height left.
    const auto& shown = state.chart_rect;
    if (host.covered || shown[3] - shown[1] < 1.0f) return {};
    // Kept as it was, for the commit to compare with. The code below takes the id and the kind
    // from this copy and no longer uses `it`, which a change to the list could invalidate.
    const Drawing unchanged = drawing_clone(*it);
    DrawingBarContext ctx;
    ctx.drawing_kind = unchanged.tool;
    ctx.palette = host.palette;
    ctx.working_copy = drawing_clone(unchanged);
    // Adding 1 keeps the first chart from contributing a plain zero.
    ctx.bar_key = (host.chart_index + 1) * 0x9E3779B97F4A7C15ull ^ (unchanged.id * 0xC2B2AE3D27D4EB4Full);
    ctx.drawings_revision = chart.drawings_revision;
    ctx.image_busy = chart_image_pick_pending(host.chart_images);

    UiContext& ui = frame.ui;
    const auto& area = state.chart_rect;
    const WidgetId width_key = derived_id(WidgetId(ctx.bar_key), "bar-width");
    const float* last_width = ui.memory().find<float>(width_key);
    // In a drawing's first frame no width is known yet, so the bar is laid out from 0 and the real
    // width is stored at the end.
    const float width = last_width ? *last_width : 0.0f;
    // A field of the bar that refuses its text writes why under itself: the
    // bar grows a line for it.
    const WidgetId refused_key = derived_id(WidgetId(ctx.bar_key), "bar-refused");
    const bool* refused_before = ui.memory().find<bool>(refused_key);
    const float height = 34.0f + (refused_before && *refused_before ? kBarRefusedRoom : 0.0f);
    const auto rect_of = [](const std::array<float, 4>& r) -> std::optional<Rect> {
        // Four zeros stand for no rectangle, so the placing code has nothing to avoid.
        if (r == std::array<float, 4>{}) return std::nullopt;
        return Rect{{r[0], r[1]}, {r[2], r[3]}};
    };
    // The bar stays where it stood while its drawing is selected, from the
    // first frame that knew its width (the one before it is measured).
    const WidgetId top_key = derived_id(WidgetId(ctx.bar_key), "bar-top");
    const float* kept_top = last_width ? ui.memory().find<float>(top_key) : nullptr;
    const Vec2 at = drawing_bar_place(Rect{{area[0], area[1]}, {area[2], area[3]}}, {width, height},
                                      rect_of(state.legend_rect), rect_of(state.selected_drawing_rect),
                                      kept_top ? std::optional<float>(*kept_top) : std::nullopt);
    if (last_width) ui.memory().put(top_key, at.y);
    ImGui::SetNextWindowPos({at.x, at.y});
    // ImGui fits a window to its content along an axis given as 0; the floor of 8 prevents that in
    // the first frame.
    ImGui::SetNextWindowSize({std::max(width, 8.0f), height});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(kDrawingBarId.data(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The background needs the final width, which is known only after the controls are laid out.
    // They are therefore drawn on channel 1 first, the background follows on channel 0, and the
    // merge puts it underneath.
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    ImGuiPainter painter(list, frame.fonts);
    // Fields such as "##text" have fixed names, so without this scope two drawings would share
    // their editing state. The mask keeps the value within a non-negative int.
    ImGui::PushID(static_cast<int>(ctx.bar_key & 0x7FFFFFFF));
    // The row is 26 high, the same as kBarControl, even when the bar has grown by a line; the
    // controls stay put and the extra room lies below them.
    DrawingBarRow row{ui, frame.fonts, painter, {at.x + 8.0f, at.y + 4.0f}, 34.0f - 8.0f};
    drawing_properties_editor(row, ctx);
    ImGui::PopID();
    const bool refused_now = number_refused(ui);
    // 8 points of margin on the left, where the row starts, and 8 on the right.
    const float new_width = row.x + 16.0f;
    list->ChannelsSetCurrent(0);
    const Rect box{at, {at.x + new_width, at.y + height}};
    // The shadow reaches outside the window, and the box may be wider than the window was made
    // from last frame's width; the window's own clip would cut both.
    list->PushClipRectFullScreen();
    const ThemePalette& p = ctx.palette;
    painter.shadow(box.translated({0.0f, 6.0f}), 10.0f, 18.0f, p.dark ? Rgba{0, 0, 0, 150} : Rgba{16, 24, 32, 26});
    painter.rect_filled(box, p[kFloating], 10.0f);
    painter.rect_stroke(box, p[kBorder], 10.0f, 1.0f);
    list->PopClipRect();
    list->ChannelsMerge();
    ImGui::End();
    ImGui::PopStyleVar(2);
    ui.memory().put(width_key, new_width);
    ui.memory().put(refused_key, refused_now);
    // The window of this frame was sized with the stored width, so a different one needs another
    // frame to show properly.
    if (new_width != width || refused_now != (refused_before && *refused_before)) ui.request_repaint();

    // Removing returns before the commit, so other edits of this frame go no further than the
    // working copy.
    if (ctx.remove_drawing) {
        delete_selected_drawing(chart, state);
        return {};
    }
    // An alert request leaves before the commit as well.
    if (ctx.add_alert) return {unchanged.id};
    // Takes the style from the working copy, so a change made in this same frame is part of the
    // new default. The commit below still runs.
    if (ctx.save_style)
        note_save(host.notes, "drawing defaults",
                  save_drawing_style_default(can_write, host.workspace, host.drawing_styles, ctx.drawing_kind,
                                             ctx.working_copy.style));
    commit_drawing_edit(chart, host.bar.last_drawing_edit, unchanged, ctx.working_copy, ui.now());
    // Choosing a bar_picture needs the desktop's file dialog; a headless run never opens one.
    if (ctx.choose_image && !std::getenv("ORVANTIS_HEADLESS"))
        request_chart_image(host.chart_images, chart, unchanged.id);
    return {};
}

}  // namespace orv::app
