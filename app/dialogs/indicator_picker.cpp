// The "Indicators" dialog: categories on the left, the matching built-ins on
// the right with their favourite stars; a click adds the study to the chart
// with the user's defaults and the dialog stays open.
#include "app/dialogs/indicator_picker.hpp"

#include "app/widgets/dialog_ui.hpp"
#include "app/favorites.hpp"
#include "app/motion.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/list_keys.hpp"
#include "app/widgets/list_helpers.hpp"
#include "app/widgets/widget_ui.hpp"
#include "app/notes/save_notice.hpp"
#include "base/text.hpp"
#include "core/workspace.hpp"
#include "series/builtins/catalog.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <set>

namespace orv::app {

namespace {

// A row of the left column. The value does two jobs: it becomes the picker's category when the row
// is clicked, and it salts the row's widget id, so two rows must not share one.
struct CategoryRow {
    PickerCategory value;
    std::string_view glyph;
    std::string_view label;
};

constexpr CategoryRow kTopCategories[] = {
    {PickerCategory::Favorites, "\xEE\x91\xAA", "Favorites"},
    {PickerCategory::BuiltIns, "\xEE\xAF\xA4", "Built-ins"},
};
// These values are compared with a built-in's own category number, so the two numberings have to
// agree. An entry whose category has no row here gets an empty label.
constexpr CategoryRow kCatalogueCategories[] = {
    {PickerCategory::MovingAverages, "\xEE\xAA\x9A", "Moving averages"},
    {PickerCategory::BandsAndChannels, "\xEE\x94\xB6", "Bands and channels"},
    {PickerCategory::Trend, "\xEE\x92\xAE", "Trend"},
    {PickerCategory::Oscillators, "\xEE\x80\x80", "Oscillators"},
    {PickerCategory::Volatility, "\xEE\x8B\x9E", "Volatility"},
    {PickerCategory::Volume, "\xEE\x85\x90", "Volume"},
};
constexpr std::string_view kPickerMagnifier = "\xEE\x8C\x8C";  // U+E30C
constexpr std::string_view kNoFavorites = "No favorites yet";
constexpr std::string_view kNothingMatches = "Nothing matches";

Rgba row_wash(const ThemePalette& p, float t) { return fade(fade(p[kStrongText], p.dark ? 0.075f : 0.06f), t); }

Rgba selected_category_fill(const ThemePalette& p) {
    if (p.dark) return mix(mix(p[kBackground], Rgba{0, 0, 0, 255}, 0.30f), p[kAccent], 0.19f);
    return mix(rgb(0xFFFFFF), p[kAccent], 0.13f);
}

void glyph_centred(Painter& painter, Vec2 c, float size, Rgba colour, std::string_view glyph) {
    const FontSpec f{FontFamily::Proportional, size};
    const Vec2 s = painter.text_size(f, glyph);
    painter.text({c.x - s.x * 0.5f, c.y - s.y * 0.5f}, f, colour, glyph);
}

// One category row; true when clicked.
bool category_row(DialogEnv& env, Painter& painter, const CategoryRow& row, bool selected) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect r{{at.x, at.y}, {at.x + 170.0f, at.y + 30.0f}};
    // The dummy gives the row its place in the layout; the hit test and the painting use the
    // rectangle above, so a change of 170 or 30 has to be made in both lines.
    ImGui::Dummy({170.0f, 30.0f});
    const Response resp = interact(r, widget_id("picker-category", int(row.value)), Sense::Click);
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    const float t = animate_value(env.ui, resp.id, resp.hovered ? 1.0f : 0.0f, kHoverSeconds);
    const ThemePalette& p = env.palette;
    painter.rect_filled(r, selected ? selected_category_fill(p) : row_wash(p, t), 7.0f);
    glyph_centred(painter, {r.min.x + 20.0f, r.center().y}, 15.0f, selected ? p[kAccent] : p[kWeakText], row.glyph);
    const FontSpec f{FontFamily::Medium, 13.0f};
    const Vec2 s = painter.text_size(f, row.label);
    painter.text({r.min.x + 36.0f, r.center().y - s.y * 0.5f}, f, selected ? p[kAccent] : p[kStrongText], row.label);
    return resp.clicked;
}

// What the list reports for a frame, as pointers into the catalogue, null for nothing. The add
// pointer may already be set by Enter before the rows are drawn, and a clicked row then replaces
// it.
struct PickerOut {
    const series::BuiltinEntry* star = nullptr;
    const series::BuiltinEntry* add = nullptr;
};

struct EntryLook {
    std::size_t on_chart = 0;  // how many of the study the chart holds
    bool favourite = false;
    bool highlighted = false;  // the row Enter adds
    bool reveal = false;       // the highlight just moved here: scroll it into view
};

void entry_row(DialogEnv& env, Painter& painter, const series::BuiltinEntry& e, EntryLook look, float width,
               PickerOut& out) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect r{{at.x, at.y}, {at.x + width, at.y + 32.0f}};
    ImGui::Dummy({width, 32.0f});
    // Scrolls to the dummy just placed, putting it mid-list. This has to come before the
    // visibility test, because a highlight moved by key can be on a row that is still out of view.
    if (look.reveal) ImGui::SetScrollHereY(0.5f);
    // A row out of view needs no hit test or painting: its dummy has already kept its 32 pixels,
    // so the scroll range stays right.
    if (!ImGui::IsItemVisible()) return;
    const bool favourite = look.favourite;
    const ThemePalette& p = env.palette;
    const Rect star{{r.min.x + 16.0f - 11.0f, r.center().y - 11.0f}, {r.min.x + 16.0f + 11.0f, r.center().y + 11.0f}};
    const Response star_r = interact(star, widget_id(e.id + "-star"), Sense::Click);
    const Response row_r = interact(r, widget_id(e.id + "-row"), Sense::Click);
    if (row_r.hovered) set_cursor(Cursor::PointingHand);
    const float t = animate_value(env.ui, row_r.id, row_r.hovered || look.highlighted ? 1.0f : 0.0f, kHoverSeconds);
    painter.rect_filled(r, row_wash(p, t), 7.0f);
    if (look.highlighted) painter.rect_stroke(r, fade(p[kAccent], 0.6f), 7.0f, 1.0f);
    const Rgba star_colour = favourite        ? p[kWarning]
                             : star_r.hovered ? p[kWeakText]
                                              : fade(p[kFaintText], 0.3f + 0.7f * t);
    glyph_centred(painter, star.center(), 14.0f, star_colour, kStarGlyph);
    hover_text(star_r, favourite ? "Remove from favorites" : "Add to favorites");
    const FontSpec nf{FontFamily::Proportional, 13.5f};
    const Vec2 ns = painter.text_size(nf, e.name);
    painter.text({r.min.x + 36.0f, r.center().y - ns.y * 0.5f}, nf, p[kStrongText], e.name);
    const std::string_view label = picker_category_label(static_cast<std::uint8_t>(e.category));
    const FontSpec cf{FontFamily::Proportional, 12.0f};
    const Vec2 cs = painter.text_size(cf, label);
    // Laid out from the right edge inwards: in a row 400 wide, a label 60 wide starts at 328, and
    // an on-chart count 90 wide ends 16 before it, starting at 222.
    painter.text({r.max.x - 12.0f - cs.x, r.center().y - cs.y * 0.5f}, cf, p[kFaintText], label);
    if (look.on_chart > 0) {
        const std::string added = picker_on_chart_text(look.on_chart);
        const Vec2 as = painter.text_size(cf, added);
        painter.text({r.max.x - 12.0f - cs.x - 16.0f - as.x, r.center().y - as.y * 0.5f}, cf, p[kAccent], added);
    }
    // The star lies inside the row, so one click can reach both tests; taking the star first keeps
    // starring a study from also adding it.
    if (star_r.clicked) out.star = &e;
    else if (row_r.clicked) out.add = &e;
}

// The highlight goes back to the first entry when the search or the category
// changes, then moves with Down or Tab and Up or Shift+Tab, held to the list.
// True when a key moved it.
bool move_picker_highlight(IndicatorPicker& picker, const ListKeys& keys, std::size_t listed) {
    // The reset comes before the keys, so Down in the same frame as a new search goes to the
    // second entry. The old position is read after the reset, so a reset alone returns false and
    // the list does not scroll.
    if (picker.query != picker.listed_query || picker.category != picker.listed_category) {
        picker.listed_query = picker.query;
        picker.listed_category = picker.category;
        picker.highlight = 0;
    }
    const std::size_t before = picker.highlight;
    if ((keys.down || keys.tab) && picker.highlight + 1 < listed) ++picker.highlight;
    if ((keys.up || keys.shift_tab) && picker.highlight > 0) --picker.highlight;
    // Catches a list that shrank under an unchanged search, as when a favourite is unstarred:
    // highlight 4 in a list now 4 long becomes 3, which also counts as moved.
    if (picker.highlight >= listed) picker.highlight = listed == 0 ? 0 : listed - 1;
    return picker.highlight != before;
}

}  // namespace

// Takes the catalogue's own number. Favourites, the full list and unknown numbers give an empty
// view; a label that is found points at static text and can be kept.
std::string_view picker_category_label(std::uint8_t category) {
    for (const CategoryRow& r : kCatalogueCategories)
        if (static_cast<std::uint8_t>(r.value) == category) return r.label;
    return {};
}

std::string picker_on_chart_text(std::size_t count) {
    return count == 0 ? std::string() : fmt::format("{}  {} on the chart", icon::text(icon::kCheck), count);
}

// A content height of 600 gives 390; 400 gives 190, raised to 220; 800 gives 590, held to 460.
float picker_body_height(float content_height) { return std::clamp(content_height - 210.0f, 220.0f, 460.0f); }

std::vector<const series::BuiltinEntry*> picker_entries(std::string_view query, PickerCategory category,
                                                        const std::vector<std::string>& favorites) {
    std::vector<const series::BuiltinEntry*> out;
    const std::string q = base::to_lower(base::trim(query));
    const std::set<std::string, std::less<>> starred(favorites.begin(), favorites.end());
    for (const series::BuiltinEntry& e : series::builtin_catalog()) {
        const IndicatorEntryView view{e.id, e.name, e.short_name, static_cast<int>(e.category)};
        if (indicator_shown(view, q, static_cast<int>(category), starred)) out.push_back(&e);
    }
    return out;
}

// Builds the dialog for one frame in an order that matters: the keys and the search field first,
// then the category rows, which may change category and query, then the entries for what those now
// say, then the highlight, then the entry rows. The add pointer is written when a study is chosen
// and otherwise left as the caller set it.
bool indicators_body(core::StoreWrite can_write, IndicatorPicker& picker, const IndicatorPickerContext& cx,
                     DialogEnv& env, const series::BuiltinEntry*& add) {
    // Enter, Tab and the arrows work the list; the search keeps the keyboard.
    const ListKeys keys = take_list_keys("##picker-keys");
    // True in the first frame of this picker state, so the search field is focused once and not
    // pulled back afterwards.
    const bool focus = !picker.focused;
    picker.focused = true;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {34.0f, 8.0f});
    dialog_text_field("picker-search", "Search", picker.query, -1.0f, focus);
    ImGui::PopStyleVar();
    {
        ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
        // The last item is still the search field here; a widget put in between would draw the
        // magnifier over itself instead.
        const ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
        glyph_centred(painter, {mn.x + 16.0f, (mn.y + mx.y) * 0.5f}, 14.0f, env.palette[kFaintText], kPickerMagnifier);
    }
    dialog_space(8.0f);
    const float h = picker_body_height(ImGui::GetMainViewport()->WorkSize.y);
    const std::vector<std::string> favourites = [&] {
        // A find rather than an index with [], which would add an empty list to the workspace just
        // by drawing the dialog.
        auto it = cx.workspace.favorites.find("indicator");
        return it == cx.workspace.favorites.end() ? std::vector<std::string>{} : it->second;
    }();

    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    ImGui::BeginGroup();
    const bool searching = !picker.query.empty();
    auto rows = [&](std::span<const CategoryRow> list) {
        for (const CategoryRow& row : list)
            if (category_row(env, painter, row, !searching && picker.category == row.value)) {
                // A click leaves the search, since a search overrides the category. The entries
                // are listed further down, so the new category shows in this same frame.
                picker.category = row.value;
                picker.query.clear();
            }
    };
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    rows(kTopCategories);
    dialog_space(6.0f);
    dialog_text(env, {FontFamily::Medium, 12.0f}, env.palette[kFaintText], "Categories");
    dialog_space(2.0f);
    rows(kCatalogueCategories);
    ImGui::PopStyleVar();
    ImGui::Dummy({170.0f, 0.0f});
    ImGui::EndGroup();
    const float column_h = ImGui::GetItemRectSize().y;
    ImGui::SameLine(0.0f, 0.0f);
    {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        painter.rect_filled(Rect{{at.x + 8.0f, at.y}, {at.x + 9.0f, at.y + h}}, env.palette[kBorder], 0.0f);
        ImGui::Dummy({17.0f, std::max(h, column_h)});
    }
    ImGui::SameLine(0.0f, 0.0f);
    PickerOut out;
    const auto entries = picker_entries(picker.query, picker.category, favourites);
    const bool reveal = move_picker_highlight(picker, keys, entries.size());
    // Uses the highlight after this frame's move, so Down and Enter together add the newly reached
    // entry; the bound covers an empty list.
    if (keys.enter && picker.highlight < entries.size()) out.add = entries[picker.highlight];
    ImGui::BeginChild("##picker-list", {0.0f, h});
    {
        // A child window has a draw list of its own; rows drawn with the outer painter would not
        // be clipped to the child.
        ImGuiPainter list_painter(ImGui::GetWindowDrawList(), env.fonts);
        const float width = ImGui::GetContentRegionAvail().x - 16.0f;
        if (entries.empty()) {
            const bool no_favourites = picker.category == PickerCategory::Favorites && base::trim(picker.query).empty();
            place_widget(env, "picker-empty", [&](WidgetUi& w) {
                empty_state(w, env.palette, no_favourites ? kStarGlyph : kPickerMagnifier,
                            no_favourites ? kNoFavorites : kNothingMatches);
                return Rect{w.cursor(), w.cursor()};
            });
        }
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const series::BuiltinEntry* e = entries[i];
            // Counts how often the id occurs: with a chart holding a, b and a, the row of a gets
            // 2.
            const EntryLook look{std::size_t(std::ranges::count(cx.on_chart, std::string_view(e->id))),
                                 std::ranges::find(favourites, e->id) != favourites.end(), i == picker.highlight,
                                 reveal && i == picker.highlight};
            entry_row(env, list_painter, *e, look, width, out);
        }
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();

    // Acted on after the loop, so the favourites do not change while rows are being drawn. A star
    // wins over an Enter in the same frame, which is then dropped.
    if (out.star)
        note_save(cx.notes, "favourites", toggle_favorite(can_write, cx.workspace, "indicator", out.star->id));
    else if (out.add) add = out.add;
    return false;
}

}  // namespace orv::app
