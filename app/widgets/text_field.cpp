#include "app/widgets/text_field.hpp"

#include "app/ui/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace orv::app {

namespace {

int grow_text_field(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(std::size_t(data->BufTextLen));
    data->Buf = text->data();
    return 0;
}

// The memory frame in which a field was last drawn.
struct FieldDrawn {
    std::uint64_t frame = 0;
};

}  // namespace

bool text_field(const char* id, const char* hint, std::string& text, float width, std::size_t max_bytes, bool masked) {
    ImGui::SetNextItemWidth(width);
    // The toolkit grows the string through the callback; capacity() + 1 counts the terminating zero.
    const ImGuiInputTextFlags flags =
        ImGuiInputTextFlags_CallbackResize | (masked ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None);
    bool changed = ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1, flags, grow_text_field, &text);
    if (text.size() > max_bytes) {
        text.resize(max_bytes);
        changed = true;
    }
    return changed;
}

bool kept_text_field(const char* id, const char* hint, std::string& text, float width, std::size_t max_bytes) {
    // Let go of the field before the toolkit sees the key: the string already holds what was typed.
    if (ImGui::GetActiveID() == ImGui::GetID(id) && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) ImGui::ClearActiveID();
    return text_field(id, hint, text, width, max_bytes);
}

bool multiline_text_field(const char* id, std::string& text, float width, float height, bool enter_sends) {
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
    // The toolkit sends on plain Enter only when Ctrl+Enter is its newline; Shift+Enter keeps its newline.
    const bool send_on_enter = enter_sends && !ImGui::GetIO().KeyShift;
    if (send_on_enter) flags |= ImGuiInputTextFlags_CtrlEnterForNewLine | ImGuiInputTextFlags_EnterReturnsTrue;
    const bool result =
        ImGui::InputTextMultiline(id, text.data(), text.capacity() + 1, {width, height}, flags, grow_text_field, &text);
    return send_on_enter ? result : (!enter_sends && result);
}

void give_field_the_keyboard(UiContext& ui) {
    ImGui::SetKeyboardFocusHere(-1);
    // The window's keys read this next frame, before the field is drawn and active.
    ImGui::GetCurrentContext()->WantTextInputNextFrame = 1;
    ui.request_repaint();
}

void focus_field_when_appearing(UiContext& ui, WidgetId field, bool wanted) {
    const std::uint64_t now = ui.memory().frame();
    FieldDrawn* drawn = ui.memory().find<FieldDrawn>(field);
    const bool appearing = !drawn || drawn->frame + 1 < now;
    if (drawn) drawn->frame = now;
    else ui.memory().put(field, FieldDrawn{now});
    if (appearing && wanted) give_field_the_keyboard(ui);
}

}  // namespace orv::app
