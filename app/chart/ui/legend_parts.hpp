// What the legend's files share: the frame's borrowed inputs, its derived
// fills, the glyphs and the row background.
#pragma once

#include "app/chart/ui/legend.hpp"
#include "app/ui/input.hpp"
#include "app/ui/memory.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orv::app {

// The "+N" row standing open this frame: its pane, the studies it folds and
// its pill. Its rows are laid out after every pane's legend, over them.
struct LegendFold {
    const PaneLayout* pane = nullptr;
    std::vector<StudyEntry*> rows;
    Rect pill{};
};

struct LegendCtx {
    UiContext& ui;
    Painter& painter;
    Chart& chart;
    const ChartColors& colors;
    const ThemePalette& palette;
    const LegendInput& in;
    std::vector<PaneAction>& actions;
    Rect area;  // the union of the panes, cut to the clip
    Rgba pill;
    Rgba pill_hovered;
    std::string id_base;  // "chart-legend#<chart>"
    bool sensing = false;
    LegendHits* hits = nullptr;           // written while sensing
    const LegendHits* answers = nullptr;  // read while painting
    std::optional<LegendFold> fold{};     // set by the pane whose "+N" row is open
    // Where the open "+N" list stood last frame: what lies under it takes no
    // pointer while it is open, its own rows (`in_fold`) aside.
    std::optional<Rect> shade{};
    bool in_fold = false;
};

inline constexpr FontSpec kLegendFont{FontFamily::Medium, 12.5f};
inline constexpr FontSpec kLegendSmallFont{FontFamily::Medium, 12.0f};
inline constexpr float kLegendRowHeight = 20.0f;
// The most of a pane's height its legend rows take (the symbol line aside).
inline constexpr float kLegendShare = 0.5f;
// Stands for the parts of a line left out in a narrow chart.
inline constexpr std::string_view kLegendEllipsis = "\u2026";

// Glyphs of the icon font as UTF-8 text.
namespace legend_glyph {
inline constexpr std::string_view kCaretDown = "\xEE\x84\xB6";      // U+E136
inline constexpr std::string_view kCaretUp = "\xEE\x84\xBC";        // U+E13C
inline constexpr std::string_view kSun = "\xEE\x91\xB2";            // U+E472
inline constexpr std::string_view kMoon = "\xEE\x8C\xB0";           // U+E330
inline constexpr std::string_view kWarningCircle = "\xEE\x93\xA2";  // U+E4E2
inline constexpr std::string_view kWifiSlash = "\xEE\x93\xB2";      // U+E4F2
inline constexpr std::string_view kInfo = "\xEE\x8B\x8E";           // U+E2CE
inline constexpr std::string_view kEye = "\xEE\x88\xA0";            // U+E220
inline constexpr std::string_view kEyeSlash = "\xEE\x88\xA4";       // U+E224
inline constexpr std::string_view kGear = "\xEE\x89\xB2";           // U+E272
inline constexpr std::string_view kCode = "\xEE\x86\xBC";           // U+E1BC
inline constexpr std::string_view kRemove = "\xEE\x93\xB6";         // U+E4F6
inline constexpr std::string_view kMore = "\xEE\x87\xBE";           // U+E1FE
}  // namespace legend_glyph

// A widget of the legend: interacts while sensing (clicks only then), and
// gives the sensed hover state while painting.
Response legend_sense(LegendCtx& c, Rect r, std::string_view id, Sense sense);
// Whether the pointer is over a row's zone (claims nothing, so the plot under
// it still pans and zooms).
bool legend_row_hovered(const LegendCtx& c, Rect zone);
// A 20 x 18 icon button of a row at (x, y - 2); x moves 22 on. True when clicked.
bool legend_row_button(LegendCtx& c, float& x, float y, std::string_view glyph, std::string_view tip,
                       std::string_view id);
// A tooltip, shown while painting only.
void legend_tip(const LegendCtx& c, const Response& r, std::string_view text);

// The pill behind a line or row; a hovered row gets the brighter fill and a border.
void paint_legend_pill(LegendCtx& c, Rect r, bool hovered);
// A text at `at` (top-left); returns its right edge.
float legend_text(LegendCtx& c, Vec2 at, FontSpec font, Rgba colour, std::string_view text);

// The frame's parts, each returning the cursor y after it.
float legend_symbol_line(LegendCtx& c, Vec2 origin, float y);
float legend_status_lines(LegendCtx& c, Vec2 origin, float y);
// The rows of the compared symbols drawn in `pane`: each in the pane of its
// own, the others (and any whose pane is not laid out) in the main pane.
float legend_compare_rows(LegendCtx& c, const PaneLayout& pane, Vec2 origin, float y);
float legend_study_rows(LegendCtx& c, const PaneLayout& pane, Vec2 origin, float y);
// Before the panes' rows: the open "+N" list's place of the last frame (`shade`).
void legend_shade_for_fold(LegendCtx& c);
// After them: the open "+N" row's studies, beside the pills, over the panes.
void legend_fold_rows(LegendCtx& c);

}  // namespace orv::app
