// Everything the workspace database holds brought up to date at once, before
// the workspace is exported or sent to another device, and the outcomes of
// the workspace writer taken in.
#pragma once

#include "app/workspace_writer.hpp"
#include "core/store_write.hpp"

#include <chrono>
#include <string_view>

namespace orv::app {

class App;

// Hands every change to the database; what reads the files on another thread
// waits for the mark first, so that it reads what is on screen.
WrittenMark save_workspace_now(core::StoreWrite can_write, App& app);
// Every chart's drawings that changed, written at once from the active place.
void save_all_drawings_now(core::StoreWrite can_write, App& app);

// The title of the notice when the workspace's folder or file is gone while the window runs.
inline constexpr std::string_view kWorkspaceGoneTitle = "The workspace can't be saved";

// What the workspace writer has written or refused since the last call goes
// to its feature, which keeps a refused text for its retry and posts the
// notice a failure posts; a workspace folder or file removed meanwhile is
// said once (core::workspace_file_gone). A step of every frame.
void take_workspace_writes(App& app);
void take_workspace_writes(App& app, std::chrono::steady_clock::time_point now);

// Waits for every write handed over so far and takes the outcomes in: at
// exit and before a hand-over of the workspace. False (and logged) when the
// disk did not finish them in kWorkspaceWriterWait.
bool finish_workspace_writes(App& app);
bool finish_workspace_writes(App& app, std::chrono::steady_clock::time_point now);

}  // namespace orv::app
