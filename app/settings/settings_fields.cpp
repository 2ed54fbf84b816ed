/*
 * Lays out one-line text fields and wrapped notes on a widget surface while ImGui does the
 * editing. Both public field functions end in field_at and differ only in the masking flag and in
 * how the hint is chosen; the caller's string is edited in place.
 */
#include "app/settings/settings_fields.hpp"

#include "app/ui/text_wrap.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/text_field.hpp"

#include <imgui.h>

#include <algorithm>
#include <vector>

namespace orv::app {

namespace {

constexpr std::size_t kMaxFieldBytes = 4096;

bool field_at(WidgetUi& ui, std::string_view id, std::string_view hint, std::string& text, bool masked) {
    // A surface 400 wide gives 260, one 200 wide gives 200, and one 10 wide gives 40, which then
    // runs past the surface.
    const float width = std::min(kSettingsFieldMaxWidth, std::max(40.0f, ui.available_width()));
    const Rect r = ui.allocate({width, ui.interaction_height});
    // The room is taken before this check, so the layout is the same with or without an ImGui
    // context.
    if (!ImGui::GetCurrentContext()) return false;
    ImGui::SetCursorScreenPos({r.min.x, r.min.y});
    // Every field has the label "##field", so the pushed id is what tells them apart. The mask
    // clears the top bit and keeps the int non-negative.
    ImGui::PushID(int(ui.id(id) & 0x7fffffff));
    const std::string hint_text(hint);
    const bool changed = text_field("##field", hint_text.c_str(), text, width, kMaxFieldBytes, masked);
    ImGui::PopID();
    return changed;
}

}  // namespace

void wrapped_note(WidgetUi& ui, Rgba colour, std::string_view text) {
    std::vector<std::string> lines;
    wrap_text_lines(ui.painter(), {FontFamily::Proportional, 12.5f}, text, ui.available_width(), lines);
    for (const std::string& line : lines) small_text(ui, colour, line);
}

std::string_view secret_hint(bool stored, std::string_view hint) { return stored ? kSavedInKeychain : hint; }

bool plain_field(WidgetUi& ui, std::string_view id, std::string_view hint, std::string& text) {
    return field_at(ui, id, hint, text, false);
}

bool secret_field(WidgetUi& ui, std::string_view id, std::string& text, bool stored, std::string_view hint) {
    return field_at(ui, id, secret_hint(stored, hint), text, true);
}

}  // namespace orv::app
