// The firewall aid of the device transfer on this system: the program cannot
// open the port itself, so `--allow-firewall` prints the command that would.
#pragma once

#include <cstdint>
#include <string>

namespace orv::app {

// The ufw and/or firewall-cmd lines that allow the transfer port, TCP and
// UDP; `has_ufw`/`has_firewalld` pick which (both when neither is known).
std::string firewall_hint(std::uint16_t port, bool has_ufw, bool has_firewalld);
// Prints the hint for the tools found on this system and gives the exit
// status: 1, as nothing was changed.
int run_allow_firewall(const std::string& executable);

}  // namespace orv::app
