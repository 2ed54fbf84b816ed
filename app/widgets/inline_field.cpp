/*
 * Draws an ImGui text field and turns its active state, followed across frames by a flag in the UI
 * memory, into editing, committed or cancelled.
 */
#include "app/widgets/inline_field.hpp"

#include "app/ui/context.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/text_field.hpp"

#include <imgui.h>

namespace orv::app {

FieldEnd inline_text_field(UiContext& ui, FontAtlas& fonts, Rect box, std::string_view key, std::string& text,
                           FontSpec font) {
    const WidgetId seen = widget_id(std::string(key) + "-active");
    ImGui::SetCursorScreenPos({box.min.x, box.min.y});
    ImFont* f = fonts.get(font);
    if (f) ImGui::PushFont(f);
    const std::string id = "##" + std::string(key);
    text_field(id.c_str(), "", text, box.width());
    const bool active = ImGui::IsItemActive();
    if (f) ImGui::PopFont();
    focus_field_when_appearing(ui, widget_id(std::string(key) + "-field"));
    const bool was_active = ui.memory().find<bool>(seen) != nullptr;
    // Tested before the active state: Escape also takes the keys from the field, which would
    // otherwise read as a commit.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
        ui.memory().forget<bool>(seen);
        return FieldEnd::Cancelled;
    }
    if (active) {
        // Only the entry's presence counts. Both endings forget it, or the next field with this
        // key would commit before getting its focus.
        ui.memory().put(seen, true);
        return FieldEnd::Editing;
    }
    if (!was_active) return FieldEnd::Editing;  // its focus arrives next frame
    ui.memory().forget<bool>(seen);
    return FieldEnd::Committed;
}

}  // namespace orv::app
