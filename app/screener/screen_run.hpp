// A screener run: starting it over a list of symbols, taking the history
// replies of its id window, handing them to the pool and folding the results
// into rows. Nothing here needs the window.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/screener/screen_state.hpp"
#include "app/screener/screen_worker.hpp"
#include "data/hub_messages.hpp"

namespace orv::app {

inline constexpr const char* kScreenLoading = "Loading {} symbols\u2026";
inline constexpr const char* kScreenProgress = "{} of {} done\u2026";
inline constexpr const char* kScreenDone = "Done.";
inline constexpr const char* kScreenDoneWithErrors = "Done. {} couldn't load (hover them to see why).";
inline constexpr std::uint64_t kScreenBars = 400;

// Starts a run over `symbols`: new rows, a new id window, the status line and
// one history request per symbol. Nothing when `tf` does not parse.
std::optional<std::vector<data::req::LoadHistory>> screener_start(ScreenerState& s, std::vector<core::Symbol> symbols);

// The script column a job of this row measures (resolved when its reply comes).
using ScreenScriptResolver = std::function<ScreenScriptJob(const core::Symbol&)>;

// The job for a reply of the latest run's window, or nothing when it is not the screener's.
std::optional<ScreenJob> screener_take_reply(ScreenerState& s, data::ev::History reply,
                                             const ScreenScriptResolver& script,
                                             std::shared_ptr<const std::function<void()>> repaint);
// Runs the job on the process-wide pool.
void screener_spawn(ScreenerState& s, ScreenJob job);
// Waits until every job handed to the pool has ended (tests and shutdown).
void screener_settle(ScreenerState& s);

// Folds every waiting result into the rows; true when one of the latest run came.
bool poll_screener_results(ScreenerState& s);

}  // namespace orv::app
