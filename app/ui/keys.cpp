/*
 * Turns the toolkit's raw input of a frame into an ordered list of key presses and text runs that
 * widgets share and consume. The list is built at the first request in a frame and kept in the
 * UiContext's memory, so a press marked as taken by one widget stays taken for those that ask
 * later in that frame. The order in which widgets ask therefore decides who gets a key. The rest
 * covers the clipboard, the toolkit's active id as the sign of who holds the keyboard, and pointer
 * presses.
 */
#include "app/ui/keys.hpp"

#include "base/text.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

namespace orv::app {

namespace {

struct FrameKeyEvents {
    // The largest value matches no real frame count, so a new record is filled at its first use.
    std::uint64_t frame = ~std::uint64_t{0};
    std::vector<KeyEvent> events;
};

constexpr WidgetId kFrameKeysId = 0x4B45'5953;  // "KEYS"

// Both Enter keys and both slashes fold into one value. Unlisted keys become Other: they stay in
// the list but can't be told apart.
Key key_of(ImGuiKey k) {
    switch (k) {
        case ImGuiKey_LeftArrow: return Key::Left;
        case ImGuiKey_RightArrow: return Key::Right;
        case ImGuiKey_UpArrow: return Key::Up;
        case ImGuiKey_DownArrow: return Key::Down;
        case ImGuiKey_Home: return Key::Home;
        case ImGuiKey_End: return Key::End;
        case ImGuiKey_PageUp: return Key::PageUp;
        case ImGuiKey_PageDown: return Key::PageDown;
        case ImGuiKey_Backspace: return Key::Backspace;
        case ImGuiKey_Delete: return Key::Delete;
        case ImGuiKey_Enter:
        case ImGuiKey_KeypadEnter: return Key::Enter;
        case ImGuiKey_Tab: return Key::Tab;
        case ImGuiKey_Escape: return Key::Escape;
        case ImGuiKey_F2: return Key::F2;
        case ImGuiKey_A: return Key::A;
        case ImGuiKey_B: return Key::B;
        case ImGuiKey_C: return Key::C;
        case ImGuiKey_S: return Key::S;
        case ImGuiKey_V: return Key::V;
        case ImGuiKey_W: return Key::W;
        case ImGuiKey_X: return Key::X;
        case ImGuiKey_Y: return Key::Y;
        case ImGuiKey_Z: return Key::Z;
        case ImGuiKey_Slash:
        case ImGuiKey_KeypadDivide: return Key::Slash;
        default: return Key::Other;
    }
}

bool modifier_key(ImGuiKey k) {
    return (k & ImGuiMod_Mask_) != 0 || (k >= ImGuiKey_LeftCtrl && k <= ImGuiKey_RightSuper);
}

// Presses from the trail come first in the order they happened, then the repeats, which carry the
// modifiers in force now.
void read_frame_events(std::vector<KeyEvent>& out) {
    out.clear();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (TrailInput& in : frame_input_trail()) {
        KeyEvent k;
        if (in.is_text) {
            k.text_event = true;
            k.text = std::move(in.text);
        } else {
            k.key = key_of(ImGuiKey(in.key));
            k.ctrl = (in.mods & (ImGuiMod_Ctrl | ImGuiMod_Super)) != 0;
            k.shift = (in.mods & ImGuiMod_Shift) != 0;
            k.alt = (in.mods & ImGuiMod_Alt) != 0;
        }
        out.push_back(std::move(k));
    }
    // A key held down repeats at the toolkit's rate.
    for (ImGuiKey k :
         {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_Backspace,
          ImGuiKey_Delete, ImGuiKey_Enter, ImGuiKey_PageUp, ImGuiKey_PageDown, ImGuiKey_Tab, ImGuiKey_Z, ImGuiKey_Y}) {
        const ImGuiKeyData* d = ImGui::GetKeyData(k);
        // A duration above zero leaves out a key that went down in this very frame: the trail has
        // already given it, and it would count twice.
        if (!(d->Down && d->DownDuration > 0.0f && ImGui::IsKeyPressed(k, ImGuiKeyOwner_Any, ImGuiInputFlags_Repeat)))
            continue;
        KeyEvent ev;
        ev.key = key_of(k);
        ev.ctrl = g.IO.KeyCtrl || g.IO.KeySuper;
        ev.shift = g.IO.KeyShift;
        ev.alt = g.IO.KeyAlt;
        ev.repeat = true;
        out.push_back(std::move(ev));
    }
}

}  // namespace

std::vector<TrailInput> frame_input_trail() {
    std::vector<TrailInput> out;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const auto& trail = g.InputEventsTrail;
    // The modifiers at the frame's start: those held now with this frame's changes undone.
    ImGuiKeyChord mods = g.IO.KeyMods;
    // Walked backwards, a modifier's press clears it and its release sets it. With Shift down, A
    // down, Shift up in one frame, the modifiers end empty, the walk gives an empty start, and the
    // forward pass still reports A with Shift.
    for (int i = trail.Size - 1; i >= 0; --i) {
        const ImGuiInputEvent& e = trail[i];
        if (e.Type == ImGuiInputEventType_Key && (e.Key.Key & ImGuiMod_Mask_))
            mods = e.Key.Down ? (mods & ~e.Key.Key) : (mods | e.Key.Key);
    }
    bool last_text = false;
    for (const ImGuiInputEvent& e : trail) {
        if (e.Type == ImGuiInputEventType_Text) {
            // Neighbouring characters share one entry; any other event between them, even a key's
            // release, starts a new one, so text keeps its place among the keys.
            if (!last_text) out.push_back({.is_text = true});
            base::append_utf8(out.back().text, static_cast<char32_t>(e.Text.Char));
            last_text = true;
            continue;
        }
        last_text = false;
        if (e.Type != ImGuiInputEventType_Key) continue;
        if (e.Key.Key & ImGuiMod_Mask_) {
            mods = e.Key.Down ? (mods | e.Key.Key) : (mods & ~e.Key.Key);
            continue;
        }
        if (!e.Key.Down || modifier_key(e.Key.Key)) continue;
        out.push_back({.key = int(e.Key.Key), .mods = int(mods)});
    }
    return out;
}

// The span points into the stored record: its `taken` marks last for the frame, and the next
// frame's first call refills the vector under it.
std::span<KeyEvent> frame_key_events(UiContext& ui) {
    FrameKeyEvents* rec = ui.memory().find<FrameKeyEvents>(kFrameKeysId);
    if (!rec) rec = &ui.memory().put(kFrameKeysId, FrameKeyEvents{});
    if (rec->frame != ui.memory().frame()) {
        rec->frame = ui.memory().frame();
        if (ImGui::GetCurrentContext()) read_frame_events(rec->events);
        else rec->events.clear();
    }
    return rec->events;
}

// Ctrl and Shift must match exactly, while Alt is not compared. One call takes one event, so two
// presses in a frame need two calls.
bool take_key(UiContext& ui, Key key, bool ctrl, bool shift) {
    for (KeyEvent& e : frame_key_events(ui))
        if (!e.taken && !e.text_event && e.key == key && e.ctrl == ctrl && e.shift == shift) {
            e.taken = true;
            return true;
        }
    return false;
}

// Ignores modifiers and leaves the event for others to take.
bool key_pressed(UiContext& ui, Key key) {
    for (const KeyEvent& e : frame_key_events(ui))
        if (!e.taken && !e.text_event && e.key == key) return true;
    return false;
}

std::string clipboard_text() {
    const char* t = ImGui::GetClipboardText();
    return t ? std::string(t) : std::string();
}

// The copy supplies the terminating zero that a string_view need not have.
void set_clipboard_text(std::string_view text) { ImGui::SetClipboardText(std::string(text).c_str()); }

// To be called every frame while the widget keeps the keyboard: the toolkit drops an active id
// that is not kept alive, and the text input request lasts one frame. Activation comes first
// because it resets the overlap flag and the key claim needs an active id.
void claim_keyboard(WidgetId id) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.ActiveId != id) ImGui::SetActiveID(id, ImGui::GetCurrentWindow());
    // Other widgets stay hoverable and clickable while this one holds the keys.
    g.ActiveIdAllowOverlap = true;
    ImGui::KeepAliveID(id);
    ImGui::SetActiveIdUsingAllKeyboardKeys();
    g.WantTextInputNextFrame = 1;
}

void release_keyboard(WidgetId id) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Leaves the active id alone if another widget has taken it since.
    if (g.ActiveId == id) ImGui::ClearActiveID();
}

// Any active widget counts, even a button held by the pointer.
bool keyboard_held_elsewhere(WidgetId id) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId != 0 && g.ActiveId != id;
}

bool pointer_clicked(int button) { return ImGui::IsMouseClicked(button); }

bool pointer_pressed_this_frame() {
    // Left, right and middle.
    for (int b = 0; b < 3; ++b)
        if (ImGui::IsMouseClicked(b)) return true;
    return false;
}

}  // namespace orv::app
