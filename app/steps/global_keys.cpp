// The window's keyboard outside text fields: typing starts a symbol search
// or an interval change, "/" opens the indicator picker, and fixed key
// combinations act on the active chart, the drawing tools and the window.
#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/active_symbol.hpp"
#include "app/chart_slot.hpp"
#include "app/editor/editor_state.hpp"
#include "app/shell_state.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/dialog_openers.hpp"
#include "app/window_actions.hpp"
#include "app/steps/steps.hpp"
#include "app/chart/drawing_ui/tool_shortcuts.hpp"
#include "app/ui/keys.hpp"
#include "app/ui/physical_keys.hpp"
#include "app/chart/view/drawing_delete.hpp"
#include "app/chart/drawing_ui/select_tool.hpp"
#include "app/chart/ui/navigation.hpp"
#include "app/chart/ui/price_scale.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

namespace orv::app {

namespace {

struct KeyPress {
    ImGuiKey key;
    bool shift, ctrl, alt, super;
};

// This frame's typed texts and key presses, in order, with the modifiers
// held at each press.
struct FrameKeys {
    std::vector<std::string> texts;
    std::vector<KeyPress> presses;
};

FrameKeys frame_keys(ImGuiContext& g) {
    FrameKeys out;
    for (TrailInput& in : frame_input_trail()) {
        if (in.is_text) {
            out.texts.push_back(std::move(in.text));
            continue;
        }
        out.presses.push_back({ImGuiKey(in.key), (in.mods & ImGuiMod_Shift) != 0, (in.mods & ImGuiMod_Ctrl) != 0,
                               (in.mods & ImGuiMod_Alt) != 0, (in.mods & ImGuiMod_Super) != 0});
    }
    // A key held down repeats: the toolkit's repeat counts as a further press.
    for (ImGuiKey k : {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_Backspace, ImGuiKey_Delete}) {
        const ImGuiKeyData* d = ImGui::GetKeyData(k);
        if (d->Down && d->DownDuration > 0.0f && ImGui::IsKeyPressed(k, true))
            out.presses.push_back({k, (g.IO.KeyMods & ImGuiMod_Shift) != 0, (g.IO.KeyMods & ImGuiMod_Ctrl) != 0,
                                   (g.IO.KeyMods & ImGuiMod_Alt) != 0, (g.IO.KeyMods & ImGuiMod_Super) != 0});
    }
    return out;
}

bool letters_and_digits(std::string_view text) {
    if (text.empty()) return false;
    std::size_t pos = 0;
    while (pos < text.size())
        if (!u_isalnum(static_cast<UChar32>(base::next_code_point(text, pos)))) return false;
    return true;
}

// Takes one typed text; true when it opened something.
bool take_text(App& app, const std::string& text) {
    if (text == "/") {
        open_indicator_picker(app);
        return true;
    }
    if (!letters_and_digits(text)) return false;
    if (text.front() >= '0' && text.front() <= '9') {
        open_change_interval(app, text);
    } else {
        open_symbol_search(app, base::to_upper(text), false);
    }
    return true;
}

std::string key_text(ImGuiKey k) {
    if (k >= ImGuiKey_A && k <= ImGuiKey_Z) return std::string(1, char('A' + (k - ImGuiKey_A)));
    if (k >= ImGuiKey_0 && k <= ImGuiKey_9) return std::string(1, char('0' + (k - ImGuiKey_0)));
    if (k >= ImGuiKey_F1 && k <= ImGuiKey_F12) return "F" + std::to_string(1 + (k - ImGuiKey_F1));
    switch (k) {
        case ImGuiKey_Minus: return "-";
        case ImGuiKey_Apostrophe: return "'";
        case ImGuiKey_Comma: return ",";
        case ImGuiKey_Period: return ".";
        case ImGuiKey_Slash: return "/";
        case ImGuiKey_Backslash: return "\\";
        case ImGuiKey_Semicolon: return ";";
        case ImGuiKey_Equal: return "=";
        case ImGuiKey_LeftBracket: return "[";
        case ImGuiKey_RightBracket: return "]";
        case ImGuiKey_GraveAccent: return "`";
        default: return ImGui::GetKeyName(k);
    }
}

// The fixed combinations; false when the key is not one of them.
bool take_shortcut(core::StoreWrite can_write, App& app, const KeyPress& k) {
    Chart& chart = app.active_slot.chart;
    const bool cmd = k.ctrl || k.super;
    switch (k.key) {
        case ImGuiKey_F:
            // Shift F is full screen, as the shortcuts page lists it; the "F"
            // it types is not taken as a symbol search (global_keys_step).
            if (!k.shift || cmd) return false;
            request_fullscreen_toggle(app);
            return true;
        case ImGuiKey_R:
            if (!k.alt || k.shift) return false;
            reset_view(chart);
            return true;
        case ImGuiKey_Escape:
            // One step ends what is under way; choosing the cross tool takes a second.
            end_drawing_interaction(app.active_slot.ui);
            select_drawing_tool({app.arrangement.tool, app.arrangement.group_tools}, app.active_slot.ui,
                                DrawTool::Cross);
            return true;
        case ImGuiKey_Backspace:
        case ImGuiKey_Delete: delete_selected_drawing(app.active_slot.chart, app.active_slot.ui); return true;
        case ImGuiKey_A:
            if (!k.alt || k.shift) return false;
            open_alert_dialog(app);
            return true;
        case ImGuiKey_H:
            if (!k.alt || !cmd) return false;
            toggle_hide_drawings(app.arrangement.hide_drawings);
            return true;
        case ImGuiKey_L:
            if (!k.alt || k.shift || cmd) return false;
            press_main_scale_button(chart, ScaleButton::Log);
            return true;
        case ImGuiKey_M:
            if (!k.alt || k.shift || cmd) return false;
            open_market_overview(app, !app.arrangement.overview || app.shell.settings_page.has_value());
            return true;
        case ImGuiKey_P:
            if (!k.alt || k.shift || cmd) return false;
            press_main_scale_button(chart, ScaleButton::Percent);
            return true;
        case ImGuiKey_S:
            if (!k.alt || k.shift) return false;
            request_window_screenshot(app, SnapshotTarget::File);
            return true;
        case ImGuiKey_U:
            if (!k.alt || k.shift || cmd) return false;
            press_main_scale_button(chart, ScaleButton::Auto);
            return true;
        case ImGuiKey_W:
            if (!k.alt || k.shift || cmd) return false;
            add_chart_symbol_to_watchlist(can_write, watchlists_context(app), app.active_slot.chart.symbol);
            return true;
        case ImGuiKey_Y:
            if (!cmd) return false;
            redo_drawings(chart);
            return true;
        case ImGuiKey_Z:
            if (!cmd) return false;
            if (k.shift) redo_drawings(chart);
            else undo_drawings(chart);
            return true;
        default: return false;
    }
}

void take_other_key(App& app, const KeyPress& k) {
    if (k.alt && !(k.ctrl || k.super)) {
        const std::string logical = key_text(k.key);
        const std::string text = tool_shortcut_text(logical, k.shift, physical_key_for(logical));
        if (auto tool = tool_for_shortcut(text))
            select_drawing_tool({app.arrangement.tool, app.arrangement.group_tools}, app.active_slot.ui, *tool);
        return;
    }
    if (k.key == ImGuiKey_LeftArrow) step_view(app.active_slot.chart, -1.0);
    else if (k.key == ImGuiKey_RightArrow) step_view(app.active_slot.chart, 1.0);
}

}  // namespace

void global_keys_step(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (app.modal) return;
    // A text field that holds the keyboard or was just given it, and our own
    // pop-ups, keep the keys (the field's flag is the toolkit's, set last frame).
    if (g.IO.WantTextInput || frame.ui.popup_was_open()) return;
    // The script editor's explorer keeps the keys for two frames after it was drawn.
    if (app.editor.explorer_held_keys && ImGui::GetFrameCount() - static_cast<int>(app.editor.explorer_drawn_frame) < 2)
        return;
    const FrameKeys keys = frame_keys(g);
    if (app.shell.settings_page) {
        for (const KeyPress& k : keys.presses)
            if (k.key == ImGuiKey_Escape) close_settings_page(app);
        return;
    }
    const ImGuiKeyChord held = g.IO.KeyMods;
    const bool shift_f = std::ranges::any_of(
        keys.presses, [](const KeyPress& k) { return k.key == ImGuiKey_F && k.shift && !k.ctrl && !k.super; });
    if (!(held & (ImGuiMod_Alt | ImGuiMod_Ctrl | ImGuiMod_Super)))
        for (const std::string& text : keys.texts)
            if (!(shift_f && (text == "F" || text == "f"))) (void)take_text(app, text);
    for (const KeyPress& k : keys.presses)
        if (!take_shortcut(can_write, app, k)) take_other_key(app, k);
}

}  // namespace orv::app
