// The small dialogs' bodies over what each reads: save template, change
// interval, the Python notice, the price cache confirmation and what's new.
// Each returns true when it closed itself.
#pragma once

#include "app/dialogs/cache_clearing_state.hpp"
#include "app/dialogs/small_dialogs_state.hpp"
#include "core/timeframe.hpp"
#include "core/store_write.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
struct DialogEnv;
struct NotesState;

// A template is saved from the active chart into the workspace's templates.
struct SaveTemplateContext {
    const Chart& chart;
    core::Workspace& workspace;
    NotesState& notes;
};

bool save_template_body(core::StoreWrite can_write, SaveTemplateState& s, const SaveTemplateContext& cx,
                        DialogEnv& env);
// The interval Enter took comes back in `chosen` for the window to set on the layout.
bool change_interval_body(ChangeIntervalState& s, DialogEnv& env, std::optional<core::Timeframe>& chosen);
bool python_notice_body(DialogEnv& env);
// "Clear cache" starts clearing the cache of the workspace in `workspace_dir`.
bool clear_price_cache_body(std::optional<CacheClearing>& clearing, const std::filesystem::path& workspace_dir,
                            DialogEnv& env);
bool whats_new_body(WhatsNewState& s, DialogEnv& env);

// The change interval dialog's line under the field: the interval Enter sets, or how to write one.
std::string interval_hint(std::string_view text);

}  // namespace orv::app
