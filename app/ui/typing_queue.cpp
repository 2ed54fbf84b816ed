#include "app/ui/typing_queue.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

namespace orv::app {

namespace {

// Keys that type a character when pressed without Ctrl, Alt or Super.
bool types_character(ImGuiKey k) {
    return k == ImGuiKey_Space || (k >= ImGuiKey_0 && k <= ImGuiKey_Z) ||
           (k >= ImGuiKey_Apostrophe && k <= ImGuiKey_GraveAccent) ||
           (k >= ImGuiKey_Keypad0 && k <= ImGuiKey_KeypadAdd) || k == ImGuiKey_KeypadEqual;
}

bool is_shift(ImGuiKey k) { return k == ImGuiMod_Shift || k == ImGuiKey_LeftShift || k == ImGuiKey_RightShift; }

bool is_modifier(ImGuiKey k) {
    return (k & ImGuiMod_Mask_) != 0 || (k >= ImGuiKey_LeftCtrl && k <= ImGuiKey_RightSuper);
}

bool is_chord_modifier(ImGuiKey k) {
    return k == ImGuiMod_Ctrl || k == ImGuiMod_Alt || k == ImGuiMod_Super || k == ImGuiKey_LeftCtrl ||
           k == ImGuiKey_RightCtrl || k == ImGuiKey_LeftAlt || k == ImGuiKey_RightAlt || k == ImGuiKey_LeftSuper ||
           k == ImGuiKey_RightSuper;
}

// A printable character, or a press of a key that types one (Shift included).
bool is_typing(const ImGuiInputEvent& e) {
    if (e.Type == ImGuiInputEventType_Text) return e.Text.Char >= 32;
    return e.Type == ImGuiInputEventType_Key && e.Key.Down && (types_character(e.Key.Key) || is_shift(e.Key.Key));
}

// A keyboard move, or the activation it ends in, that the toolkit has still
// to carry out: the field a Tab reaches reads characters only once this is
// false (an activation is done once the field holds the keys).
bool focus_moving(const ImGuiContext& g) {
    return g.NavMoveSubmitted || g.NavMoveScoringItems || g.NavNextActivateId != 0 ||
           (g.NavActivateId != 0 && g.NavActivateId != g.ActiveId);
}

// A move lands in two frames; a bound keeps typing from waiting on a move
// that something else keeps going.
constexpr int kMostFramesForAMove = 8;

}  // namespace

void gather_typed_text(ImGuiContext* context) {
    if (!context || context->WantTextInputNextFrame != 1) return;
    for (ImGuiKey held : {ImGuiMod_Ctrl, ImGuiMod_Alt, ImGuiMod_Super})
        if (ImGui::GetKeyData(context, held)->Down) return;  // shortcuts, not typing
    auto& queue = context->InputEventsQueue;
    int end = 0;
    bool any_text = false;
    for (; end < queue.Size; ++end) {
        const ImGuiInputEvent& e = queue[end];
        if (e.Type == ImGuiInputEventType_Text) any_text = true;
        else if (e.Type != ImGuiInputEventType_Key || !(types_character(e.Key.Key) || is_shift(e.Key.Key))) break;
    }
    if (!any_text) return;
    std::vector<ImGuiInputEvent> texts, keys;
    for (int i = 0; i < end; ++i) {
        const ImGuiInputEvent& e = queue[i];
        if (e.Type == ImGuiInputEventType_Text) {
            texts.push_back(e);
            continue;
        }
        // A key's last event in the run stands for all of its events.
        bool seen = false;
        for (ImGuiInputEvent& k : keys)
            if (k.Key.Key == e.Key.Key) {
                k = e;
                seen = true;
            }
        if (!seen) keys.push_back(e);
    }
    std::erase_if(keys,
                  [&](const ImGuiInputEvent& k) { return ImGui::GetKeyData(context, k.Key.Key)->Down == k.Key.Down; });
    std::vector<ImGuiInputEvent> rest(queue.Data + end, queue.Data + queue.Size);
    queue.resize(0);
    for (const auto* part : {&texts, &keys, &rest})
        for (const ImGuiInputEvent& e : *part) queue.push_back(e);
}

void hold_back_chord_ends(ImGuiContext* context, std::vector<ImGuiInputEvent>& held) {
    held.clear();
    if (!context) return;
    auto& queue = context->InputEventsQueue;
    bool key_pressed = false;
    for (int i = 0; i < queue.Size; ++i) {
        const ImGuiInputEvent& e = queue[i];
        if (e.Type != ImGuiInputEventType_Key) continue;
        if (!is_modifier(e.Key.Key)) {
            key_pressed = key_pressed || e.Key.Down;
            continue;
        }
        if (!key_pressed) continue;
        held.assign(queue.Data + i, queue.Data + queue.Size);
        queue.resize(i);
        return;
    }
}

void put_back_held(ImGuiContext* context, std::vector<ImGuiInputEvent>& held) {
    if (context)
        for (const ImGuiInputEvent& e : held) context->InputEventsQueue.push_back(e);
    held.clear();
}

void hold_typing_behind_tab(ImGuiContext* context, TabTyping& typing) {
    typing.held.clear();
    if (!context) return;
    if (typing.moving && (!focus_moving(*context) || ++typing.frames > kMostFramesForAMove)) typing.moving = false;
    auto& queue = context->InputEventsQueue;
    // The chord modifiers as they stand at each event: Ctrl+Tab is a shortcut, not a move.
    bool chord = false;
    for (ImGuiKey held : {ImGuiMod_Ctrl, ImGuiMod_Alt, ImGuiMod_Super})
        chord = chord || ImGui::GetKeyData(context, held)->Down;
    for (int i = 0; i < queue.Size; ++i) {
        const ImGuiInputEvent& e = queue[i];
        if (typing.moving && is_typing(e)) {
            typing.held.assign(queue.Data + i, queue.Data + queue.Size);
            queue.resize(i);
            return;
        }
        if (e.Type != ImGuiInputEventType_Key) continue;
        if (is_chord_modifier(e.Key.Key)) chord = e.Key.Down;
        else if (e.Key.Key == ImGuiKey_Tab && e.Key.Down && !chord) typing = {{}, true, 0};
    }
}

void put_back_typing(ImGuiContext* context, TabTyping& typing) { put_back_held(context, typing.held); }

void shape_input_before_frame(ImGuiContext* context, InputShaping& shaping) {
    hold_typing_behind_tab(context, shaping.tab_typing);
    gather_typed_text(context);
    hold_back_chord_ends(context, shaping.chord_ends);
}

void put_back_after_frame_start(ImGuiContext* context, InputShaping& shaping) {
    // The chord's end came before the typing that waits for a Tab's move.
    put_back_held(context, shaping.chord_ends);
    put_back_typing(context, shaping.tab_typing);
}

}  // namespace orv::app
