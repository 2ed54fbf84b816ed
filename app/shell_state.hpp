// What the shell around the charts keeps between frames: requests to open a
// menu, popup or dialog without a click, the settings window's page and the
// full-screen wish for the window.
#pragma once

#include "app/open_requests.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orv::app {

// The settings window's page that lists the keyboard shortcuts.
inline constexpr std::uint8_t kShortcutsPage = 3;

// The floating colour picker over the chart: what it edits (a target byte of
// the opener's; kNoColourTarget while it is closed), the colour and where it shows.
inline constexpr std::uint8_t kNoColourTarget = 2;
struct ColourPopup {
    std::uint8_t target = kNoColourTarget;
    std::uint32_t colour = 0xFFFFFFFFu;
    float x = 0.0f, y = 0.0f;
    bool drawn = false;  // shown in an earlier frame: a press outside it now closes it
};

struct ShellState {
    // A top-bar menu to open without a click: "interval", "type" or "templates".
    std::optional<std::string> menu_request;
    // A popup to open without a click: "layout" (top bar) or "timezone" (chart toolbar).
    std::optional<std::string> popup_request;
    // Dialogs the parts of the window asked for in this frame, in order.
    OpenRequests open_requests;
    // The open page of the settings window; none while it is closed.
    std::optional<std::uint8_t> settings_page;
    // The window's full-screen state as last reported, and a wish to flip it.
    bool fullscreen = false;
    bool toggle_fullscreen = false;
    // The market overview button's rectangle, for the map's opening motion.
    std::optional<std::array<float, 4>> overview_launch;
    ColourPopup color_popup;
};

}  // namespace orv::app
