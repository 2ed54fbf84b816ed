// The Keyboard shortcuts page: a reference list of the keys and pointer
// gestures, in four groups. It handles no key itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct PanelEnv;
class WidgetUi;

struct ShortcutLine {
    char32_t icon = 0;
    std::string description;
    std::string keys;
};
struct ShortcutGroup {
    std::string_view title;
    std::vector<ShortcutLine> rows;
};

// The four groups, in page order.
std::vector<ShortcutGroup> shortcut_groups();
// How a key text is shown: one plain text ("Type …", "Double-click …"), else one cap per word.
std::vector<std::string> shortcut_caps(std::string_view keys);

void shortcuts_settings_page(PanelEnv& env, WidgetUi& ui);

}  // namespace orv::app
