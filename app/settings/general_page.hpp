// The General page: folders, theme, font, symbol logos, large numbers, the
// price cache, alerts while the window is closed and where alerts are sent.
// Every change takes effect and is saved at once.
#pragma once

#include "app/open_requests.hpp"
#include "core/store_write.hpp"

#include <optional>
#include <string>

namespace orv::core {
struct FolderOverrides;
struct Workspace;
}  // namespace orv::core

namespace orv::app {

struct ChartScriptsState;
struct LogoState;
struct NotesState;
struct PanelEnv;
struct SettingsState;
class WidgetUi;

// What the page reads and changes besides the workspace's settings.
struct GeneralPageContext {
    core::Workspace& workspace;
    core::FolderOverrides& folders;
    ChartScriptsState* chart_scripts;  // follows the scripts folder; none without scripts on charts
    SettingsState& settings;
    LogoState& logos;
    std::optional<std::string>& popup_request;  // the pop-up asked to open this frame
    OpenRequests& open_requests;
    bool cache_clearing = false;  // the price cache is being cleared
    bool demo_mode = false;
    NotesState* notes = nullptr;  // where a choice the workspace refused is told
};

// What the page leaves to its caller: the theme chosen on its cards, applied
// (and saved) by the application.
struct GeneralPageChoice {
    std::optional<std::string> theme;
};

GeneralPageChoice general_settings_page(core::StoreWrite can_write, const GeneralPageContext& cx, PanelEnv& env,
                                        WidgetUi& ui);

}  // namespace orv::app
