/*
 * Tells the user how to let another device reach this one, as commands on standard output or as a
 * small link in the transfer panels. The printed hint depends on which firewall tools are found on
 * disk. The link is redrawn each frame from a FirewallHelp the caller keeps: a click starts a
 * detached thread, the thread sends its answer through a channel and wakes the window, and a later
 * frame takes the answer and moves the state on.
 */
#include "app/transfer/firewall_hint.hpp"

#include "app/window/desktop.hpp"
#include "app/window/window.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_input.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/diag.hpp"
#include "base/thread.hpp"
#include "data/transfer/discovery.hpp"

#include <cstdio>
#include <filesystem>

namespace orv::app {

namespace {

// The privacy page where macOS lists the programs allowed on the local network.
constexpr std::string_view kLocalNetworkLink =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_LocalNetwork";
constexpr std::string_view kNoWindowsFirewall =
    "This system has no Windows Firewall; allow the transfer port in its own firewall.";

}  // namespace

// With neither tool known both lines are given, so the text never ends without a command. For port
// 5000 and ufw alone the one line is "sudo ufw allow 5000/tcp && sudo ufw allow 5000/udp".
std::string firewall_hint(std::uint16_t port, bool has_ufw, bool has_firewalld) {
    const std::string p = std::to_string(port);
    const bool both = !has_ufw && !has_firewalld;
    std::string text = "Orvantis doesn't change the firewall on this system. To let another device reach it, run:\n";
    if (has_ufw || both) text += "  sudo ufw allow " + p + "/tcp && sudo ufw allow " + p + "/udp\n";
    if (has_firewalld || both) text += "  sudo firewall-cmd --add-port=" + p + "/tcp --add-port=" + p + "/udp\n";
    return text;
}

int run_allow_firewall(const std::string& /*executable*/) {
    auto found = [](const char* name) {
        std::error_code ec;
        // The folders are named outright because the sbin ones are often not on an ordinary user's
        // PATH. The error_code form makes a folder that can't be looked into count as not found
        // instead of throwing.
        for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
            if (std::filesystem::exists(std::string(dir) + name, ec)) return true;
        return false;
    };
    const std::string text = firewall_hint(data::transfer::kTransferPort, found("ufw"), found("firewall-cmd"));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 1;
}

FirewallHelp default_firewall_help() {
    FirewallHelp help;
    help.action = &allow_firewall_elevated;
#if defined(_WIN32)
    help.platform = PermissionPlatform::Windows;
#elif defined(__APPLE__)
    help.platform = PermissionPlatform::MacOs;
#else
    help.platform = PermissionPlatform::None;
#endif
    return help;
}

// Answers with an error on every call, so a panel that uses it as its action goes from Waiting to
// Refused.
std::expected<void, std::string> allow_firewall_elevated() { return std::unexpected(std::string(kNoWindowsFirewall)); }

// The space is taken even when the link is scrolled out of view, so the layout below it stays put.
bool hint_link(WidgetUi& ui, Rgba colour, std::string_view label, std::string_view tooltip) {
    const FontSpec font{FontFamily::Proportional, 12.0f};
    const Rect r = ui.allocate(ui.painter().text_size(font, label));
    if (ui.visible(r)) ui.painter().text(r.min, font, colour, label);
    const Response resp = interact_at(ui, r, ui.id(label), Sense::Click);
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    hover_text(resp, tooltip);
    return resp.clicked;
}

void network_permission_help(FirewallHelp& help, WidgetUi& ui, Rgba status, Rgba link) {
    using State = FirewallHelp::State;
    // The answer is tried for before the disconnect check, since a job that has answered also
    // drops its sender as it ends.
    if (help.state == State::Waiting && help.answer) {
        if (auto answer = help.answer->try_recv()) {
            help.answer.reset();
            if (*answer) {
                help.state = State::Allowed;
            } else {
                base::write_log_line("TRANSFER", "firewall rule: " + answer->error());
                help.state = State::Refused;
            }
        } else if (help.answer->disconnected()) {
            // The job ended without an answer: as good as a refusal.
            help.answer.reset();
            help.state = State::Refused;
        }
    }
    switch (help.platform) {
        case PermissionPlatform::None: return;
        case PermissionPlatform::MacOs:
            if (hint_link(ui, link, kLocalNetworkSettings, kLocalNetworkTooltip)) open_link(kLocalNetworkLink);
            return;
        case PermissionPlatform::Windows: break;
    }
    switch (help.state) {
        case State::Waiting: small_text(ui, status, kWaitingForWindows); return;
        case State::Allowed: small_text(ui, status, kAllowedThroughFirewall); return;
        case State::Idle:
        case State::Refused: break;
    }
    // Idle and Refused share this link and differ only in its words, so a refusal can be tried
    // again.
    if (!hint_link(ui, link, help.state == State::Idle ? kAllowThroughFirewall : kWindowsRefused, kFirewallTooltip))
        return;
    auto [tx, rx] = base::make_channel<std::expected<void, std::string>>();
    // The thread gets a copy of the action and no reference to `help`: the aid keeps its action
    // for another try, and may go away while the job runs.
    auto action = help.action ? help.action : std::function(&allow_firewall_elevated);
    base::NamedThread("firewall", [tx = std::move(tx), action = std::move(action)]() mutable {
        // The answer goes first, so that the frame the wake brings about can find it.
        tx.send(action());
        wake_window();
    }).detach();
    help.answer = std::move(rx);
    help.state = State::Waiting;
}

}  // namespace orv::app
