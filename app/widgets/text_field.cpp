#include "app/widgets/text_field.hpp"

#include <imgui.h>

namespace orv::app {

namespace {

int grow_text_field(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(std::size_t(data->BufTextLen));
    data->Buf = text->data();
    return 0;
}

}  // namespace

bool text_field(const char* id, const char* hint, std::string& text, float width, std::size_t max_bytes) {
    ImGui::SetNextItemWidth(width);
    // The toolkit grows the string through the callback; capacity() + 1 counts the terminating zero.
    bool changed = ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1,
                                            ImGuiInputTextFlags_CallbackResize, grow_text_field, &text);
    if (text.size() > max_bytes) {
        text.resize(max_bytes);
        changed = true;
    }
    return changed;
}

}  // namespace orv::app
