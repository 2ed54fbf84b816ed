/*
 * Edits a colour word that holds RGB in its upper 24 bits and alpha in the low byte. The picker
 * draws a switch between two faces, then either swatches or an HSV square with hue strip and hex
 * field, then the opacity slider, and reports whether the caller's colour changed. Face, HSV, hex
 * text and gradient meshes persist in UiMemory under ids derived from the picker's, while the
 * recent colours form one shared list. HSV is kept beside the RGB it produced because greys and
 * black cannot give back the hue the user chose.
 */
#include "app/widgets/colour_picker.hpp"
#include "base/text.hpp"

#include "app/motion.hpp"
#include "app/ui/input.hpp"
#include "app/ui/style.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/sliders.hpp"
#include "app/widgets/text_field.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orv::app {

namespace {

// 0 shows the swatches and 1 the custom face; 0 is also what color_picker_mode reports when
// nothing is stored.
struct PickerModeRecord {
    std::uint8_t mode = 0;
};

// The hex row's text and the colour it was filled from or typed as.
struct PickerHexText {
    std::string text;
    // Lies outside the 24-bit range, so no real colour matches it and the first frame fills in the
    // text.
    std::uint32_t rgb = 0xFFFFFFFFu;  // none yet
};

constexpr FontSpec kOpacityLabelFont{FontFamily::Medium, 12.0f};

// The id depends only on the surface's scope, so two pickers in one scope would share their face,
// HSV and hex text.
WidgetId picker_id(WidgetUi& ui) { return ui.id("colour-picker"); }
WidgetId picker_mode_id(WidgetUi& ui) { return derived_id(picker_id(ui), "mode"); }

// Gradient meshes are rebuilt only when their hue or place changes.
struct PickerMeshRecord {
    // Hue keys run from 0 to 1000, so this start value forces the first build.
    std::uint32_t hue_key = 0xFFFFFFFFu;
    Rect rect{};
    Mesh mesh;
};

constexpr WidgetId kRecentColoursId = 0x52434F4Cu;  // one list for every picker

constexpr float kSvWidth = 236.0f, kSvHeight = 150.0f, kHueHeight = 14.0f;

Rgba picker_opaque(std::uint32_t rgb24) { return rgb(rgb24); }

// A grid of `cols` × `rows` vertices over `r`, coloured by `colour(u, v)` with u, v in 0..1.
template <class F>
void picker_gradient_mesh(Mesh& m, Rect r, int cols, int rows, F&& colour) {
    m.clear();
    m.vertices.reserve(std::size_t(cols * rows));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            // Dividing by cols - 1 puts the first and last columns exactly on the edges; the test
            // avoids dividing by zero for a single column.
            const float u = cols > 1 ? float(i) / float(cols - 1) : 0.0f;
            const float v = rows > 1 ? float(j) / float(rows - 1) : 0.0f;
            m.vertices.push_back({{r.min.x + u * r.width(), r.min.y + v * r.height()}, colour(u, v)});
        }
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < cols; ++i) {
            // Each cell becomes two triangles that share the diagonal a-d. With 3 columns the
            // first cell has a = 0, b = 1, c = 3, d = 4 and gives 0 1 4 and 0 4 3.
            const std::uint32_t a = std::uint32_t(j * cols + i), b = a + 1, c = a + std::uint32_t(cols), d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
}

void picker_ring(Painter& painter, Rect square, Rgba colour) {
    // Grown outwards so that the ring frames the swatch instead of covering its colour.
    painter.rect_stroke(square.expanded(1.5f), colour, 5.0f, 1.5f);
}

bool swatches_face(WidgetUi& ui, const ThemePalette& palette, std::uint32_t& colour, WidgetId pid) {
    const float spacing = ui.spacing;
    // The tighter spacing also applies inside swatch_row. It belongs to the surface, so it is put
    // back before returning.
    ui.spacing = 3.0f;
    bool changed = swatch_row(ui, palette, kSwatchPresets, colour, pid);
    ui.add_space(4.0f);
    // Read after swatch_row, so a preset picked in this frame already leads the list.
    const std::vector<std::uint32_t> recent = recent_colours(ui.ctx().memory());
    ui.begin_row(20.0f);
    for (std::size_t i = 0; i < recent.size() && i < kRecentColourLimit; ++i) {
        const Rect sq = ui.allocate({20.0f, 20.0f});
        // The id follows the position, not the colour, so it stays the same when the list shifts.
        const Response r = interact(ui.clipped(sq), derived_id(pid, fmt::format("recent{}", i)), Sense::Click);
        if (ui.visible(sq)) color_preview(ui.painter(), palette, sq, recent[i], 4);
        if (r.hovered) set_cursor(Cursor::PointingHand);
        hover_text(r, kRecentColourTooltip);
        // A recent colour replaces the whole word, alpha included, whereas a preset keeps the
        // current alpha. Picking one does not reorder the list.
        if (r.clicked && colour != recent[i]) {
            colour = recent[i];
            changed = true;
        }
    }
    ui.end_row();
    ui.spacing = spacing;
    return changed;
}

bool custom_face(WidgetUi& ui, const ThemePalette& palette, std::uint32_t& colour, WidgetId pid) {
    UiMemory& memory = ui.ctx().memory();
    const WidgetId hsv_id = derived_id(pid, "hsv");
    PickerHsv kept = memory.find<PickerHsv>(hsv_id) ? *memory.find<PickerHsv>(hsv_id) : PickerHsv{};
    const std::uint32_t current_rgb = colour >> 8;
    // The kept HSV is used only while it still belongs to the caller's colour; a colour set from
    // elsewhere is converted afresh.
    Hsv hsv = picker_hsv(kept, current_rgb);
    Painter& painter = ui.painter();

    const Rect sv = ui.allocate({kSvWidth, kSvHeight});
    const Response svr = interact(ui.clipped(sv), derived_id(pid, "sv"), Sense::ClickAndDrag);
    if (svr.held || svr.dragged) {
        const Vec2 p = pointer_position();
        // Clamping lets a drag run past the edge and stay at the limit. In the 236 x 150 square, a
        // pointer 59 points across and 30 down gives s = 0.25 and v = 0.8.
        hsv.s = std::clamp((p.x - sv.min.x) / sv.width(), 0.0f, 1.0f);
        hsv.v = std::clamp(1.0f - (p.y - sv.min.y) / sv.height(), 0.0f, 1.0f);
    }
    if (ui.visible(sv)) {
        // Hue in thousandths: 0.5 gives 500. Smaller moves reuse the mesh, which has 48 x 32 =
        // 1536 vertices to rebuild.
        const std::uint32_t key = std::uint32_t(std::lround(hsv.h * 1000.0f));
        const WidgetId mesh_id = derived_id(pid, "color-sv");
        PickerMeshRecord* rec = memory.find<PickerMeshRecord>(mesh_id);
        if (!rec) rec = &memory.put(mesh_id, PickerMeshRecord{});
        // The vertices hold absolute positions, so scrolling or moving the surface needs a rebuild
        // just as a new hue does.
        if (rec->hue_key != key || rec->rect != sv) {
            const float hue = hsv.h;
            picker_gradient_mesh(rec->mesh, sv, 48, 32, [hue](float u, float v) {
                return picker_opaque(rgb_of_hsv({hue, u, 1.0f - v}));
            });
            rec->hue_key = key;
            rec->rect = sv;
        }
        painter.mesh(rec->mesh);
        painter.rect_stroke(sv, mix(palette[kBorder], palette[kStrongText], palette.dark ? 0.06f : 0.03f), 6.0f, 1.0f);
        // The inverse of the pointer mapping above, with brightness running upwards.
        const Vec2 m{sv.min.x + hsv.s * sv.width(), sv.min.y + (1.0f - hsv.v) * sv.height()};
        // A white ring with a dark one just outside it keeps the marker visible on both light and
        // dark colours.
        painter.circle_stroke(m, 6.0f, Rgba{255, 255, 255, 255}, 2.0f);
        painter.circle_stroke(m, 7.0f, Rgba{0, 0, 0, 140}, 1.0f);
    }

    ui.add_space(8.0f);
    const Rect strip = ui.allocate({kSvWidth, kHueHeight});
    const Response hr = interact(ui.clipped(strip), derived_id(pid, "hue"), Sense::ClickAndDrag);
    // Stops short of 1, which rgb_of_hsv would wrap round to hue 0.
    if (hr.held || hr.dragged) hsv.h = std::clamp((pointer_position().x - strip.min.x) / strip.width(), 0.0f, 0.9999f);
    if (ui.visible(strip)) {
        const WidgetId mesh_id = derived_id(pid, "color-hue");
        PickerMeshRecord* rec = memory.find<PickerMeshRecord>(mesh_id);
        if (!rec) rec = &memory.put(mesh_id, PickerMeshRecord{});
        // The strip shows every hue at full strength, so its mesh depends on its place alone and
        // hue_key stays unused here.
        if (rec->rect != strip || rec->mesh.empty()) {
            picker_gradient_mesh(rec->mesh, strip, 180, 2, [](float u, float) {
                return picker_opaque(rgb_of_hsv({u, 1.0f, 1.0f}));
            });
            rec->rect = strip;
        }
        painter.mesh(rec->mesh);
        const Vec2 c{strip.min.x + hsv.h * strip.width(), strip.center().y};
        // 18 points high over a 14-point strip, so the handle stands out 2 points above and below.
        const Rect handle{{c.x - 3.0f, c.y - 9.0f}, {c.x + 3.0f, c.y + 9.0f}};
        painter.rect_filled(handle, picker_opaque(rgb_of_hsv({hsv.h, 1.0f, 1.0f})), 3.0f);
        painter.rect_stroke(handle.expanded(2.0f), Rgba{255, 255, 255, 255}, 5.0f, 2.0f);
    }

    ui.add_space(10.0f);
    // The hex row: typed digits take over once they make a colour; until then
    // the field keeps what the user typed.
    std::uint32_t shown_rgb = rgb_of_hsv(hsv);
    const WidgetId hex_id = derived_id(pid, "hex");
    PickerHexText hex = memory.find<PickerHexText>(hex_id) ? *memory.find<PickerHexText>(hex_id) : PickerHexText{};
    // The text is refilled only when the shown colour is no longer the one it stands for. A typed
    // "F80" therefore stays as typed instead of turning into "#FF8800", and an unfinished entry is
    // left alone until the colour moves by other means.
    if (hex.rgb != shown_rgb) hex = {hex_rgb_text((shown_rgb << 8) | 0xFFu), shown_rgb};
    const Rect field = ui.allocate({kSvWidth, 28.0f});
    bool typed = false;
    if (ui.visible(field)) {
        // The text field is placed at ImGui's own cursor, which must be moved to the rectangle
        // this surface allocated.
        ImGui::SetCursorScreenPos({field.min.x, field.min.y});
        const std::string field_id = fmt::format("##hex{:x}", pid);
        if (text_field(field_id.c_str(), "", hex.text, kSvWidth, 16))
            if (auto parsed = parse_hex_rgb(hex.text)) {
                const Hsv typed_hsv = hsv_of_rgb(*parsed);
                // Greys keep the hue the square and strip were showing.
                hsv = typed_hsv.s > 0.001f ? typed_hsv : Hsv{hsv.h, typed_hsv.s, typed_hsv.v};
                shown_rgb = *parsed;
                // Marks the text as belonging to the new colour, or the next frame would rewrite
                // it under the user's caret.
                hex.rgb = shown_rgb;
                typed = true;
            }
    }
    memory.put(hex_id, hex);

    bool changed = false;
    // Writes only when a control was used in this frame. Without that test, rounding in the trip
    // through HSV could alter a colour merely by showing it.
    if (shown_rgb != current_rgb && (svr.held || svr.dragged || hr.held || hr.dragged || typed)) {
        colour = (shown_rgb << 8) | (colour & 0xFFu);
        remember_recent_colour(memory, colour);
        changed = true;
    }
    // Stored even when the colour did not change. On black, moving the hue strip leaves the RGB at
    // 0, but the new hue is kept and takes effect once brightness rises.
    memory.put(hsv_id, PickerHsv{hsv, colour >> 8});
    return changed;
}

}  // namespace

Rgba preview_fill(const ThemePalette& palette, std::uint32_t colour) {
    const std::uint32_t a = colour & 0xFFu;
    // An opaque colour needs no blending and skips the rounding below.
    if (a == 255) return rgb(colour >> 8);
    const Rgba pm = color_from_rgba_word(colour);
    // The ground a translucent colour is shown on: the theme's background when dark, plain white
    // when light. At alpha 0 the result is this ground itself, and the fill returned is opaque in
    // every case.
    const Rgba bg = palette.dark ? palette[kBackground] : Rgba{255, 255, 255, 255};
    auto over = [a](std::uint8_t b, std::uint8_t c) {
        return std::uint8_t(std::clamp(std::lround(b + (double(c) - b) * a / 255.0), 0L, 255L));
    };
    return {over(bg.r, pm.r), over(bg.g, pm.g), over(bg.b, pm.b), 255};
}

void color_preview(Painter& painter, const ThemePalette& palette, Rect rect, std::uint32_t colour,
                   std::uint8_t rounding) {
    painter.rect_filled(rect, preview_fill(palette, colour), float(rounding));
    // The faint outline keeps a swatch visible when its fill matches the background behind it.
    painter.rect_stroke(rect, fade(palette[kStrongText], 0.14f), float(rounding), 1.0f);
}

void remember_recent_colour(UiMemory& memory, std::uint32_t colour) {
    RecentColours list;
    if (const RecentColours* kept = memory.find<RecentColours>(kRecentColoursId)) list = *kept;
    // Erasing before inserting moves a repeated colour to the front instead of listing it twice:
    // A, B, C with B picked again becomes B, A, C. Whole words are compared, so the same RGB with
    // another alpha is a separate entry.
    std::erase(list.colours, colour);
    list.colours.insert(list.colours.begin(), colour);
    if (list.colours.size() > kRecentColourLimit) list.colours.resize(kRecentColourLimit);
    memory.put_kept(kRecentColoursId, std::move(list));
}

std::vector<std::uint32_t> recent_colours(UiMemory& memory) {
    const RecentColours* kept = memory.find<RecentColours>(kRecentColoursId);
    // Returns a copy, so a caller can go on iterating while the stored list is replaced.
    return kept ? kept->colours : std::vector<std::uint32_t>{};
}

// The alpha byte is dropped: 0x3366CCFF gives "#3366CC".
std::string hex_rgb_text(std::uint32_t colour) { return fmt::format("#{:06X}", colour >> 8); }

std::optional<std::uint32_t> parse_hex_rgb(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // The short form doubles each digit ("F80" is "FF8800").
    if (text.size() == 3)
        return base::hex_colour_digits(std::string{text[0], text[0], text[1], text[1], text[2], text[2]})
            .transform([](std::uint32_t c) { return c >> 8; });
    // The shift removes the low byte, leaving the 24-bit form that hsv_of_rgb and the picker's
    // comparisons use.
    return base::hex_colour_digits(text.size() == 6 ? text : std::string_view()).transform([](std::uint32_t c) {
        return c >> 8;
    });
}

Hsv hsv_of_rgb(std::uint32_t rgb24) {
    const float r = float((rgb24 >> 16) & 0xFF) / 255.0f, g = float((rgb24 >> 8) & 0xFF) / 255.0f,
                b = float(rgb24 & 0xFF) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    // Black has no largest channel to divide by, so its saturation is set to 0.
    Hsv out{0.0f, mx > 0.0f ? d / mx : 0.0f, mx};
    if (d > 0.0f) {
        // The largest channel picks the third of the colour circle and the other two place the hue
        // within it, in sixths of a turn. FF8800 gives 0.533 here and a hue of about 0.089. Greys
        // skip this and keep hue 0.
        float h = mx == r ? (g - b) / d : mx == g ? 2.0f + (b - r) / d : 4.0f + (r - g) / d;
        h /= 6.0f;
        // Reds that lean to blue come out negative: FF0080 gives about -0.084, which becomes
        // 0.916.
        if (h < 0.0f) h += 1.0f;
        out.h = h;
    }
    return out;
}

std::uint32_t rgb_of_hsv(Hsv c) {
    // Only the fraction of the hue counts, so 1.0 means the same as 0.0.
    const float h = (c.h - std::floor(c.h)) * 6.0f;
    // The remainder covers a tiny negative hue whose fraction rounds up to 1 and would otherwise
    // give a seventh sector.
    const int i = int(h) % 6;
    const float f = h - std::floor(h);
    // p is the lowest channel, q the one falling across the sector and t the one rising. Hue
    // 0.0889 at full s and v gives sector 0, f = 0.533, p = 0 and t = 0.533, which is FF8800
    // again.
    const float p = c.v * (1.0f - c.s), q = c.v * (1.0f - c.s * f), t = c.v * (1.0f - c.s * (1.0f - f));
    float r = 0, g = 0, b = 0;
    switch (i) {
        case 0: r = c.v, g = t, b = p; break;
        case 1: r = q, g = c.v, b = p; break;
        case 2: r = p, g = c.v, b = t; break;
        case 3: r = p, g = q, b = c.v; break;
        case 4: r = t, g = p, b = c.v; break;
        default: r = c.v, g = p, b = q; break;
    }
    auto byte = [](float x) { return std::uint32_t(std::clamp(std::lround(x * 255.0f), 0L, 255L)); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Reusing the kept value preserves hue and saturation that the RGB alone has lost, as for black
// and greys.
Hsv picker_hsv(const PickerHsv& kept, std::uint32_t rgb24) { return kept.rgb == rgb24 ? kept.hsv : hsv_of_rgb(rgb24); }

std::uint8_t color_picker_mode(WidgetUi& ui) {
    const PickerModeRecord* kept = ui.ctx().memory().find<PickerModeRecord>(picker_mode_id(ui));
    return kept ? kept->mode : 0;
}

void set_color_picker_mode(WidgetUi& ui, std::uint8_t mode) {
    ui.ctx().memory().put(picker_mode_id(ui), PickerModeRecord{mode});
}

bool swatch_row(WidgetUi& ui, const ThemePalette& palette, std::span<const std::uint32_t> presets,
                std::uint32_t& colour, WidgetId id) {
    bool changed = false;
    // Rows of ten, the last one as short as needed: 23 presets make rows of 10, 10 and 3. The ids
    // count through all rows, so they stay distinct.
    for (std::size_t start = 0; start < presets.size(); start += 10) {
        ui.begin_row(20.0f);
        for (std::size_t i = start; i < std::min(presets.size(), start + 10); ++i) {
            // Presets are plain 24-bit RGB; the mask keeps the comparisons with colour >> 8 valid
            // if higher bits are set.
            const std::uint32_t preset = presets[i] & 0xFFFFFFu;
            const Rect sq = ui.allocate({20.0f, 20.0f});
            const Response r = interact(ui.clipped(sq), derived_id(id, fmt::format("swatch{}", i)), Sense::Click);
            if (ui.visible(sq)) {
                color_preview(ui.painter(), palette, sq, (preset << 8) | 0xFFu, 4);
                if ((colour >> 8) == preset) picker_ring(ui.painter(), sq, palette[kAccent]);
                else if (r.hovered) picker_ring(ui.painter(), sq, palette[kWeakText]);
            }
            if (r.hovered && (colour >> 8) != preset) set_cursor(Cursor::PointingHand);
            if (r.clicked) {
                // Only the RGB is taken from the preset, so the opacity the user set survives.
                colour = (preset << 8) | (colour & 0xFFu);
                remember_recent_colour(ui.ctx().memory(), colour);
                changed = true;
            }
        }
        ui.end_row();
    }
    return changed;
}

// Integer form of alpha * 100 / 255 rounded to nearest: 128 gives 25855 / 510 = 50.
std::int32_t opacity_percent(std::uint32_t alpha) { return std::int32_t(((alpha & 0xFFu) * 200u + 255u) / 510u); }

std::uint32_t alpha_of_percent(std::int32_t percent) {
    const std::int32_t p = std::clamp(percent, 0, 100);
    // Adding 50 rounds to nearest: 50% gives 12800 / 100 = 128. Alpha steps are finer than percent
    // steps, so opacity_percent returns the same percent.
    return std::uint32_t((p * 255 + 50) / 100);
}

bool opacity_slider(WidgetUi& ui, const ThemePalette& palette, std::uint32_t& colour) {
    ui.add_space(6.0f);
    const Rect label = ui.allocate(ui.painter().text_size(kOpacityLabelFont, kOpacityLabel));
    if (ui.visible(label)) ui.painter().text(label.min, kOpacityLabelFont, palette[kWeakText], kOpacityLabel);
    std::int32_t percent = opacity_percent(colour & 0xFFu);
    const std::int32_t before = percent;
    percent_slider_row(ui, palette, percent, {0, 100});
    // Several alphas share one percent, so the word is written only when the percent moved. Alpha
    // 127 shows as 50 and would otherwise be changed to 128 just by drawing the slider.
    if (percent == before) return false;
    colour = (colour & 0xFFFFFF00u) | alpha_of_percent(percent);
    return true;
}

bool color_gradient_picker(WidgetUi& ui, const ThemePalette& palette, std::uint32_t& colour) {
    const WidgetId pid = picker_id(ui);
    std::uint8_t mode = color_picker_mode(ui);
    const SegmentOption faces[] = {{0, kSwatchesLabel}, {1, kCustomLabel}};
    segmented_control(ui, palette, mode, faces, "colour-picker-face");
    // Stored before the face is drawn, and `mode` is read after the switch, so a click shows the
    // other face in the same frame.
    set_color_picker_mode(ui, mode);
    ui.add_space(6.0f);

    bool changed = mode == 0 ? swatches_face(ui, palette, colour, pid) : custom_face(ui, palette, colour, pid);
    // The slider stands left of the || so that it is drawn and handled in every frame; the other
    // way round, a change in the face above would skip it. It works on the colour that face has
    // just updated.
    changed = opacity_slider(ui, palette, colour) || changed;
    return changed;
}

}  // namespace orv::app
