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

}  // namespace orv::app
