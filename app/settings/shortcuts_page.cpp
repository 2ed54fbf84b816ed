/*
 * Builds the list of shortcuts and draws it row by row, descriptions at the left and keys as caps
 * at the right. shortcut_groups joins the fixed tables here with rows asked from the drawing
 * tools; shortcuts_settings_page walks the groups and passes each line to shortcut_row, which
 * splits the key text with shortcut_caps. The tables are display text only, so editing one changes
 * what the page says and not what a key does.
 */
#include "app/settings/shortcuts_page.hpp"

#include "app/chart/mod/drawing_tools.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/chart/drawing_ui/tool_shortcuts.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <array>

namespace orv::app {

namespace {

constexpr FontSpec kRowFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kCapFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kIconFont{FontFamily::Proportional, 15.0f};

// Each pair is a description, then its keys. Spaces in the keys matter, because shortcut_caps cuts
// there: "Ctrl Alt H" gives three caps.
constexpr std::pair<std::string_view, std::string_view> kGeneral[] = {
    {"Symbol search", "Type anywhere"},
    {"Change the interval", "Type a number"},
    {"Indicators", "/"},
    {"Create an alert", "Alt A"},
    {"Reset the chart view", "Alt R"},
    {"Reset the chart view", "Double-click chart or axis"},
    {"Save a snapshot", "Alt S"},
    {"Add to watchlist", "Alt W"},
    {"Market overview", "Alt M"},
    {"Maximize or restore a chart in the layout", "Alt Click"},
    {"Full screen", "Shift F"},
    {"Undo", "Ctrl Z"},
    {"Redo", "Ctrl Y"},
    {"Step one bar", "\u2190 \u2192"},
    {"Measure", "Shift Drag"},
    {"Hide all drawings", "Ctrl Alt H"},
    {"Delete the selected drawing", "Delete"},
    {"Cancel", "Esc"},
};
constexpr std::pair<std::string_view, std::string_view> kPriceScale[] = {
    {"Log", "Alt L"}, {"Percent", "Alt P"}, {"Auto", "Alt U"}};
constexpr std::pair<std::string_view, std::string_view> kAgent[] = {
    {"Send", "Enter"}, {"New line", "Shift Enter"}, {"Paste an image", "Ctrl V"}, {"Answer a prompt", "1 2 3"}};

// Taking the array by reference keeps its length known, so tables of different sizes share this
// function. The icon 0 marks a row without a glyph.
template <std::size_t N>
std::vector<ShortcutLine> plain_rows(const std::pair<std::string_view, std::string_view> (&rows)[N]) {
    std::vector<ShortcutLine> out;
    for (const auto& [d, k] : rows) out.push_back({0, std::string(d), std::string(k)});
    return out;
}

void shortcut_row(WidgetUi& ui, const ThemePalette& p, const ShortcutLine& line) {
    const Rect r = ui.allocate({ui.available_width(), 30.0f});
    // The row's room is taken before this test, so rows out of view still count in the page's
    // length and only their painting is skipped.
    if (!ui.visible(r)) return;
    Painter& painter = ui.painter();
    float x = r.min.x;
    if (line.icon != 0) {
        const std::string glyph = icon::text(line.icon);
        const Vec2 gs = painter.text_size(kIconFont, glyph);
        painter.text({x, r.center().y - gs.y * 0.5f}, kIconFont, p[kWeakText], glyph);
        x += 26.0f;
    }
    const Vec2 ds = painter.text_size(kRowFont, line.description);
    painter.text({x, r.center().y - ds.y * 0.5f}, kRowFont, p[kStrongText], line.description);
    std::vector<std::string> caps = shortcut_caps(line.keys);
    float right = r.max.x;
    // A single entry that still holds a space comes from the phrases shortcut_caps leaves whole. A
    // lone key such as "Esc" has no space and gets a cap.
    const bool plain = caps.size() == 1 && caps[0].find(' ') != std::string::npos;
    // Caps are placed from the right edge leftwards, last key first, so the row ends flush
    // whatever their widths.
    for (auto it = caps.rbegin(); it != caps.rend(); ++it) {
        // The text faces have no arrows; the icon font's stand in on the caps.
        if (*it == "\u2190") *it = icon::text(icon::kArrowLeft);
        if (*it == "\u2192") *it = icon::text(icon::kArrowRight);
        const Vec2 cs = painter.text_size(kCapFont, *it);
        if (plain) {
            painter.text({right - cs.x, r.center().y - cs.y * 0.5f}, kRowFont, p[kWeakText], *it);
            break;
        }
        // The text gets 12 of padding in all, with a floor of 22 for short keys: a text 7 wide
        // gives a cap of 22, one 30 wide gives 42.
        const float w = std::max(cs.x + 12.0f, 22.0f);
        const Rect cap{{right - w, r.center().y - 11.0f}, {right, r.center().y + 11.0f}};
        painter.rect_filled(cap, p[kRaised], 5.0f);
        painter.rect_stroke(cap, fade(p[kBorder], 0.8f), 5.0f, 1.0f);
        painter.text(centred_text_pos(cap, cs), kCapFont, p[kStrongText], *it);
        right = cap.min.x - 4.0f;
    }
}

}  // namespace

std::vector<std::string> shortcut_caps(std::string_view keys) {
    // These are phrases, not key combinations: splitting "Type a number" would make three caps of
    // it.
    if (keys.starts_with("Type") || keys.starts_with("Double-click")) return {std::string(keys)};
    std::vector<std::string> out;
    while (!keys.empty()) {
        const auto space = keys.find(' ');
        // A space at position 0 is a leading or doubled one and yields no cap, so "Alt", two
        // spaces and "L" still give just "Alt" and "L".
        if (space != 0) out.emplace_back(keys.substr(0, space));
        if (space == std::string_view::npos) break;
        keys.remove_prefix(space + 1);
    }
    return out;
}

std::vector<ShortcutGroup> shortcut_groups() {
    std::vector<ShortcutGroup> groups;
    // The title is a view, so it has to point at text that outlives the group, as a literal does.
    groups.push_back({"General", plain_rows(kGeneral)});
    groups.push_back({"Price scale", plain_rows(kPriceScale)});
    ShortcutGroup tools{"Drawing tools", {}};
    // Order, icon, label and keys are all asked from the drawing tools, so the rows here follow
    // whatever that order lists.
    for (DrawTool t : draw_tool_order())
        tools.rows.push_back(
            {drawing_tool_icon(t), std::string(drawing_tool_label(t)), std::string(drawing_tool_shortcut(t))});
    groups.push_back(std::move(tools));
    groups.push_back({"Agent panel", plain_rows(kAgent)});
    return groups;
}

void shortcuts_settings_page(PanelEnv& env, WidgetUi& ui) {
    const ThemePalette& p = env.palette;
    bool first = true;
    for (const ShortcutGroup& g : shortcut_groups()) {
        if (!first) ui.add_space(10.0f);
        first = false;
        group_heading(ui, p[kStrongText], g.title);
        for (const ShortcutLine& line : g.rows) shortcut_row(ui, p, line);
    }
}

}  // namespace orv::app
