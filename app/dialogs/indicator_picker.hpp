// The indicator picker's lists: which built-ins a category or a search shows,
// and the body height for a window's content height.
#pragma once

#include "app/dialogs/indicator_picker_state.hpp"
#include "core/store_write.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}
namespace orv::series {
struct BuiltinEntry;
}

namespace orv::app {

struct DialogEnv;
struct NotesState;

// The picker keeps its favourites in the workspace and tells of their saving.
// `on_chart` names the built-ins on the active chart, once per study: a row
// says how many of its study the chart holds, so an added study shows at once.
struct IndicatorPickerContext {
    core::Workspace& workspace;
    NotesState& notes;
    std::vector<std::string_view> on_chart{};
};

// "✓ 1 on the chart", "✓ 2 on the chart"; empty for none.
std::string picker_on_chart_text(std::size_t count);

// Draws the picker; an indicator chosen comes back in `add` for the window to
// add to the active chart. Never closes itself.
bool indicators_body(core::StoreWrite can_write, IndicatorPicker& picker, const IndicatorPickerContext& cx,
                     DialogEnv& env, const series::BuiltinEntry*& add);

// The entries a search lists (every entry whose lower-cased name or short
// name contains the trimmed, lower-cased query), or those of the category
// when the query is blank; always in catalogue order.
std::vector<const series::BuiltinEntry*> picker_entries(std::string_view query, PickerCategory category,
                                                        const std::vector<std::string>& favorites);
// The window's content height less 210, within 220 to 460.
float picker_body_height(float content_height);
std::string_view picker_category_label(std::uint8_t category);

}  // namespace orv::app
