// The send-to-device and receive-from-device panels: what the export and
// import page shows while a device transfer runs. They read the session
// records, edit the typed code and address, and return what the user asked.
#pragma once

#include "app/transfer/transfer_state.hpp"

namespace orv::app {

class WidgetUi;
struct ThemePalette;

struct SendPanelActions {
    bool close = false;
    bool start_again = false;
};
// `help`: the firewall permission aid shown while the other device is awaited.
SendPanelActions send_panel(WidgetUi& ui, const ThemePalette& palette, const SendSession& s,
                            std::string_view device_name, FirewallHelp& help);

struct ReceivePanelActions {
    bool close = false;
    bool try_again = false;
};
// `help`: shown under a device that was not found, when it is the macOS aid.
ReceivePanelActions receive_panel(WidgetUi& ui, const ThemePalette& palette, ReceiveState& r, FirewallHelp& help);

// Keeps the typed code to its first six ASCII digits; true when it changed.
bool filter_code_digits(std::string& code);
// "42%": the progress as a whole number of per cent.
std::string percent_text(float progress);
// Whether the dialog starts a receive session on its own this frame: six
// digits typed, nothing running, nothing failed.
bool receive_should_start(const ReceiveState& r);

}  // namespace orv::app
