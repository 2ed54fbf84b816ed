// The bodies of the top bar's layouts menu and its grid menu.
#pragma once

namespace orv::app {

class App;
struct MenuBody;

// This layout (rename, save, copy, new) and the other stored layouts to open or delete.
void layouts_menu(App& app, MenuBody& menu);
// The fifteen grids and the five sync switches of the window's charts.
void window_charts_options(App& app, MenuBody& menu);

}  // namespace orv::app
