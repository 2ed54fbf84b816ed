// The App as the window runs it: the opening that reads the workspace into
// the states and puts the saved layout on screen, the frame, the window's
// save and exit, and the end of the workers. It wires the operations of the
// app layer together, so it sits above all of them.
#pragma once

#include <memory>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

class App;
struct Arrangement;
struct CreationContext;

// Builds the application from the opened workspace (see app_window.cpp for
// the steps). Nothing stored can stop it: every setting that is absent or
// does not read leaves its member at the default.
std::unique_ptr<App> open_app(CreationContext& context, Arrangement arrangement, core::Workspace workspace, bool demo);

}  // namespace orv::app
