// The three tabs of the study settings dialog: the inputs, the look (plots,
// levels, fills, outputs) and the intervals the study shows on.
#pragma once

#include "app/chart/mod/dialog_states.hpp"

#include <string>
#include <string_view>

namespace orv::series {
struct BuiltinEntry;
}

namespace orv::app {

struct DialogEnv;

struct StudyTabsChanged {
    bool inputs = false;
    bool look = false;
};

void draw_study_tab(DialogEnv& env, StudySettingsState& s, const series::BuiltinEntry& entry,
                    StudyTabsChanged& changed);

// Which inputs draw a group heading above them: a grouped input whose group
// differs from the previous input's.
std::vector<bool> input_group_headings(const series::BuiltinEntry& entry);
// "#" and eight upper-case hex digits, red first.
std::string colour_input_text(std::uint32_t colour);

}  // namespace orv::app
