/*
 * Reads Enter, Tab and the vertical arrows for one frame, locks them to an id made from the
 * owner's name, and sorts the presses by modifier.
 */
#include "app/widgets/list_keys.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace orv::app {

ListKeys take_list_keys(std::string_view owner) {
    const std::string name(owner);
    const ImGuiID id = ImGui::GetID(name.c_str());
    const ImGuiKeyChord mods = ImGui::GetIO().KeyMods;
    auto pressed = [&](ImGuiKey k, bool repeat) {
        const bool p = ImGui::IsKeyPressed(k, repeat);
        // The lock comes after the read because it hides the key from later checks that don't name
        // this id; it is set even when the key is not pressed.
        ImGui::SetKeyOwner(k, id, ImGuiInputFlags_LockThisFrame);
        return p;
    };
    ListKeys k;
    // A single | makes both calls run, so the keypad key is locked even when the main Enter was
    // pressed.
    const bool enter = pressed(ImGuiKey_Enter, false) | pressed(ImGuiKey_KeypadEnter, false);
    const bool tab = pressed(ImGuiKey_Tab, true);
    const bool up = pressed(ImGuiKey_UpArrow, true);
    const bool down = pressed(ImGuiKey_DownArrow, true);
    const bool none = mods == ImGuiMod_None;
    const bool shift = mods == ImGuiMod_Shift;
    k.enter = enter && none;
    k.shift_enter = enter && shift;
    k.tab = tab && none;
    k.shift_tab = tab && shift;
    k.up = up && none;
    k.down = down && none;
    return k;
}

}  // namespace orv::app
