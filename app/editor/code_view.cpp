/*
 * Runs and paints the code view once per frame, in immediate mode. Cursor, selection anchor,
 * scroll, highlight runs and line starts persist in the document's view state, while keyboard
 * focus and a pending scroll request live in the editor state. Pointer and key handling change
 * that state first, then settle_scroll bounds the scroll and fixes the text origin that the
 * painting functions use. Line starts and runs are offsets into the current text, so they are
 * refreshed at the start of a frame and again after key edits. The minimap comes last and feeds
 * its scroll request back through the next frame.
 */
#include "app/editor/code_view.hpp"

#include "app/chart/mod/chart_script.hpp"
#include "core/scripts_tree.hpp"
#include "app/editor/code_editing.hpp"
#include "app/editor/code_palette.hpp"
#include "app/editor/code_text.hpp"
#include "app/editor/highlight.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/outline.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/ui/item_log.hpp"
#include "app/ui/keys.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

struct CodeGeometry {
    Rect area;  // text and gutter
    std::optional<Rect> minimap;
    float char_w = 7.0f;
    float row_h = 16.0f;
    float gutter = 0.0f;
    float text_left = 0.0f;  // x of column 0
    float text_top = 0.0f;   // y of row 0
};

constexpr float kMarginX = 4.0f, kMarginTop = 8.0f;

// The highlighting and line starts of the current text, remade only when it changed.
void refresh_text_cache(EditorDoc& doc) {
    CodeViewState& v = doc.view;
    // The whole text is compared with the copy kept from the last refresh. The emptiness test
    // forces the first run even for an empty document, so later code can rely on at least one line
    // start when it indexes or divides by the line count.
    if (v.highlighted_lang == doc.lang && v.highlighted == doc.text && !v.line_starts.empty()) return;
    v.highlighted = doc.text;
    v.highlighted_lang = doc.lang;
    highlight_code_into(doc.text, doc.lang, v.runs);
    compute_line_starts(doc.text, v.line_starts);
    // A new version number tells the minimap that its cached mesh is stale.
    ++v.text_version;
}

// The minimap's word rectangles, made again only when the text, the place or the colours change.
struct MinimapCache {
    std::uint64_t version = ~std::uint64_t{0};
    // Kept only to compare identity and never dereferenced; null matches no document, so a new
    // cache entry is built on first use.
    const void* doc = nullptr;
    Rect rect{};
    CodePalette colours{};
    Mesh mesh;
};

// Rounds to the nearest 1/32 of a point: 55.01 becomes 55.0.
float snap32(float x) { return std::round(x * 32.0f) / 32.0f; }

std::size_t indent_of(std::string_view line) {
    if (line.empty()) return 0;
    const char first = line[0];
    if (first != ' ' && first != '\t') return 0;
    // Counts only the leading run of the first blank character: two tabs give 8 columns, while two
    // spaces followed by a tab give 2.
    std::size_t n = 0;
    while (n < line.size() && line[n] == first) ++n;
    return first == '\t' ? n * 4 : n;
}

// The carriage return is in the set so that an empty line ending in CR LF still counts as blank.
bool blank_line(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

void clamp_scroll(CodeViewState& v, const CodeGeometry& g, std::size_t lines, float widest) {
    const float content_h = float(lines) * g.row_h + 2.0f * kMarginTop;
    // The inner max keeps the upper bound from going below zero when the content is shorter than
    // the view, as std::clamp needs its bounds in order.
    v.scroll_y = std::clamp(v.scroll_y, 0.0f, std::max(0.0f, content_h - g.area.height()));
    const float view_w = g.area.width() - g.gutter - 2.0f * kMarginX;
    v.scroll_x = std::clamp(v.scroll_x, 0.0f, std::max(0.0f, widest - view_w + 2.0f * g.char_w));
}

// Walks the highlight runs once, tracking row and column, and emits a rectangle per word. Rows
// advance only on line feeds met inside runs, so the runs must be in text order and cover the line
// feeds for the rows to match the text.
void build_minimap(Mesh& mesh, const CodePalette& cp, const EditorDoc& doc, Rect mm) {
    const CodeViewState& v = doc.view;
    mesh.clear();
    const std::size_t lines = v.line_starts.size();
    // Rows shrink to fit a long script but never grow past 2.6 points: 1000 lines in a height of
    // 800 get 0.8 each. paint_minimap and code_minimap repeat this formula and must agree with it,
    // or the view box and clicks drift from the picture.
    const float mrow = std::min(mm.height() / float(lines), 2.6f);
    const float h = std::max(1.0f, 0.7f * mrow);
    const float x0 = mm.min.x + 8.0f, right = mm.max.x - 4.0f;
    const std::string_view text = doc.text;
    std::size_t row = 0, col = 0;
    // Rows thinner than a point share a pixel row: the first line that lands on
    // one stands for the others, so a long script costs a few thousand rectangles.
    float last_y = -1e9f;
    // Remembers which row owns the current pixel row, so later words of that same row still pass.
    // With rows 0.5 apart starting at y 4.0, row 1 at 4.5 falls on the same pixel and is dropped.
    std::size_t drawn_row = ~std::size_t{0};
    auto add_rect = [&](std::size_t c0, std::size_t c1, Rgba colour) {
        // A column is 1.1 points wide. Words are cut at the right edge, and one that starts beyond
        // it ends up with no width and is skipped.
        const float a = x0 + float(c0) * 1.1f, b = std::min(x0 + float(c1) * 1.1f, right);
        if (b <= a) return;
        const float y = mm.min.y + 4.0f + float(row) * mrow;
        if (row != drawn_row) {
            if (mrow < 1.0f && std::floor(y) == std::floor(last_y)) return;
            drawn_row = row;
            last_y = y;
        }
        // The index of the quad's first corner, taken before the four pushes; the six indices then
        // form two triangles on it.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.push_back({{a, y}, colour});
        mesh.vertices.push_back({{b, y}, colour});
        mesh.vertices.push_back({{b, y + h}, colour});
        mesh.vertices.push_back({{a, y + h}, colour});
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
    };
    for (const CodeRun& r : v.runs) {
        const Rgba colour = scaled_colour(cp[r.colour], 0.75f);
        // Reset for each run, so a word that spans two runs becomes two rectangles, each in its
        // own run's colour.
        std::optional<std::size_t> word_from;
        for (std::size_t p = r.start; p < r.end;) {
            const unsigned char b = static_cast<unsigned char>(text[p]);
            if (b == '\n') {
                if (word_from) add_rect(*word_from, col, colour);
                word_from.reset();
                ++row;
                col = 0;
                ++p;
                continue;
            }
            const bool space = b == ' ' || b == '\t' || b == '\r';
            if (space && word_from) {
                add_rect(*word_from, col, colour);
                word_from.reset();
            } else if (!space && !word_from) {
                word_from = col;
            }
            ++col;
            p = next_char(text, p);
        }
        // Closes a word that reaches the run's end without a blank after it.
        if (word_from) add_rect(*word_from, col, colour);
    }
}

void paint_minimap(UiContext& ui, WidgetId id, Painter& painter, const ThemePalette& theme, const CodePalette& cp,
                   const EditorDoc& doc, Rect mm, const CodeGeometry& g, bool hot) {
    const CodeViewState& v = doc.view;
    painter.line({mm.min.x + 0.5f, mm.min.y}, {mm.min.x + 0.5f, mm.max.y}, scaled_colour(cp[kCodeBorderDim], 0.6f),
                 1.0f);
    const std::size_t lines = v.line_starts.size();
    const float mrow = std::min(mm.height() / float(lines), 2.6f);
    MinimapCache* cache = ui.memory().find<MinimapCache>(id);
    if (!cache) cache = &ui.memory().put(id, MinimapCache{});
    // Scrolling is not part of the key: the mesh shows the whole script, and only the view box
    // drawn over it moves.
    if (cache->version != v.text_version || cache->doc != &doc || !(cache->rect == mm) ||
        cache->colours.colours != cp.colours) {
        build_minimap(cache->mesh, cp, doc, mm);
        cache->version = v.text_version;
        cache->doc = &doc;
        cache->rect = mm;
        cache->colours = cp;
    }
    if (!cache->mesh.empty()) painter.mesh(cache->mesh);
    const float vis = g.area.height() / std::max(g.row_h, 1.0f);
    // Turns the scroll into rows and then into minimap points: with 16-point rows, a scroll of 320
    // is row 20, which at 2 points a row lies 40 below the 4-point top margin.
    const float top = mm.min.y + 4.0f + v.scroll_y / std::max(g.row_h, 1.0f) * mrow;
    painter.rect_filled({{mm.min.x + 1.0f, top}, {mm.max.x, top + vis * mrow}},
                        scaled_colour(theme[kStrongText], hot ? 0.1f : 0.05f), 0.0f);
}

}  // namespace

float code_gutter_width(std::size_t lines, float char_width) {
    std::size_t digits = 1;
    for (std::size_t n = lines; n >= 10; n /= 10) ++digits;
    return char_width * float(std::max<std::size_t>(3, digits)) + 34.0f;
}

namespace {

// Measures the font and splits the rectangle into text area and minimap. The text origin stays at
// zero here; place_text must set it before anything converts between points and text.
CodeGeometry code_geometry(const Painter& painter, const CodeViewState& v, Rect rect) {
    CodeGeometry g;
    g.char_w = painter.text_size(kCodeFont, "m").x;
    // Whole-point rows keep row edges even, and the floor of 1 keeps the divisions by the row
    // height valid.
    g.row_h = std::max(1.0f, std::round(painter.text_size(kCodeFont, "M").y * 1.2f));
    g.gutter = snap32(code_gutter_width(v.line_starts.size(), g.char_w));
    g.area = rect;
    if (rect.width() > kMinimapFromWidth) {
        // The minimap takes its strip from the area's right side, so area widths used later
        // already exclude it.
        g.area.max.x -= kMinimapWidth;
        g.minimap = Rect{{g.area.max.x, rect.min.y}, rect.max};
    }
    return g;
}

void place_text(CodeGeometry& g, const CodeViewState& v) {
    // Depends on the current scroll, so it is called again after each stage that may change it:
    // once before the pointer is mapped to text and once after the scroll is settled.
    g.text_left = g.area.min.x + g.gutter + kMarginX - v.scroll_x;
    g.text_top = g.area.min.y + kMarginTop - v.scroll_y;
}

struct CodeScrollBar {
    bool shown = false, hot = false;
    Rect thumb{};
};

// The scroll bar along the text's right edge, registered before the text so it wins the pointer.
CodeScrollBar code_scroll_bar(CodeViewState& v, const CodeGeometry& g, WidgetId id) {
    CodeScrollBar bar;
    const float content_h = float(v.line_starts.size()) * g.row_h + 2.0f * kMarginTop;
    // Without overflow there is no bar and no interaction. Past this point max_scroll is above
    // zero, which the division for the thumb's position relies on.
    if (content_h <= g.area.height()) return bar;
    // A line at the view's foot is cut there by design: the text scrolls.
    note_scroll_view(g.area, true);
    const Rect track{{g.area.max.x - 10.0f, g.area.min.y}, {g.area.max.x - 2.0f, g.area.max.y}};
    // The thumb shows the visible share but stays at least 24 points tall to remain easy to grab.
    // A 400-point view of 1600 points of content gets a 100-point thumb, 300 of travel and a
    // scroll range of 1200, so dragging one point scrolls four.
    const float thumb_h = std::max(24.0f, track.height() * g.area.height() / content_h);
    const float travel = track.height() - thumb_h;
    const float max_scroll = content_h - g.area.height();
    const Response sb = interact(track, derived_id(id, "scroll-bar"), Sense::ClickAndDrag);
    if (sb.dragged && travel > 0.0f)
        v.scroll_y = std::clamp(v.scroll_y + sb.drag_delta.y * max_scroll / travel, 0.0f, max_scroll);
    else if (sb.clicked && travel > 0.0f)
        v.scroll_y =
            std::clamp((pointer_position().y - track.min.y - thumb_h * 0.5f) / travel * max_scroll, 0.0f, max_scroll);
    // Computed after the drag or click was applied, so the thumb follows the pointer within the
    // same frame.
    const float thumb_y = track.min.y + travel * std::clamp(v.scroll_y / max_scroll, 0.0f, 1.0f);
    bar.shown = true;
    bar.hot = sb.hovered || sb.dragged;
    bar.thumb = {{track.min.x, thumb_y}, {track.max.x, thumb_y + thumb_h}};
    return bar;
}

// Pointer: place the cursor, select by dragging, double-click a word, scroll.
// True when the pointer moved the cursor.
bool code_pointer(EditorState& editor, EditorDoc& doc, CodeGeometry& g, WidgetId id) {
    CodeViewState& v = doc.view;
    // Starts 6 points inside the gutter, so a press slightly left of column 0 still lands in the
    // text; the rest of the gutter does not react.
    const Rect text_rect{{g.area.min.x + g.gutter - 6.0f, g.area.min.y}, g.area.max};
    const Response r = interact(text_rect, id, Sense::ClickAndDrag);
    if (r.hovered || r.dragged) set_cursor(Cursor::Text);
    if (r.hovered || r.dragged) {
        const Vec2 wheel = scroll_delta();
        // The scroll may leave its range here; settle_scroll bounds it later in the frame.
        v.scroll_y -= wheel.y;
        v.scroll_x -= wheel.x;
    }
    // The offsets below need the origin for the scroll as the wheel just left it.
    place_text(g, v);
    // Maps a point to a byte offset: above the first row gives 0, below the last gives the text's
    // end. With the text top at 8 and 16-point rows, y 45 is floor(37 / 16) = 2, the third line;
    // offset_at_column then picks the nearest character edge.
    auto offset_at = [&](Vec2 p) {
        const long row = static_cast<long>(std::floor((p.y - g.text_top) / g.row_h));
        if (row < 0) return std::size_t{0};
        if (row >= long(v.line_starts.size())) return doc.text.size();
        const std::size_t line = static_cast<std::size_t>(row);
        return offset_at_column(doc.text, v.line_starts[line], line_end(doc.text, v.line_starts, line),
                                (p.x - g.text_left) / g.char_w);
    };
    // True only in the frame the press begins on this text, which separates placing the cursor
    // from the drag that follows.
    const bool pressed_here = r.held && pointer_pressed_this_frame();
    bool moved = false;
    if (pressed_here) {
        editor.code_focused = true;
        const std::size_t at = offset_at(pointer_position());
        v.cursor = at;
        // With shift held the anchor stays where it was, so the press extends the selection
        // instead of starting a new one.
        if (!shift_held()) v.anchor = at;
        // Overrides both ends, even with shift held, so the selection becomes the word under the
        // pointer.
        if (r.double_clicked) std::tie(v.anchor, v.cursor) = word_at(doc.text, at);
        v.wanted_x.reset();
        moved = true;
    } else if (r.dragged) {
        // Only the cursor follows a drag; the anchor stays at the press, and the range between
        // them is the selection.
        v.cursor = offset_at(pointer_position());
        moved = true;
    }
    // A press outside the text gives up the keyboard. A press in the gutter or on the scroll bar
    // counts as outside too.
    if (pointer_pressed_this_frame() && !r.hovered && !pressed_here) editor.code_focused = false;
    // Another widget that holds the keyboard wins over the focus flag, so two places never take
    // the same keys.
    if (editor.code_focused && keyboard_held_elsewhere(id)) editor.code_focused = false;
    return moved;
}

// Keys while the view holds the keyboard, then a pending jump to a line or
// scroll. True when the cursor must be brought into view.
bool code_keys(EditorState& editor, EditorDoc& doc, const CodeViewFrame& f, const CodeGeometry& g, WidgetId id,
               bool bring_into_view) {
    CodeViewState& v = doc.view;
    const float view_h = g.area.height() - 2.0f * kMarginTop;
    const std::size_t page_rows = std::max<std::size_t>(1, std::size_t(view_h / g.row_h) - 1);
    if (editor.code_focused) {
        const CodeEditOutcome out = apply_code_keys(doc, frame_key_events(f.ui), f.ui.now(), page_rows);
        if (out.cursor_moved) {
            bring_into_view = true;
            // Restarts the blink, so the cursor stays visible while it is being moved or typed
            // with.
            v.blink_from = f.ui.now();
        }
        if (out.escaped) editor.code_focused = false;
        // The keys may have changed the text; the jump below and the painting would otherwise use
        // offsets of the old text.
        refresh_text_cache(doc);
    }

    // A pending jump to a line: the cursor goes there and the row is centred.
    if (doc.goto_line) {
        const std::uint64_t n = *doc.goto_line;
        // Cleared once read, so the jump happens a single time and the user can scroll away
        // afterwards.
        doc.goto_line.reset();
        v.cursor = v.anchor = offset_of_line(doc.text, n);
        editor.code_focused = true;
        // Puts the row's middle at the view's middle: for n 100, 16-point rows and a height of
        // 400, the scroll is 1600 + 8 - 192 = 1416, which places the row's top at 192 and its
        // centre at 200.
        if (n < v.line_starts.size()) v.scroll_y = float(n) * g.row_h + kMarginTop - (g.area.height() - g.row_h) * 0.5f;
        // Bringing the cursor into view is called off, so that the centred position stands.
        bring_into_view = false;
    }
    if (editor.code_scroll_request) {
        // Set by a press on the minimap in the previous frame. It is applied after the jump, so it
        // wins if both are pending.
        v.scroll_y = *editor.code_scroll_request;
        editor.code_scroll_request.reset();
    }
    // Keeps the keyboard claim in step with the flag each frame, after the pointer, Escape and a
    // jump have all had their say.
    if (editor.code_focused) claim_keyboard(id);
    else release_keyboard(id);
    return bring_into_view;
}

struct CursorPlace {
    std::size_t line = 0;
    float columns = 0.0f;  // visual columns from the line's start
};

// Scrolls so the cursor shows when asked, keeps the scroll inside the text
// and tells the editor's status line where the cursor is.
CursorPlace settle_scroll(EditorState& editor, EditorDoc& doc, CodeGeometry& g, bool bring_into_view) {
    // Runs after the last change of cursor and text in the frame; its result is what the painting
    // uses to place the cursor.
    CodeViewState& v = doc.view;
    const std::size_t cursor_line = line_of_offset(v.line_starts, v.cursor);
    const float cursor_x_cols = float(visual_columns(doc.text, v.line_starts[cursor_line], v.cursor));
    if (bring_into_view) {
        const float top = float(cursor_line) * g.row_h, bottom = top + g.row_h;
        // Moves just far enough to show the whole row: up to its top if it is above the view, down
        // to its bottom plus both margins if it is below.
        if (top < v.scroll_y) v.scroll_y = top;
        if (bottom + 2.0f * kMarginTop > v.scroll_y + g.area.height())
            v.scroll_y = bottom + 2.0f * kMarginTop - g.area.height();
        const float x = cursor_x_cols * g.char_w;
        const float view_w = g.area.width() - g.gutter - 2.0f * kMarginX;
        // Scrolling sideways leaves four characters of context beyond the cursor, so typing at the
        // edge does not scroll on every key.
        if (x < v.scroll_x) v.scroll_x = std::max(0.0f, x - 4.0f * g.char_w);
        if (x > v.scroll_x + view_w - g.char_w) v.scroll_x = x - view_w + 4.0f * g.char_w;
    }
    // The widest line bounds the horizontal scroll; the cursor's line stands in for it while short.
    const float widest = std::max(v.scroll_x, cursor_x_cols * g.char_w) + g.area.width();
    clamp_scroll(v, g, v.line_starts.size(), widest);
    place_text(g, v);

    // Line and column are reported from 1, and the column counts code points, not visual columns:
    // after a tab and "ab" the cursor is drawn 6 columns in but reported as column 4.
    editor.cursor_line = cursor_line + 1;
    editor.cursor_col = 1 + base::count_code_points(std::string_view(doc.text).substr(
                                v.line_starts[cursor_line], v.cursor - v.line_starts[cursor_line]));
    return {cursor_line, cursor_x_cols};
}

// The rows in view only: the cursor's row and an error's tint, the
// selection, indent guides, the text run by run, an error's wave, the line
// number.
void paint_code_rows(const EditorState& editor, const EditorDoc& doc, const CodeViewFrame& f, const CodePalette& cp,
                     const CodeGeometry& g, CursorPlace cursor) {
    Painter& painter = f.painter;
    const CodeViewState& v = doc.view;
    painter.rect_filled(g.area, cp[kCodeSurface0], 0.0f);
    painter.rect_filled({g.area.min, {g.area.min.x + g.gutter - 6.0f, g.area.max.y}}, cp[kCodeSurface1], 0.0f);
    const std::size_t lines = v.line_starts.size();
    // The row range is half open and clamped to the text. With a scroll of 100, a top margin of 8
    // and 16-point rows, a 400-point view paints from floor(92 / 16) = 5 up to but not including
    // ceil(492 / 16) = 31.
    const std::size_t first =
        static_cast<std::size_t>(std::clamp(std::floor((g.area.min.y - g.text_top) / g.row_h), 0.0f, float(lines)));
    const std::size_t last =
        static_cast<std::size_t>(std::clamp(std::ceil((g.area.max.y - g.text_top) / g.row_h), 0.0f, float(lines)));
    // The cursor may lie before or after the anchor, so the two ends are put in order first.
    const std::size_t sel_a = std::min(v.cursor, v.anchor), sel_b = std::max(v.cursor, v.anchor);
    // At least 1, because the guide count divides by it.
    const unsigned unit = std::max(1u, editor_language(doc.lang).indent);
    const Rgba down = f.theme[kDown];
    // Indent of the nearest non-blank line above the first row, for guides on blank rows.
    std::size_t carried_indent = 0;
    // Testing before decrementing walks from the row above the view up to row 0 without wrapping
    // the unsigned index; the loop ends at the first line with content.
    for (std::size_t l = first; l-- > 0;) {
        const std::string_view line(doc.text.data() + v.line_starts[l],
                                    line_end(doc.text, v.line_starts, l) - v.line_starts[l]);
        if (!blank_line(line)) {
            carried_indent = indent_of(line);
            break;
        }
    }
    const float text_clip_left = g.area.min.x + g.gutter - 4.0f;
    // Carried from row to row: lines only go down, so each search can start where the previous one
    // ended. This needs the runs sorted by position.
    auto run_it = v.runs.begin();
    for (std::size_t l = first; l < last; ++l) {
        const float top = g.text_top + float(l) * g.row_h, bottom = top + g.row_h;
        const std::size_t ls = v.line_starts[l], le = line_end(doc.text, v.line_starts, l);
        const std::string_view line(doc.text.data() + ls, le - ls);
        // The error line counts from 1, the loop from 0.
        const bool is_error = f.error_line && *f.error_line == l + 1;
        if (editor.code_focused && l == cursor.line)
            painter.rect_filled({{g.area.min.x, top}, {g.area.max.x, bottom}}, cp[kCodeTintFaint], 0.0f);
        if (is_error)
            painter.rect_filled({{g.area.min.x, top}, {g.area.max.x, bottom}}, scaled_colour(down, 0.1f), 0.0f);
        // Selection.
        if (sel_a != sel_b && sel_a <= le && sel_b >= ls) {
            const std::size_t a = std::max(sel_a, ls), b = std::min(sel_b, le);
            float x0 = g.text_left + float(visual_columns(doc.text, ls, a)) * g.char_w;
            float x1 = g.text_left + float(visual_columns(doc.text, ls, b)) * g.char_w;
            // A selection that goes on past this line gets an extra half character, which shows
            // that the line feed is included and makes empty selected lines visible.
            if (sel_b > le) x1 += g.char_w * 0.5f;
            // The text's clip is not set yet, so the left edge is limited by hand to keep the
            // selection off the line numbers.
            painter.rect_filled({{std::max(x0, text_clip_left), top}, {x1, bottom}},
                                scaled_colour(f.theme[kAccent], 0.35f), 0.0f);
        }
        // Indent guides.
        const std::size_t indent = blank_line(line) ? carried_indent : indent_of(line);
        // A blank row passes on the indent it inherited, so guides run unbroken through several
        // blank lines.
        carried_indent = indent;
        // A guide for each full unit, starting at column 0: an indent of 8 with a unit of 4 draws
        // them at columns 0 and 4.
        for (std::size_t k = 0; k < indent / unit; ++k) {
            const float x = g.text_left + float(k * unit) * g.char_w + 0.5f;
            if (x > g.area.min.x + g.gutter - 4.0f) painter.line({x, top}, {x, bottom}, cp[kCodeTintFaint], 1.0f);
        }
        // Text, run by run, tabs as four columns.
        painter.push_clip({{text_clip_left, g.area.min.y}, g.area.max});
        // Finds the first run that ends after the line's start; it may have begun on an earlier
        // line, as a comment over several lines can.
        run_it = std::lower_bound(run_it, v.runs.end(), static_cast<std::uint32_t>(ls),
                                  [](const CodeRun& run, std::uint32_t at) { return run.end <= at; });
        std::size_t col = 0;
        for (auto it = run_it; it != v.runs.end() && it->start < le; ++it) {
            // Cuts the run to this line, since a run can span line feeds.
            std::size_t a = std::max<std::size_t>(it->start, ls);
            const std::size_t b = std::min<std::size_t>(it->end, le);
            while (a < b) {
                std::size_t tab = doc.text.find('\t', a);
                // No tab left, or one beyond this part of the run, means the piece reaches to the
                // part's end.
                if (tab == std::string::npos || tab > b) tab = b;
                if (tab > a) {
                    const std::string_view piece(doc.text.data() + a, tab - a);
                    const float x = g.text_left + float(col) * g.char_w;
                    const std::size_t cols = visual_columns(doc.text, a, tab);
                    // Pieces wholly outside the view are not drawn, but their columns still count
                    // so that later pieces land in the right place.
                    if (x < g.area.max.x && x + float(cols) * g.char_w > text_clip_left) {
                        FontSpec font = kCodeFont;
                        painter.text({x, top + (g.row_h - painter.text_size(font, "M").y) * 0.5f}, font, cp[it->colour],
                                     piece);
                    }
                    col += cols;
                }
                if (tab < b) {
                    // Tabs are skipped, not drawn: in "a\tb" the b goes to column 1 + 4 = 5, the
                    // same place visual_columns gives the cursor.
                    col += kTabColumns;
                    a = tab + 1;
                } else {
                    a = b;
                }
            }
        }
        painter.pop_clip();
        if (is_error) {
            // Only the wave's visible stretch: a very long line would cost a
            // point every 2.5 points along all of it (and a float step stops
            // advancing far enough out), and scrolled text must not put it
            // under the line numbers. The zigzag keeps its place in the text.
            const double w = std::max(double(visual_columns(doc.text, ls, le)) * g.char_w, 4.0 * g.char_w);
            // Indices of the zigzag's points, 2.5 apart and counted from the text's start, so odd
            // and even points do not swap while scrolling. The width above is at least four
            // characters, so an error on an empty line still shows.
            const double from = std::max(0.0, std::floor((double(text_clip_left) - g.text_left) / 2.5));
            const double to = std::min(std::floor(w / 2.5), std::ceil((double(g.area.max.x) - g.text_left) / 2.5));
            std::vector<Vec2> wave;
            for (double k = from; k <= to; ++k)
                wave.push_back(
                    {float(g.text_left + 2.5 * k), std::fmod(k, 2.0) == 0.0 ? bottom - 3.0f : bottom - 0.5f});
            // A wave scrolled out of view leaves no points, and a single point makes no line.
            if (wave.size() >= 2) painter.polyline(wave, down, 1.0f, false);
        }
        // Line number.
        const std::string number = fmt::format("{}", l + 1);
        const FontSpec nfont{FontFamily::Monospace, 13.0f};
        const Vec2 ns = painter.text_size(nfont, number);
        // The error colour takes precedence over the cursor row's stronger one.
        const Rgba ncolour = is_error ? down : l == cursor.line ? cp[kCodeTextWeak] : cp[kCodeTextFaint];
        // Right-aligned, so the digits end 18 points before the gutter does, whatever their count.
        painter.text({g.area.min.x + g.gutter - 18.0f - ns.x, top + (g.row_h - ns.y) * 0.5f}, nfont, ncolour, number);
    }
}

void paint_code_cursor(const EditorState& editor, const EditorDoc& doc, const CodeViewFrame& f, const CodePalette& cp,
                       const CodeGeometry& g, CursorPlace cursor) {
    if (!editor.code_focused) return;
    const CodeViewState& v = doc.view;
    const float text_clip_left = g.area.min.x + g.gutter - 4.0f;
    // Blinking while the view holds the keyboard.
    const double since = f.ui.now() - v.blink_from;
    // Visible for the first half of each second counted from blink_from, which key movement
    // resets.
    const bool on = std::fmod(since, 1.0) < 0.5 || since < 0.5;
    if (on && !doc.read_only) {
        const float x = g.text_left + cursor.columns * g.char_w;
        const float top = g.text_top + float(cursor.line) * g.row_h;
        // When the text is scrolled sideways the cursor can fall under the gutter; it is then left
        // out, as the clip here covers the whole area.
        if (x >= text_clip_left) f.painter.line({x, top + 1.0f}, {x, top + g.row_h - 1.0f}, cp[kCodePlain], 2.0f);
    }
    // Asks for a frame at the next switch: 1.2 seconds in, the cursor is on and goes off at 1.5,
    // so the repaint is due in 0.3.
    f.ui.request_repaint_after(0.5 - std::fmod(since, 0.5));
}

// Minimap: click or drag to scroll there.
void code_minimap(EditorState& editor, const EditorDoc& doc, const CodeViewFrame& f, const CodePalette& cp,
                  const CodeGeometry& g) {
    if (!g.minimap) return;
    Painter& painter = f.painter;
    const Rect mm = *g.minimap;
    const Response mr = interact(mm, widget_id("code-minimap"), Sense::ClickAndDrag);
    painter.push_clip(mm);
    painter.rect_filled(mm, cp[kCodeSurface0], 0.0f);
    paint_minimap(f.ui, mr.id, painter, f.theme, cp, doc, mm, g, mr.hovered || mr.dragged);
    painter.pop_clip();
    if (mr.held || mr.dragged) {
        // The reverse of the mapping in paint_minimap: pointer height to row, using the same row
        // height and top margin.
        const float mrow = std::min(mm.height() / float(doc.view.line_starts.size()), 2.6f);
        const float vis = g.area.height() / g.row_h;
        const float row = std::max(0.0f, (pointer_position().y - mm.min.y - 4.0f) / mrow);
        // Centres the pressed row: row 50 with 25 rows visible and 16 points each gives 16 * 37.5
        // = 600. The text is already painted by now, so code_keys applies the request in the next
        // frame.
        editor.code_scroll_request = std::max(0.0f, g.row_h * (row - vis / 2.0f));
    }
}

}  // namespace

// Each frame: measure, take the pointer and the keys, settle the scroll,
// then paint what is in view.
void code_view(EditorState& editor, EditorDoc& doc, const CodeViewFrame& f) {
    const CodePalette cp = code_palette(f.theme);
    // Comes before the geometry, because the gutter's width and the scroll bar depend on the line
    // count.
    refresh_text_cache(doc);
    CodeViewState& v = doc.view;
    // The text may have become shorter outside this view since the last frame, so both ends are
    // pulled back inside before they are used as offsets.
    v.cursor = std::min(v.cursor, doc.text.size());
    v.anchor = std::min(v.anchor, doc.text.size());

    CodeGeometry g = code_geometry(f.painter, v, f.rect);
    // The path is part of the id, so documents do not share the interaction state kept under it.
    const WidgetId id = widget_id(fmt::format("code\x1f{}", doc.path));
    const CodeScrollBar bar = code_scroll_bar(v, g, id);
    const bool pointer_moved_cursor = code_pointer(editor, doc, g, id);
    const bool bring_into_view = code_keys(editor, doc, f, g, id, pointer_moved_cursor);
    // From here on the cursor and the scroll are final for the frame, and the painting below only
    // reads them.
    const CursorPlace cursor = settle_scroll(editor, doc, g, bring_into_view);

    f.painter.push_clip(g.area);
    paint_code_rows(editor, doc, f, cp, g, cursor);
    paint_code_cursor(editor, doc, f, cp, g, cursor);
    f.painter.pop_clip();
    // Painted after the rows, so the bar lies over the text.
    if (bar.shown) f.painter.rect_filled(bar.thumb, scaled_colour(f.theme[kStrongText], bar.hot ? 0.3f : 0.15f), 4.0f);
    // Outside the clip of the text area, since the minimap's strip lies beside it.
    code_minimap(editor, doc, f, cp, g);
}

void editor_code_view(EditorState& e, const std::vector<ChartScript>& chart_scripts, UiContext& ui, Painter& painter,
                      const ThemePalette& theme, Rect rect) {
    EditorDoc* doc = active_editor_doc(e);
    if (!doc) return;
    std::optional<std::uint64_t> error_line;
    for (const ChartScript& s : chart_scripts)
        if (s.path == doc->path) {
            // Only the first script with this document's path is consulted; if it has no error, no
            // line is marked.
            if (s.error) error_line = error_line_in_output(*s.error, doc->path);
            break;
        }
    code_view(e, *doc, CodeViewFrame{ui, painter, theme, rect, error_line});
}

}  // namespace orv::app
