/*
 * Reserves the box, runs the toolkit's text edit inside it and reports what happened to the edit
 * this frame. The item queries refer to the edit just submitted, so they must follow it with no
 * other item between. The magnifier is painted last, over the edit's left margin, since its look
 * depends on the focus just read.
 */
#include "app/widgets/search_field.hpp"

#include "app/ui/imgui_painter.hpp"
#include "app/widgets/menu_rows.hpp"
#include "app/widgets/text_field.hpp"

#include <imgui.h>

#include <string>

namespace orv::app {

float search_field_height() {
    const SearchMargins margins;
    return ImGui::GetFontSize() + margins.top + margins.bottom;
}

SearchFieldOut search_field(WidgetUi& ui, Rgba focused_colour, Rgba rest_colour, std::string& text,
                            std::string_view hint, float width, bool claim_focus) {
    const SearchMargins margins;
    SearchFieldOut out;
    out.rect = ui.allocate({width, search_field_height()});
    // The number taken from the scope keeps the edits of different search boxes apart in the
    // toolkit; the "##" prefix keeps the label from being shown.
    const std::string id = "##search" + std::to_string(ui.id("search-field"));
    const std::string shown_hint = search_hint(hint);
    ImGui::SetCursorScreenPos({out.rect.min.x, out.rect.min.y});
    // The toolkit pads both sides alike: the wider left margin keeps the text clear of the magnifier.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {margins.left, margins.top});
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, ImGui::ColorConvertU32ToFloat4(to_imgui_colour(rest_colour)));
    out.changed = text_field(id.c_str(), shown_hint.c_str(), text, width);
    focus_field_when_appearing(ui.ctx(), ui.id("search-field"), claim_focus);
    out.focused = ImGui::IsItemActive();
    // An edit also deactivates when the user clicks elsewhere, so the key test singles out Enter;
    // `false` ignores key repeats.
    out.entered = ImGui::IsItemDeactivated() &&
                  (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false));
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    paint_search_magnifier(ui.painter(), out.rect, out.focused, focused_colour, rest_colour);
    return out;
}

}  // namespace orv::app
