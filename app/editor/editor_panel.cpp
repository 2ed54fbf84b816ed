#include "app/editor/editor_panel.hpp"

#include "app/chart/mod/chart_script.hpp"
#include "core/scripts_tree.hpp"
#include "app/editor/editor_context.hpp"
#include "app/editor/code_palette.hpp"
#include "app/editor/code_view.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_widgets.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/lower_panel.hpp"
#include "app/editor/outline.hpp"
#include "app/editor/script_actions.hpp"
#include "app/editor/script_paths.hpp"
#include "app/format.hpp"
#include "app/motion.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/keys.hpp"
#include "base/text.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kShowFilesTip = "Show files (Ctrl B)";
constexpr std::string_view kNoFileOpen = "No file open";
constexpr std::string_view kUpdateTip = "Save and update the chart (Ctrl Enter)";
constexpr std::string_view kAddTip = "Save and add to the chart (Ctrl Enter)";
constexpr std::string_view kCopyTip = "Make a copy to edit";
constexpr std::string_view kCloseTip = "Close (Ctrl W)";
constexpr float kToolbarHeight = 36.0f, kBreadcrumbHeight = 26.0f;

const ChartScript* chart_record(const EditorContext& cx, std::string_view path) {
    for (const ChartScript& s : cx.chart_scripts)
        if (s.path == path) return &s;
    return nullptr;
}

void run_button(core::StoreWrite can_write, const EditorContext& cx, PanelEnv& env, Rect r, bool on_chart) {
    const Response resp = interact(r, widget_id("editor-run"), Sense::Click);
    const float h = animate_value(env.ui, resp.id ^ 0x52u, resp.hovered ? 1.0f : 0.0f, kHoverSeconds);
    env.painter.rect_filled(r, scaled_colour(editor_hover_fill(env.palette), h), 7.0f);
    text_centred_at(env.painter, {FontFamily::Proportional, 16.0f}, env.palette[kUp], r.center(), glyph_text(0xE3D0));
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    hover_text(resp, on_chart ? kUpdateTip : kAddTip);
    if (resp.clicked) cx.run_script(can_write);
}

void breadcrumb(const EditorContext& cx, PanelEnv& env, Rect row, const EditorDoc& doc) {
    Painter& p = env.painter;
    const ThemePalette& t = env.palette;
    const float cy = row.center().y;
    float x = row.min.x + 16.0f;
    const FontSpec f12{FontFamily::Proportional, 12.0f};
    const std::string caret = glyph_text(0xE13A);
    auto item = [&](FontSpec f, Rgba c, std::string_view text) { x += text_left_at(p, f, c, x, cy, text) + 6.0f; };
    item(f12, t[kFaintText], doc.read_only ? "built-in" : "scripts");
    item({FontFamily::Proportional, 10.0f}, t[kFaintText], caret);
    if (!doc.read_only) {
        std::string_view folders = path_parent(doc.path);
        while (!folders.empty()) {
            const std::size_t slash = folders.find('/');
            item(f12, t[kFaintText], glyph_text(0xE25A));
            item(f12, t[kFaintText], folders.substr(0, slash));
            item({FontFamily::Proportional, 10.0f}, t[kFaintText], caret);
            folders = slash == std::string_view::npos ? std::string_view{} : folders.substr(slash + 1);
        }
    }
    const EditorLanguage& lang = editor_language(doc.lang);
    item({FontFamily::Proportional, 13.0f}, lang.colour, glyph_text(lang.glyph));
    item(f12, t[kWeakText], doc.name);
    const std::uint64_t cursor0 = cx.editor.cursor_line == 0 ? 0 : cx.editor.cursor_line - 1;
    const OutlineItem* enclosing = nullptr;
    const auto outline = script_outline(doc.text, doc.lang);
    for (const OutlineItem& o : outline)
        if (o.line <= cursor0) enclosing = &o;
    if (enclosing) {
        item({FontFamily::Proportional, 10.0f}, t[kFaintText], caret);
        item(f12, code_palette(t)[kCodeKeyword], glyph_text(0xE1DA));
        item(f12, t[kWeakText], enclosing->name);
    }
}

void lower_panel(const EditorContext& cx, PanelEnv& env, Rect area, const EditorDoc& doc) {
    EditorState& e = cx.editor;
    Painter& p = env.painter;
    const ThemePalette& t = env.palette;
    const CodePalette cp = code_palette(t);
    const ChartScript* rec = chart_record(cx, doc.path);
    std::vector<std::string> problems;
    std::string output;
    if (rec) {
        if (rec->error && !base::trim(*rec->error).empty()) problems.emplace_back(base::trim(*rec->error));
        output = std::string(base::trim(rec->log));
    } else if (doc.check_error && !base::trim(*doc.check_error).empty()) {
        problems.emplace_back(base::trim(*doc.check_error));
    }
    // A new problem opens the panel once.
    if (!problems.empty()) {
        if (e.seen_problem != problems.front()) {
            e.panel_open = true;
            e.panel_tab = 0;
            e.seen_problem = problems.front();
        }
    } else {
        e.seen_problem.reset();
    }
    p.line({area.min.x, area.min.y + 0.5f}, {area.max.x, area.min.y + 0.5f}, cp[kCodeBorderDim], 1.0f);
    const Rect header{area.min, {area.max.x, area.min.y + 28.0f}};
    float x = header.min.x + 14.0f;
    const FontSpec f11{FontFamily::Proportional, 11.0f};
    for (std::uint8_t i = 0; i < 2; ++i) {
        const std::string_view label = i == 0 ? "PROBLEMS" : "OUTPUT";
        const float lw = p.text_size(f11, label).x;
        const bool badge = i == 0 && !problems.empty();
        const float w = lw + 8.0f + (badge ? 26.0f : 0.0f);
        const Rect tab{{x, header.min.y}, {x + w, header.max.y}};
        const Response r = interact(tab, widget_id("panel-tab", i), Sense::Click);
        const bool selected = e.panel_open && e.panel_tab == i;
        text_left_at(p, f11, selected || r.hovered ? cp[kCodePlain] : t[kFaintText], x + 4.0f, header.center().y,
                     label);
        if (badge) {
            const Rect pill{{x + 4.0f + lw + 6.0f, header.center().y - 8.0f},
                            {x + 4.0f + lw + 24.0f, header.center().y + 8.0f}};
            p.rect_filled(pill, scaled_colour(t[kDown], 0.85f), 8.0f);
            text_centred_at(p, {FontFamily::Semibold, 10.5f}, t[kOnAccent], pill.center(),
                            fmt::format("{}", problems.size()));
        }
        if (selected)
            p.line({tab.min.x + 4.0f, header.max.y - 1.0f}, {tab.max.x - 4.0f, header.max.y - 1.0f}, t[kAccent], 1.5f);
        if (r.hovered) set_cursor(Cursor::PointingHand);
        if (r.clicked) {
            if (selected) e.panel_open = false;
            else {
                e.panel_tab = i;
                e.panel_open = true;
            }
        }
        x += w + 14.0f;
    }
    WidgetEnv w = env.widgets();
    const Rect toggle{{area.max.x - 18.0f - 12.0f, header.center().y - 12.0f},
                      {area.max.x - 18.0f + 12.0f, header.center().y + 12.0f}};
    if (icon_button(w, toggle, widget_id("panel-toggle"), glyph_text(e.panel_open ? 0xE136 : 0xE13C), "", false)
            .clicked)
        e.panel_open = !e.panel_open;
    if (!e.panel_open) return;
    const Rect body{{area.min.x + 14.0f, header.max.y}, area.max};
    ProblemsViewInput in;
    in.panel_tab = e.panel_tab;
    in.built_in = doc.read_only;
    in.text_colour = cp[kCodePlain];
    in.dimmed_colour = t[kFaintText];
    in.diagnostics = problems;
    in.on_chart = rec != nullptr;
    in.document_path = doc.path;
    in.document_name = doc.name;
    in.output = output;
    // Each tab keeps its own scroll position.
    struct PanelScroll {
        float y = 0.0f;
    };
    const WidgetId scroll_id = widget_id("panel", e.panel_tab);
    PanelScroll* scroll = env.ui.memory().find<PanelScroll>(scroll_id);
    if (!scroll) scroll = &env.ui.memory().put(scroll_id, PanelScroll{});
    if (body.contains(pointer_position())) scroll->y -= scroll_delta().y;
    float content = 0.0f;
    ClipScope clip_body(p, body);
    const auto jump = problems_view(env.ui, p, t, body, scroll->y, in, content);
    clip_body.end();
    scroll->y = std::clamp(scroll->y, 0.0f, std::max(0.0f, content + 8.0f - body.height()));
    if (jump) {
        if (EditorDoc* active = active_editor_doc(e)) active->goto_line = *jump == 0 ? 0 : *jump - 1;
    }
}

}  // namespace

float editor_tab_label_width(float strip_width, std::size_t documents) {
    if (documents == 0) return 170.0f;
    return std::clamp(strip_width / float(documents) - 71.0f, 36.0f, 170.0f);
}

void editor_tabs(const EditorContext& cx, PanelEnv& env, Rect strip) {
    EditorState& e = cx.editor;
    if (e.docs.empty()) return;
    Painter& p = env.painter;
    const ThemePalette& t = env.palette;
    const CodePalette cp = code_palette(t);
    const float max_label = editor_tab_label_width(strip.width(), e.docs.size());
    const FontSpec font{FontFamily::Proportional, 12.5f};
    std::optional<std::uint64_t> activate, close;
    float x = strip.min.x;
    for (std::uint64_t i = 0; i < e.docs.size(); ++i) {
        const EditorDoc& doc = e.docs[i];
        std::string label = doc.read_only ? fmt::format("{}  {}", doc.name, glyph_text(0xE308)) : doc.name;
        label = ellipsize_to_width(PainterTextMeasure(p, font), max_label, label);
        const float w = p.text_size(font, label).x + 71.0f;
        const Rect tab{{x, strip.min.y}, {x + w, strip.max.y}};
        if (tab.max.x > strip.max.x + 0.5f) break;
        const bool active = i == e.active_doc;
        // The close button is registered first so that it wins over the tab under it.
        const Rect xr{{tab.max.x - 16.0f - 10.0f, tab.center().y - 10.0f},
                      {tab.max.x - 16.0f + 10.0f, tab.center().y + 10.0f}};
        const Response xresp = interact(xr, widget_id(fmt::format("doc-x\x1f{}", doc.path)), Sense::Click);
        const Response r = interact(tab, widget_id(fmt::format("doc-tab\x1f{}", doc.path)), Sense::Click);
        const bool hovered = r.hovered || xresp.hovered;
        if (active) {
            p.rect_filled(tab, cp[kCodeSurface0], 0.0f);
            p.line({tab.min.x, tab.min.y + 1.0f}, {tab.max.x, tab.min.y + 1.0f}, t[kAccent], 2.0f);
        } else if (hovered) {
            p.rect_filled(tab, scaled_colour(t[kStrongText], t.dark ? 0.045f : 0.036f), 0.0f);
        }
        p.line({tab.max.x - 0.5f, tab.min.y}, {tab.max.x - 0.5f, tab.max.y}, cp[kCodeBorderDim], 1.0f);
        const EditorLanguage& lang = editor_language(doc.lang);
        text_centred_at(p, {FontFamily::Proportional, 14.0f}, lang.colour, {tab.min.x + 20.0f, tab.center().y},
                        glyph_text(lang.glyph));
        text_left_at(p, font, active ? cp[kCodePlain] : t[kWeakText], tab.min.x + 35.0f, tab.center().y, label);
        hover_text(r, doc.name);
        const bool unsaved = doc_unsaved(doc);
        if (unsaved && !hovered) {
            p.circle_filled(xr.center(), 3.5f, t[kWeakText]);
        } else if (hovered || active || unsaved) {
            if (xresp.hovered) p.rect_filled(xr, editor_hover_fill(t), 4.0f);
            text_centred_at(p, {FontFamily::Proportional, 12.0f}, t[kWeakText], xr.center(), glyph_text(0xE4F6));
            hover_text(xresp, kCloseTip);
        }
        if (r.hovered || xresp.hovered) set_cursor(Cursor::PointingHand);
        if (xresp.clicked) close = i;
        else if (r.clicked) activate = i;
        if (hovered && pointer_clicked(2)) close = i;
        x = tab.max.x;
    }
    if (activate) e.active_doc = *activate;
    if (close) request_close_editor_tab(e, *close);
}

void editor_toolbar(core::StoreWrite can_write, const EditorContext& cx, PanelEnv& env, Rect region) {
    EditorState& e = cx.editor;
    Painter& p = env.painter;
    const ThemePalette& t = env.palette;
    const CodePalette cp = code_palette(t);
    WidgetEnv w = env.widgets();
    const Rect bar{region.min, {region.max.x, region.min.y + kToolbarHeight}};
    p.rect_filled(bar, cp[kCodeSurface1], 0.0f);
    p.line({bar.min.x, bar.max.y - 0.5f}, {bar.max.x, bar.max.y - 0.5f}, cp[kCodeBorderDim], 1.0f);
    float strip_left = bar.min.x;
    if (!e.sidebar_shown) {
        const Rect b{{bar.min.x + 4.0f, bar.min.y + 4.0f}, {bar.min.x + 32.0f, bar.min.y + 32.0f}};
        if (icon_button(w, b, widget_id("show-files"), glyph_text(0xEC24), kShowFilesTip, false).clicked)
            e.sidebar_shown = true;
        strip_left += 36.0f;
    }
    ClipScope clip(p, {{strip_left, bar.min.y}, {bar.max.x - 96.0f, bar.max.y}});
    editor_tabs(cx, env, {{strip_left, bar.min.y}, {bar.max.x - 96.0f, bar.max.y}});
    clip.end();
    EditorDoc* doc = active_editor_doc(e);
    if (!doc) {
        const Rect rest{{region.min.x + 20.0f, bar.max.y + 20.0f}, {region.max.x - 20.0f, region.max.y - 20.0f}};
        const FontSpec big{FontFamily::Proportional, 28.0f};
        text_centred_at(p, big, t[kFaintText], {rest.center().x, rest.center().y - 18.0f}, glyph_text(0xE1BC));
        text_centred_at(p, {FontFamily::Proportional, 13.0f}, t[kWeakText], {rest.center().x, rest.center().y + 14.0f},
                        kNoFileOpen);
        return;
    }
    // Right end: More, then run (or copy for a built-in), right to left.
    const float cy = bar.center().y;
    const Rect more{{bar.max.x - 6.0f - 28.0f, cy - 14.0f}, {bar.max.x - 6.0f, cy + 14.0f}};
    const WidgetId more_id = widget_id("editor-more");
    if (icon_button(w, more, more_id, glyph_text(0xE1FE), "More", false).clicked) toggle_menu(env.ui, more_id, more);
    if (take_staged_menu(env.ui, "editor-more")) open_menu(env.ui, more_id, more);
    const Rect second{{more.min.x - 28.0f, cy - 14.0f}, {more.min.x, cy + 14.0f}};
    if (doc->read_only) {
        if (icon_button(w, second, widget_id("editor-copy"), glyph_text(0xE1CA), kCopyTip, false).clicked)
            copy_builtin_to_scripts(cx);
    } else {
        run_button(can_write, cx, env, second, chart_record(cx, doc->path) != nullptr);
    }
    doc = active_editor_doc(e);
    if (!doc) return;
    const Rect crumb{{region.min.x, bar.max.y}, {region.max.x, bar.max.y + kBreadcrumbHeight}};
    breadcrumb(cx, env, crumb, *doc);
    const float lower_h = e.panel_open ? 118.0f : 28.0f;
    const Rect code{{region.min.x, crumb.max.y}, {region.max.x, region.max.y - lower_h}};
    if (code.height() > 30.0f) editor_code_view(cx.editor, cx.chart_scripts, env.ui, p, t, code);
    doc = active_editor_doc(e);
    if (!doc) return;
    lower_panel(cx, env, {{region.min.x, region.max.y - lower_h}, region.max}, *doc);
    menu_popup(env.ui, env.fonts, t, more_id, 230.0f, false, [&](MenuBody& m) { editor_more_menu(m, cx); });
}

}  // namespace orv::app
