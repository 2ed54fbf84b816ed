/*
 * Lays out, paints and handles the drawing toolbar in one pass, in the immediate style of Dear
 * ImGui. drawing_toolbar scrolls and clips the column, walks down it with one running y, then runs
 * the pop-ups whose ids its buttons toggle. A tool picked in the column, a pop-up or the icon grid
 * goes through select_drawing_tool, while the mode buttons flip the caller's flags through the
 * references in DrawingToolbarContext. Scrolling relies on a content height worked out beforehand,
 * so a button or separator added to the column must be added to that constant too.
 */
#include "app/chart/drawing_ui/toolbar.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/drawing_delete.hpp"
#include "app/chart/drawing_ui/select_tool.hpp"
#include "app/chart/mod/drawing_defaults.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/chart/drawing_ui/tool_shortcuts.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/scroll_area.hpp"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace orv::app {

namespace {

// Indexed by the value of ToolGroup, so the order here must follow the enumerators. The loops in
// drawing_toolbar count to the same eight.
constexpr std::string_view kToolGroupTitles[] = {"Cursors",
                                                 "Trend line tools",
                                                 "Gann and Fibonacci tools",
                                                 "Patterns",
                                                 "Forecasting and measurement tools",
                                                 "Geometric shapes",
                                                 "Annotation tools",
                                                 "Icons"};
constexpr std::string_view kToolbarMeasureTip = "Measure (or Shift+drag)";
constexpr std::string_view kToolbarZoomTip = "Zoom in (drag a range)";
constexpr std::string_view kToolbarMagnetTip = "Magnet mode: snap to open, high, low, close";
constexpr std::string_view kToolbarStayTip = "Stay in drawing mode";
constexpr std::string_view kToolbarLockTip = "Lock all drawings";
constexpr std::string_view kToolbarHideTip = "Hide all drawings (Ctrl Alt H)";
constexpr std::string_view kToolbarRemoveTip = "Remove drawings or indicators";
constexpr std::string_view kToolbarMoreTip = "More tools";
constexpr std::string_view kToolbarFirstTip = "Back to the first tools";

constexpr float kToolbarGap = 2.0f;
constexpr float kToolbarIconButton = 26.0f;
constexpr float kToolbarMargin = 6.0f;
// The 9 px band of the line plus the usual gap, 11 px in all. With it the content height comes to
// 2 * 6 + 15 * (36 + 2) + 3 * 11 = 615 px.
constexpr float kToolbarSeparator = 9.0f + kToolbarGap;
// The strip at the foot of a column too short for its buttons.
constexpr float kToolbarMoreStrip = 24.0f;
// Fifteen buttons in four runs between three separators, a margin above and below.
constexpr float kToolbarContentHeight =
    2.0f * kToolbarMargin + 15.0f * (kDrawingToolButton + kToolbarGap) + 3.0f * kToolbarSeparator;

// The group button and the menu_popup call at the end of drawing_toolbar both take the id from
// here; with differing ids the button would toggle a menu that is not drawn.
WidgetId toolbar_popup_id(ToolGroup g) { return widget_id("dt-group-popup", int(g)); }
WidgetId toolbar_remove_menu_id() { return widget_id("dt-remove-menu"); }

// The plural covers zero as well: "Remove 1 drawing", "Remove 0 drawings".
std::string remove_count_text(std::string_view what, std::size_t n) {
    return "Remove " + std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

// The bottom-right corner zone of a group button opens its pop-up.
bool in_group_corner_zone(Rect r, std::optional<Vec2> pointer) {
    if (!pointer) return false;
    // The zone reaches 11 px into the button and 2 px past its edges. For a 36 px button at the
    // origin it runs from 25 to 38 on both axes, around the small caret painted there.
    return pointer->x >= r.max.x - 11.0f && pointer->x <= r.max.x + 2.0f && pointer->y >= r.max.y - 11.0f &&
           pointer->y <= r.max.y + 2.0f;
}

void toolbar_separator(Painter& painter, const ThemePalette& p, float left, float& y) {
    // Half of the 9 px band, so the line stands in its middle and the gap comes after it.
    const float mid = y + 4.5f;
    painter.line({left + 6.0f, mid}, {left + 48.0f - 6.0f, mid}, p[kBorder], 1.0f);
    y += kToolbarSeparator;
}

std::optional<Vec2> toolbar_pointer() {
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui gives an invalid position when there is no mouse to report; turned into none here, it
    // counts as outside the corner zone.
    if (!ImGui::IsMousePosValid(&io.MousePos)) return std::nullopt;
    return Vec2{io.MousePos.x, io.MousePos.y};
}

void toolbar_group_button(const DrawingToolbarContext& ctx, PanelEnv& env, WidgetEnv& w, ToolGroup g, Rect r) {
    const DrawTool tool = remembered_tool(ctx.tools.group_tools, g);
    const std::string tip = std::string(drawing_tool_label(tool)) + " (" + std::string(tool_group_title(g)) + ")";
    const DrawTool current = ctx.tools.tool;
    // Zoom has a button of its own further down, so its group stays unlit while it is current. The
    // group is left unlit for DatePriceRange too.
    const bool lit =
        drawing_tool_group(current) == g && current != DrawTool::Zoom && current != DrawTool::DatePriceRange;
    const Response resp =
        icon_button(w, r, widget_id("dt-group", int(g)), icon::text(drawing_tool_icon(tool)), tip, lit);
    const std::string caret = icon::text(icon::kCaretDown);
    const FontSpec font{FontFamily::Proportional, 8.0f};
    const Vec2 s = env.painter.text_size(font, caret);
    env.painter.text({r.max.x - 4.5f - s.x * 0.5f, r.max.y - 4.5f - s.y * 0.5f}, font, env.palette[kFaintText], caret);
    // One button does two jobs, told apart by where the pointer is at the click. A click in the
    // corner opens the list and leaves the current tool alone; a click elsewhere selects the
    // remembered tool. A secondary click opens the list from either place.
    const bool corner = in_group_corner_zone(r, toolbar_pointer());
    if (resp.clicked && !corner) select_drawing_tool(ctx.tools, ctx.chart_ui, tool);
    if (resp.secondary_clicked || (resp.clicked && corner)) toggle_menu_beside(env.ui, toolbar_popup_id(g), r);
    // The menu is toggled only when it isn't open yet, since a toggle would close one that is.
    if (take_staged_menu(env.ui, "drawing-tools") && !menu_open(env.ui, toolbar_popup_id(g)))
        toggle_menu_beside(env.ui, toolbar_popup_id(g), r);
}

void toolbar_icon_grid(core::StoreWrite can_write, const DrawingToolbarContext& ctx, MenuBody& menu) {
    // A copy of the Icon tool's default style: a pick changes only its icon, and the other
    // settings are saved back as they were.
    DrawStyle style = new_drawing_style(ctx.drawing_styles, DrawTool::Icon);
    for (int row = 0; row < 2; ++row) {
        const Rect line = menu.row(kToolbarIconButton);
        for (int col = 0; col < 8; ++col) {
            // Cells count along the rows, so row 1, column 3 is icon 11. The DrawIcon values 0 to
            // 15 must therefore run without a gap. A row of eight takes 8 * 26 + 7 * 2 = 222 px,
            // within the pop-up's least width of 230.
            const auto icon = static_cast<DrawIcon>(row * 8 + col);
            const DrawIconInfo info = draw_icon_info(icon);
            const float x = line.min.x + float(col) * (kToolbarIconButton + kToolbarGap);
            const Rect r{{x, line.min.y}, {x + kToolbarIconButton, line.max.y}};
            if (!icon_button(menu.env, r, widget_id("dt-icon", row * 8 + col), icon::text(info.glyph), info.label,
                             style.icon == icon)
                     .clicked)
                continue;
            // The style is saved before the tool is selected, so the Icon tool becomes current
            // with the picked icon already handed over as its default.
            style.icon = icon;
            // Lost, the icon picked is only not remembered: the user sees it placed either way.
            (void)save_drawing_style_default(can_write, ctx.workspace, ctx.drawing_styles, DrawTool::Icon, style);
            select_drawing_tool(ctx.tools, ctx.chart_ui, DrawTool::Icon);
            menu.close = true;
        }
    }
}

// The foot of a column that scrolls: a line where its buttons are cut, and
// a caret that shows where the rest lies; a click takes the column there.
void toolbar_more_strip(PanelEnv& env, WidgetEnv& w, const ScrollView& scroll, Rect strip) {
    env.painter.line({strip.min.x + 6.0f, strip.min.y + 0.5f}, {strip.min.x + 48.0f - 6.0f, strip.min.y + 0.5f},
                     env.palette[kBorder], 1.0f);
    // Anywhere short of the end the button jumps straight to the bottom; at the end it turns into
    // a way back to the top.
    const bool more = scroll.offset < scroll.max_offset;
    // The same sum as for the column's buttons, (48 - 36) / 2 - 2 = 4 px from the left, so this
    // one lines up with them. The two must change together.
    const float x = strip.min.x + (48.0f - kDrawingToolButton) * 0.5f - 2.0f;
    const Rect r{{x, strip.min.y + 2.0f}, {x + kDrawingToolButton, strip.max.y - 1.0f}};
    if (icon_button(w, r, widget_id("dt-scroll-more"), icon::text(more ? icon::kCaretDown : icon::kCaretUp),
                    more ? kToolbarMoreTip : kToolbarFirstTip, false)
            .clicked)
        scroll_area_set(env.ui, scroll, more ? scroll.max_offset : 0.0f);
}

}  // namespace

std::string_view tool_group_title(ToolGroup group) {
    const auto i = static_cast<std::size_t>(group);
    // A value outside the table gets the first title rather than reading past the end.
    return i < std::size(kToolGroupTitles) ? kToolGroupTitles[i] : kToolGroupTitles[0];
}

float drawing_tool_group_popup_width(const Painter& painter, ToolGroup group) {
    float w = 230.0f;
    // Measured with the same label and shortcut that drawing_tool_group_popup puts in its rows;
    // text added there must be counted here as well.
    for (DrawTool t : group_tools(group))
        w = std::max(w, menu_item_width(painter, true, drawing_tool_label(t), drawing_tool_shortcut(t)));
    return w;
}

void drawing_tool_group_popup(core::StoreWrite can_write, const DrawingToolbarContext& ctx, MenuBody& menu,
                              ToolGroup group) {
    std::string heading(tool_group_title(group));
    // The cast matters because std::toupper is undefined for a negative char other than EOF.
    for (char& c : heading) c = char(std::toupper(static_cast<unsigned char>(c)));
    const Rect h = menu.row(24.0f);
    const FontSpec font{FontFamily::Semibold, 11.0f};
    menu.env.painter.text({h.min.x + 10.0f, h.center().y - menu.env.painter.text_size(font, heading).y * 0.5f}, font,
                          menu.env.palette[kFaintText], heading);
    for (DrawTool t : group_tools(group)) {
        const Rect r = menu.row(kMenuRowHeight);
        if (menu_item(menu.env, r, widget_id("dt-tool", int(t)), icon::text(drawing_tool_icon(t)),
                      drawing_tool_label(t), drawing_tool_shortcut(t), ctx.tools.tool == t)
                .clicked) {
            select_drawing_tool(ctx.tools, ctx.chart_ui, t);
            menu.close = true;
        }
    }
    // Only the Icons group goes on, to a separator and the icon grid below its tool rows.
    if (group != ToolGroup::Icons) return;
    paint_menu_separator(menu.env.painter, menu.env.palette, menu.row(9.0f));
    toolbar_icon_grid(can_write, ctx, menu);
}

void remove_objects_menu(Chart& chart, ChartUiState& ui, MenuBody& menu) {
    const std::size_t drawings = chart.drawings.size(), studies = chart.studies.size();
    // With nothing to remove the entry stays in the menu but is disabled, so the menu keeps its
    // shape. The click is tested against the count once more below.
    WidgetEnv drawings_env{menu.env.ui, menu.env.painter, menu.env.palette, drawings != 0};
    if (menu_item(drawings_env, menu.row(kMenuRowHeight), widget_id("dt-remove-drawings"),
                  icon::text(icon::kPencilSimpleSlash), remove_count_text("drawing", drawings), {}, false)
            .clicked &&
        drawings != 0) {
        (void)delete_all_drawings(chart, ui);
        menu.close = true;
    }
    WidgetEnv studies_env{menu.env.ui, menu.env.painter, menu.env.palette, studies != 0};
    if (menu_item(studies_env, menu.row(kMenuRowHeight), widget_id("dt-remove-studies"), icon::text(icon::kFunction),
                  remove_count_text("indicator", studies), {}, false)
            .clicked &&
        studies != 0) {
        // The ids are gathered first, so that no loop is walking chart.studies while remove_study
        // changes the chart. An id also still names its study when others have gone, which a
        // position would not.
        std::vector<std::uint64_t> ids;
        for (const StudyEntry& s : chart.studies) ids.push_back(s.id);
        for (std::uint64_t id : ids) remove_study(chart, id);
        menu.close = true;
    }
}

void drawing_toolbar(core::StoreWrite can_write, const DrawingToolbarContext& ctx, PanelEnv& env, Rect area) {
    WidgetEnv w = env.widgets();
    const float left = area.min.x;
    // In a short window the column scrolls (wheel over it, its handle, or the
    // strip at its foot) rather than cutting off its last buttons. The handle
    // stays shown while anything is out of view, and the strip says which way
    // the rest lies, so a user sees there is more. The buttons always stand a
    // little left, clear of where the handle goes: the column's height
    // changes as the bottom panel or Settings comes and goes, and a button
    // that stepped aside only while the handle showed would move under the
    // pointer.
    const bool overflows = kToolbarContentHeight > area.height();
    // The strip takes its 24 px from the foot of the view. In an area 500 px high the 615 px
    // column overflows and scrolls within 476 px; at 615 px or more there is no strip and the view
    // is the whole area.
    const Rect view{area.min, {area.max.x, area.max.y - (overflows ? kToolbarMoreStrip : 0.0f)}};
    ScrollView scroll = scroll_area(env.ui, widget_id("dt-scroll"), view, kToolbarContentHeight, ScrollAxis::Vertical);
    const float x = left + (48.0f - kDrawingToolButton) * 0.5f - 2.0f;
    // The scroll offset moves the starting point, and everything below follows from y, so painting
    // and clicks shift together.
    float y = area.min.y + kToolbarMargin - scroll.offset;
    // Gives the next button's place and steps y past it and its gap. Each call moves the column
    // on, so it must run exactly once per button.
    auto next = [&] {
        const Rect r{{x, y}, {x + kDrawingToolButton, y + kDrawingToolButton}};
        y += kDrawingToolButton + kToolbarGap;
        return r;
    };
    ClipScope clip_area(env.painter, view);
    for (int g = 0; g < 8; ++g) toolbar_group_button(ctx, env, w, static_cast<ToolGroup>(g), next());
    toolbar_separator(env.painter, env.palette, left, y);
    if (icon_button(w, next(), widget_id("dt-measure"), icon::text(drawing_tool_icon(DrawTool::Measure)),
                    kToolbarMeasureTip, ctx.tools.tool == DrawTool::Measure)
            .clicked)
        select_drawing_tool(ctx.tools, ctx.chart_ui, DrawTool::Measure);
    if (icon_button(w, next(), widget_id("dt-zoom"), icon::text(drawing_tool_icon(DrawTool::Zoom)), kToolbarZoomTip,
                    ctx.tools.tool == DrawTool::Zoom)
            .clicked)
        select_drawing_tool(ctx.tools, ctx.chart_ui, DrawTool::Zoom);
    toolbar_separator(env.painter, env.palette, left, y);
    // ctx is const, but its flags are references, so this and the next three buttons write
    // straight to the caller's values.
    if (icon_button(w, next(), widget_id("dt-magnet"), icon::text(icon::kMagnet), kToolbarMagnetTip, ctx.magnet)
            .clicked)
        ctx.magnet = !ctx.magnet;
    if (icon_button(w, next(), widget_id("dt-stay"), icon::text(icon::kPencilSimple), kToolbarStayTip, ctx.stay_drawing)
            .clicked)
        ctx.stay_drawing = !ctx.stay_drawing;
    if (icon_button(w, next(), widget_id("dt-lock"),
                    icon::text(ctx.lock_drawings ? icon::kLockSimple : icon::kLockSimpleOpen), kToolbarLockTip,
                    ctx.lock_drawings)
            .clicked)
        ctx.lock_drawings = !ctx.lock_drawings;
    if (icon_button(w, next(), widget_id("dt-hide"), icon::text(ctx.hide_drawings ? icon::kEyeSlash : icon::kEye),
                    kToolbarHideTip, ctx.hide_drawings)
            .clicked)
        toggle_hide_drawings(ctx.hide_drawings);
    toolbar_separator(env.painter, env.palette, left, y);
    // Kept in a variable because the menu is placed beside the same button; a second next() would
    // give a place further down.
    const Rect remove = next();
    if (icon_button(w, remove, widget_id("dt-remove"), icon::text(icon::kTrash), kToolbarRemoveTip, false).clicked)
        toggle_menu_beside(env.ui, toolbar_remove_menu_id(), remove);
    if (take_staged_menu(env.ui, "drawing-remove") && !menu_open(env.ui, toolbar_remove_menu_id()))
        toggle_menu_beside(env.ui, toolbar_remove_menu_id(), remove);
    // The handle comes after the buttons, so it is painted over them, and before the clip ends, so
    // it stays inside the view.
    scroll_handle_drag(env.ui, scroll);
    paint_scroll_handle(env.painter, env.palette, scroll);
    clip_area.end();
    // The strip lies below the view and would be cut away if it were painted before the clip
    // ended.
    if (overflows) toolbar_more_strip(env, w, scroll, {{left, view.max.y}, area.max});

    // The pop-ups run after the clip has ended, as they open beside the column, and after the
    // buttons, so a toggle made in this pass is already known here.
    for (int g = 0; g < 8; ++g) {
        const auto group = static_cast<ToolGroup>(g);
        menu_popup(env.ui, env.fonts, env.palette, toolbar_popup_id(group),
                   drawing_tool_group_popup_width(env.painter, group), true,
                   [&](MenuBody& m) { drawing_tool_group_popup(can_write, ctx, m, group); });
    }
    menu_popup(env.ui, env.fonts, env.palette, toolbar_remove_menu_id(), 220.0f, false,
               [&](MenuBody& m) { remove_objects_menu(ctx.chart, ctx.chart_ui, m); });
}

}  // namespace orv::app
