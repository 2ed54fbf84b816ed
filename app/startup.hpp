// The pieces of the application's construction that read the workspace:
// each turns what is stored into a member's first value, and gives the
// member's default for anything absent or damaged.
#pragma once

#include "app/chart/mod/chart.hpp"
#include "core/settings.hpp"
#include "app/layouts/layout.hpp"
#include "app/logos/logo_state.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "core/settings.hpp"
#include "app/theme.hpp"
#include "app/version.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "core/workspace.hpp"
#include "core/store_write.hpp"

#include <map>
#include <span>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

class App;

LogoState make_logo_store(core::Workspace& ws, bool demo);

// What writes killed half-way left in the workspace's own folders (the
// workspace folder, snapshots, exports, claude and its attachments, logos,
// overview, the import's staging folder, backups), taken away at the start:
// a file written once (a snapshot named by its second) would otherwise keep
// its leftover for good. The scripts folder and folders the user chose are
// the user's and are left alone. The files taken away.
std::vector<std::filesystem::path> sweep_write_leftovers(const core::Workspace& ws);

struct LayoutChoice {
    std::int64_t id = 1;
    std::string name = "Untitled";
    bool chosen = false;               // the workspace has a saved layout
    std::optional<LayoutState> state;  // it read
    // The stored text and why it did not read, when it did not.
    std::optional<std::pair<std::string, std::string>> unreadable;
    // Why its row couldn't be loaded at all (a document that is not text, a
    // failing database), when it couldn't.
    std::optional<std::string> load_error;
};
LayoutChoice choose_layout(core::Workspace& ws);

// The first default template of kind "chart", when it reads, styles the chart.
void apply_default_chart_template(const core::Workspace& ws, Chart& chart);

// The twelve symbols of a new watchlist.
std::vector<core::Symbol> default_watchlist_items();
WatchlistsState load_watchlists(core::Workspace& ws);

std::map<DrawTool, DrawStyle> default_drawing_styles(const core::Workspace& ws);

// The sum of every chart's revision and the layout's own.
std::int64_t revision_sum(const App& app);

// The start screens: first-run decision, what's new, notices, still-picture options.
OnboardingState first_run_decision(core::StoreWrite can_write, core::Workspace& ws, bool layout_applied,
                                   const char* still, bool headless);
// The versions whose notes to show, newest first; also records the running version.
std::vector<std::string> whats_new_releases(core::StoreWrite can_write, core::Workspace& ws, bool may_show);
void alerts_while_closed_notice(core::StoreWrite can_write, App& app);
void import_result_notice(core::StoreWrite can_write, App& app);
// The theme an ORVANTIS_STILL value asks for ("light" or "theme:<name>"), if any.
std::optional<ThemePalette> still_theme(const char* still);

// The releases with notes, newest first.

}  // namespace orv::app
