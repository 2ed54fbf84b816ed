// The firewall aid of the device transfer. On this system the program cannot
// open the port itself, so `--allow-firewall` prints the command that would.
// The transfer panels carry a small permission aid for the platforms whose
// firewall or privacy setting the program can ask for (Windows, macOS); on
// this system it draws nothing unless a still picture forces a platform.
#pragma once

#include "app/theme.hpp"
#include "app/transfer/transfer_state.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace orv::app {

class WidgetUi;

inline constexpr std::string_view kWaitingForWindows = "Waiting for Windows";
inline constexpr std::string_view kAllowedThroughFirewall = "Allowed through Windows Firewall";
inline constexpr std::string_view kAllowThroughFirewall = "Allow through Windows Firewall";
inline constexpr std::string_view kWindowsRefused = "Windows didn't allow it. Try again";
inline constexpr std::string_view kFirewallTooltip =
    "Not connecting? Your other device has to reach this one. Windows will ask for permission.";
inline constexpr std::string_view kLocalNetworkSettings = "Open Local Network settings";
inline constexpr std::string_view kLocalNetworkTooltip =
    "macOS asks once. If Orvantis isn't allowed, turn it on here, then try again.";

// The ufw and/or firewall-cmd lines that allow the transfer port, TCP and
// UDP; `has_ufw`/`has_firewalld` pick which (both when neither is known).
std::string firewall_hint(std::uint16_t port, bool has_ufw, bool has_firewalld);
// Prints the hint for the tools found on this system and gives the exit
// status: 1, as nothing was changed.
int run_allow_firewall(const std::string& executable);

// The aid as a new transfer page starts it: idle, asking through
// `allow_firewall_elevated`, for the platform the program runs on.
FirewallHelp default_firewall_help();
// Asks the system to let the transfer listener through. This system has no
// elevation prompt to ask through, so it answers with the reason.
std::expected<void, std::string> allow_firewall_elevated();

// A 12-point text link with a tooltip; true when activated.
bool hint_link(WidgetUi& ui, Rgba colour, std::string_view label, std::string_view tooltip);
// Draws the aid for one frame: takes the job's answer when it has come, and
// starts the job (on a thread of its own) when the link is activated.
void network_permission_help(FirewallHelp& help, WidgetUi& ui, Rgba status, Rgba link);

}  // namespace orv::app
