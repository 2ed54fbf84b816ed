// The program entry: command line, start sequence, exit status.
#pragma once

#include "app/window/window.hpp"
#include "base/clock.hpp"
#include "core/workspace.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace orv::app {

int main(int argc, char** argv);

// The application creator: takes the workspace out of the slot (opening it
// again when a second window attempt finds the slot empty), restores the window
// arrangement, takes the application lock and builds the App.
std::expected<std::unique_ptr<WindowApp>, std::string> create_app(CreationContext& context,
                                                                  std::optional<core::Workspace>& slot,
                                                                  const std::filesystem::path& folder, bool demo);

// Applies a staged import before the window opens, waiting up to 10 s for the
// application lock. The hooks are the export-and-import subsystem's.
struct StagedImport {
    std::function<bool(const std::filesystem::path&)> is_pending;
    std::function<void(const std::filesystem::path&)> apply;
};
void apply_staged_import(const std::filesystem::path& folder, const StagedImport& hooks,
                         const base::Clock& clock = base::system_clock());

// The renderer order: ORVANTIS_RENDERER "gl33" pins OpenGL, "dx12" Direct3D;
// anything else tries OpenGL and then Direct3D.
std::vector<Renderer> renderer_order(const char* env_value);

// The "RENDERER" entry when OpenGL failed to start with `error` in the
// default order: Direct3D is tried next where it exists; elsewhere nothing
// is, and the entry says so.
std::string renderer_fallback_text(std::string_view error, bool direct3d_exists);

// The start-up failure message when the window could not open with the last
// renderer tried: a renderer this system lacks is named as the cause, any
// other failure points at the graphics driver.
std::string window_failure_text(std::string_view error, bool renderer_existed);

// Opens the window with the renderer order and returns when it closes; on
// failure ends the process through the start-up failure message, with the
// error of the last renderer tried.
void open_window(const WindowOptions& options, const std::vector<Renderer>& order, const AppCreator& creator);

}  // namespace orv::app
