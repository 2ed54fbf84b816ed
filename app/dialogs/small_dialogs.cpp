// The small dialogs: save template, change interval, the Python notice, the
// price cache confirmation and what's new.
#include "app/dialogs/small_dialogs.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/mod/templates_doc.hpp"
#include "app/dialogs/cache_clearing.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/dialogs/release_notes.hpp"
#include "app/version.hpp"
#include "app/ui/icons.hpp"
#include "app/window/window.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/notes/save_notice.hpp"
#include "base/diag.hpp"
#include "base/text.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "core/timeframe.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kTemplateNameHint = "e.g. Swing setup";
// The `{}` takes the warning glyph. The text goes through `fmt::runtime`, so a placeholder that
// does not match its argument shows up only when the warning is drawn, not at compile time.
constexpr std::string_view kReplaceWarning = "{}  Saving replaces the template with this name.";
constexpr std::string_view kWarningGlyph = "\xEE\x8B\x8E";  // U+E2CE
constexpr std::string_view kIntervalHint = "Like 15, 4h, D, W or 3M";
// The trailing space matters: `interval_hint` appends the interval's name directly after it.
constexpr std::string_view kIntervalEnter = "Press Enter for ";
constexpr std::string_view kPythonNoticeText =
    "A Python script runs in your own system's Python. Based on the code, it can read and change your files and go "
    "online, and that includes code an agent writes for you. Only run the ones you trust.";
constexpr std::string_view kPythonNoticeSafer =
    "Pine, Luau and JavaScript scripts stay sealed inside Orvantis. They are safer alternatives.";
constexpr std::string_view kClearCacheText =
    "Charts download their prices again when you open them. Older minute and hour bars may not come back: data "
    "sources only keep recent ones (Yahoo: about a week of 1-minute bars, 60 days of 15-minute). Muhurat and other "
    "special sessions recorded live won't come back either.";
constexpr std::string_view kClearCacheStays = "Your watchlists, layouts, drawings, alerts and scripts stay.";

// A row of buttons laid out from the right edge: the labels are given left to right.
std::vector<bool> right_buttons(DialogEnv& env, std::initializer_list<std::pair<ActionKind, std::string_view>> buttons,
                                std::initializer_list<bool> enabled = {}) {
    // The widths are added up before anything is drawn, because the row is placed by its total:
    // buttons 80 and 60 wide need 80 + 60 + 8 = 148. The list must hold at least one button, since
    // `size() - 1` is unsigned.
    float width = 0.0f;
    for (const auto& b : buttons) width += dialog_button_width(env, b.second);
    width += 8.0f * float(buttons.size() - 1);
    push_right(width);
    // One entry for each button, in the order given; callers read the clicks by position, so
    // reordering the labels means changing the indexes they use.
    std::vector<bool> clicked;
    std::size_t i = 0;
    for (const auto& b : buttons) {
        if (i > 0) same_line();
        // `enabled` may be shorter than `buttons`, and a button without a flag is on. The dialogs
        // whose buttons are always usable therefore pass no flags.
        const bool on = i < enabled.size() ? *(enabled.begin() + i) : true;
        clicked.push_back(dialog_button(env, b.first, on, b.second));
        ++i;
    }
    return clicked;
}

// One study's name on a small filled chip.
Rect study_chip(DialogEnv& env, Vec2 at, std::string_view text, bool paint) {
    // Measures the chip and, with `paint`, draws it; the rectangle is the same either way, so a
    // caller can test the fit first. Padding is 8 at each side and 3 above and below: text of 40
    // by 14 gives a chip of 56 by 20. Drawing goes straight to the draw list and does not move
    // ImGui's cursor, so the caller has to reserve the space.
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    const FontSpec font{FontFamily::Medium, 12.0f};
    const Vec2 size = painter.text_size(font, text);
    const Rect r{at, {at.x + size.x + 16.0f, at.y + size.y + 6.0f}};
    if (paint) {
        painter.rect_filled(r, env.palette[kSubtle], 6.0f);
        painter.text({at.x + 8.0f, at.y + 3.0f}, font, env.palette[kWeakText], text);
    }
    return r;
}

std::string study_display_title(const StudyEntry& s) {
    // A study without an entry still gets a chip, under a general name. Otherwise the short name
    // wins and the full name stands in when the short one is empty.
    if (!s.instance.entry) return "Study";
    return s.instance.entry->short_name.empty() ? s.instance.entry->name : s.instance.entry->short_name;
}

// Writes the active chart's studies and panes, or only its style for a chart template, as JSON
// under the trimmed name. The trimming matches the one in `save_template_body`, so the name stored
// is the one its replace warning was tested against.
void save_template_now(core::StoreWrite can_write, const SaveTemplateContext& cx, const SaveTemplateState& s) {
    const std::string name(base::trim(s.name));
    const Chart& chart = cx.chart;
    std::string json;
    if (s.indicator) {
        StudyTemplate t;
        t.studies = saved_studies_of(chart.studies);
        t.panes = chart.panes;
        json = study_template_to_json(t);
    } else {
        json = chart_style_to_json(chart.style);
    }
    // The kind strings must stay equal to the keys `save_template_body` looks up, or the replace
    // warning would search the wrong list.
    auto saved = core::save_template(can_write, cx.workspace, s.indicator ? "indicators" : "chart", name, json);
    // The workspace's revision moves only when `note_save` returns true.
    if (note_save(cx.notes, "template", saved)) ++cx.workspace.revision;
}

}  // namespace

// Closes on Cancel, or on Save or Enter with a name that is not blank. The result of the save does
// not keep it open; that goes to `cx.notes`.
bool save_template_body(core::StoreWrite can_write, SaveTemplateState& s, const SaveTemplateContext& cx,
                        DialogEnv& env) {
    const Chart& chart = cx.chart;
    if (s.indicator && !chart.studies.empty()) {
        // Chips wrap to the content width, 6 apart.
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        float x = start.x, y = start.y, row_h = 0.0f;
        for (const StudyEntry& e : chart.studies) {
            const std::string title = study_display_title(e);
            // Measured unpainted where it would fall on the current row, then painted below once
            // its row is settled.
            Rect r = study_chip(env, {x, y}, title, false);
            // With a width of 200 and a first chip of 120, the next starts at 126; if it is 90
            // wide it would end at 216 and moves to a new row. The `x > start.x` test keeps a chip
            // wider than the whole row where it is, as a new row would give it no more room.
            if (r.max.x > start.x + width && x > start.x) {
                x = start.x;
                y += row_h + 6.0f;
                row_h = 0.0f;
            }
            r = study_chip(env, {x, y}, title, true);
            x = r.max.x + 6.0f;
            row_h = std::max(row_h, r.height());
        }
        // The chips did not move the cursor, so this reserves their area. Two rows of 20 take 20 +
        // 6 + 20 = 46.
        ImGui::Dummy({width, y + row_h - start.y});
        dialog_space(10.0f);
    }
    bool enter = false;
    // Focus is requested only while the name is empty and nothing is active, so the field is ready
    // on opening but does not take focus from a button being pressed.
    const bool want_focus = s.name.empty() && !ImGui::IsAnyItemActive();
    dialog_text_field("template-name", kTemplateNameHint, s.name, -1.0f, want_focus, &enter);
    const std::string trimmed(base::trim(s.name));
    const auto& rows = cx.workspace.templates;
    // The comparison is exact after trimming: " Swing " matches a template called "Swing", "swing"
    // does not. A match only warns; saving stays possible.
    if (auto it = rows.find(s.indicator ? "indicators" : "chart"); it != rows.end() && !trimmed.empty())
        for (const auto& row : it->second)
            if (row.name == trimmed) {
                dialog_text(env, {FontFamily::Proportional, 12.0f}, env.palette[kWarning],
                            fmt::format(fmt::runtime(kReplaceWarning), kWarningGlyph));
                break;
            }
    dialog_space(14.0f);
    const auto clicked = right_buttons(env, {{ActionKind::Secondary, "Cancel"}, {ActionKind::Primary, "Save"}},
                                       {true, !trimmed.empty()});
    if (clicked[0]) return true;
    // Enter does not pass through the disabled Save button, so the name has to be tested again
    // here.
    if ((clicked[1] || enter) && !trimmed.empty()) {
        save_template_now(can_write, cx, s);
        return true;
    }
    return false;
}

// Uses the same parser as the Enter handling in `change_interval_body`, so the interval promised
// is the one that gets set.
std::string interval_hint(std::string_view text) {
    const auto tf = core::parse_timeframe_text(text);
    if (!tf) return std::string(kIntervalHint);
    return std::string(kIntervalEnter) + core::format_timeframe(*tf);
}

// Has no buttons: Enter is the only way it closes itself. `chosen` is written only when true is
// returned; with text that does not parse, Enter does nothing and the hint keeps showing how to
// write an interval.
bool change_interval_body(ChangeIntervalState& s, DialogEnv& env, std::optional<core::Timeframe>& chosen) {
    FontSpec font{FontFamily::Proportional, 15.0f};
    const bool want_focus = !ImGui::IsAnyItemActive();
    dialog_text_field("interval-text", "", s.text, -1.0f, want_focus, nullptr, &font, &env.fonts);
    if (want_focus) {
        // The typed digit stays and typing continues after it.
        if (ImGuiInputTextState* st = ImGui::GetInputTextState(ImGui::GetItemID())) {
            // Focus given from code selects the whole text, and the next key would replace it.
            // Putting the cursor and both selection ends at the text's length drops that
            // selection: with "1" typed, a following "5" makes "15".
            st->Stb.cursor = st->Stb.select_start = st->Stb.select_end = int(st->CurLenW);
        }
    }
    dialog_text(env, {FontFamily::Proportional, 13.0f}, env.palette[kFaintText], interval_hint(s.text));
    // Key repeat is off, so a held Enter counts once.
    const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
    if (!enter) return false;
    const auto tf = core::parse_timeframe_text(s.text);
    if (!tf) return false;
    chosen = *tf;
    return true;
}

bool python_notice_body(DialogEnv& env) {
    dialog_text(env, {FontFamily::Proportional, 13.5f}, env.palette[kWeakText], kPythonNoticeText, true);
    dialog_space(4.0f);
    dialog_text(env, {FontFamily::Proportional, 13.5f}, env.palette[kWeakText], kPythonNoticeSafer, true);
    dialog_space(16.0f);
    return right_buttons(env, {{ActionKind::Primary, "Got it"}})[0];
}

bool clear_price_cache_body(std::optional<CacheClearing>& clearing, const std::filesystem::path& workspace_dir,
                            DialogEnv& env) {
    dialog_text(env, {FontFamily::Proportional, 13.5f}, env.palette[kWeakText], kClearCacheText, true);
    dialog_space(4.0f);
    dialog_text(env, {FontFamily::Proportional, 13.5f}, env.palette[kWeakText], kClearCacheStays, true);
    dialog_space(16.0f);
    const auto clicked = right_buttons(env, {{ActionKind::Secondary, "Cancel"}, {ActionKind::Danger, "Clear cache"}});
    if (clicked[0]) return true;
    // No click on either button leaves the dialog open. Past this point clearing is started and
    // the dialog closes at once, whatever the start call returns.
    if (!clicked[1]) return false;
    (void)start_workspace_cache_clearing(clearing, workspace_dir, &wake_window);
    return true;
}

namespace {

// The what's-new badge and item tiles: the accent on the dialog's surface.
Rgba whats_new_badge_fill(const ThemePalette& p) {
    // The light theme mixes the accent into plain white rather than the palette's background; the
    // dark one darkens the background with black first.
    if (!p.dark) return mix(Rgba{255, 255, 255, 255}, p[kAccent], 0.13f);
    return mix(mix(p[kBackground], Rgba{0, 0, 0, 255}, 0.3f), p[kAccent], 0.19f);
}

Rgba whats_new_tile_fill(const ThemePalette& p) { return mix(p[kRaised], p[kAccent], p.dark ? 0.16f : 0.10f); }

void whats_new_glyph_tile(ImGuiPainter& painter, FontSpec font, Rgba fill, Rgba ink, float side, float rounding,
                          char32_t glyph) {
    // Read before `Dummy`, which reserves the square and moves the cursor past it. The glyph is
    // then centred by its measured size: one 17 wide in a tile of 36 starts 9.5 from the left.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({side, side});
    const Rect tile{{at.x, at.y}, {at.x + side, at.y + side}};
    painter.rect_filled(tile, fill, rounding);
    const std::string text = icon::text(glyph);
    const Vec2 size = painter.text_size(font, text);
    painter.text({tile.center().x - size.x * 0.5f, tile.center().y - size.y * 0.5f}, font, ink, text);
}

void whats_new_item_row(DialogEnv& env, ImGuiPainter& painter, const ReleaseItem& item, float width) {
    const ThemePalette& p = env.palette;
    const float left = ImGui::GetCursorPosX();
    ImGui::BeginGroup();
    whats_new_glyph_tile(painter, {FontFamily::Proportional, 17.0f}, whats_new_tile_fill(p), p[kAccent], 36.0f, 11.0f,
                         item.icon);
    ImGui::EndGroup();
    // The text column starts 50 from the row's left edge: the 36 tile and a gap of 14. Wrapping is
    // set at `left + width`, so a row of 400 leaves 350 for text.
    ImGui::SameLine(left + 50.0f, 0.0f);
    ImGui::BeginGroup();
    // The column's gaps are exact: no item spacing between its lines.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    ImGui::PushTextWrapPos(left + width);
    dialog_space(1.0f);
    dialog_text(env, {FontFamily::Semibold, 15.0f}, p[kStrongText], item.title, true);
    dialog_space(2.0f);
    dialog_text(env, {FontFamily::Proportional, 13.5f}, p[kWeakText], item.body, true);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

}  // namespace

bool whats_new_body(WhatsNewState& s, DialogEnv& env) {
    const ThemePalette& p = env.palette;
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    // Versions that `find_release` does not know are skipped. The pointers are borrowed, and the
    // order of `s.releases` is kept, so the first one found is the newest and names the header
    // below.
    std::vector<const Release*> releases;
    for (const std::string& v : s.releases)
        if (const Release* r = find_release(v)) releases.push_back(r);
    const std::string version =
        releases.empty() ? std::string(kRunningVersion) : std::string(releases.front()->version);
    // Header: the gift badge, then the title block.
    whats_new_glyph_tile(painter, {FontFamily::Proportional, 23.0f}, whats_new_badge_fill(p), p[kAccent], 46.0f, 14.0f,
                         icon::kGift);
    ImGui::SameLine(0.0f, 6.0f + ImGui::GetStyle().ItemSpacing.x);
    ImGui::BeginGroup();
    dialog_space(1.0f);
    dialog_text(env, {FontFamily::Display, 23.0f}, p[kStrongText], "What's new");
    dialog_text(env, {FontFamily::Proportional, 12.5f}, p[kFaintText], "Orvantis " + version);
    ImGui::EndGroup();
    dialog_space(18.0f);
    const float width = ImGui::GetContentRegionAvail().x;
    // The list's height follows its content up to 440 points, then it scrolls.
    const ImGuiID list_id = ImGui::GetID("##whats-new-items");
    // Last frame's content height, kept in the outer window's storage; it must be fetched before
    // `BeginChild` makes the child current. The first frame has no measurement and uses 440.
    // Content of 300 then gives a list of 300, content of 700 one of 440 that scrolls.
    float* measured = ImGui::GetStateStorage()->GetFloatRef(list_id, 440.0f);
    ImGui::BeginChild(list_id, {width, std::min(*measured, 440.0f)}, false, ImGuiWindowFlags_NoBackground);
    // The child window has its own draw list; tiles painted with the outer painter would not be
    // clipped to the list.
    ImGuiPainter list_painter(ImGui::GetWindowDrawList(), env.fonts);
    const float top = ImGui::GetCursorPosY();
    for (std::size_t r = 0; r < releases.size(); ++r) {
        // Version headings are needed only to tell several releases apart; a single one is already
        // named in the header.
        if (releases.size() > 1) {
            if (r > 0) dialog_space(6.0f);
            dialog_text(env, {FontFamily::Semibold, 10.5f}, p[kFaintText], "IN " + std::string(releases[r]->version));
            dialog_space(8.0f);
        }
        for (const ReleaseItem& item : releases[r]->items) {
            // The scrollbar's width is left free even when no bar shows, so its appearance does
            // not rewrap the text and change the measured height.
            whats_new_item_row(env, list_painter, item, width - ImGui::GetStyle().ScrollbarSize);
            dialog_space(16.0f);
        }
    }
    *measured = ImGui::GetCursorPosY() - top;
    // ImGui needs this call whatever `BeginChild` returned.
    ImGui::EndChild();
    dialog_space(4.0f);
    const bool got_it = right_buttons(env, {{ActionKind::Primary, "Got it"}})[0];
    return got_it || ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
}

}  // namespace orv::app
