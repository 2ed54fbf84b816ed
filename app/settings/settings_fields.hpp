// One-line text fields placed on a widget surface: plain, and the masked
// field every secret uses, whose hint says when the keychain holds one.
#pragma once

#include "app/widgets/widget_ui.hpp"

#include <string>
#include <string_view>

namespace orv::app {

inline constexpr std::string_view kSavedInKeychain = "Saved in your keychain (paste to replace)";
inline constexpr float kSettingsFieldMaxWidth = 260.0f;

// A note in small text, wrapped at spaces to the surface's width.
void wrapped_note(WidgetUi& ui, Rgba colour, std::string_view text);

// The hint a secret field shows while empty.
std::string_view secret_hint(bool stored, std::string_view hint);

// True in the frame the text changed.
bool plain_field(WidgetUi& ui, std::string_view id, std::string_view hint, std::string& text);
bool secret_field(WidgetUi& ui, std::string_view id, std::string& text, bool stored, std::string_view hint);

}  // namespace orv::app
