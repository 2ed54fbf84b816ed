#include "app/transfer/firewall_hint.hpp"

#include "data/transfer/discovery.hpp"

#include <cstdio>
#include <filesystem>

namespace orv::app {

std::string firewall_hint(std::uint16_t port, bool has_ufw, bool has_firewalld) {
    const std::string p = std::to_string(port);
    const bool both = !has_ufw && !has_firewalld;
    std::string text = "Orvantis doesn't change the firewall on this system. To let another device reach it, run:\n";
    if (has_ufw || both) text += "  sudo ufw allow " + p + "/tcp && sudo ufw allow " + p + "/udp\n";
    if (has_firewalld || both)
        text += "  sudo firewall-cmd --add-port=" + p + "/tcp --add-port=" + p + "/udp\n";
    return text;
}

int run_allow_firewall(const std::string& /*executable*/) {
    auto found = [](const char* name) {
        std::error_code ec;
        for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
            if (std::filesystem::exists(std::string(dir) + name, ec)) return true;
        return false;
    };
    const std::string text = firewall_hint(data::transfer::kTransferPort, found("ufw"), found("firewall-cmd"));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 1;
}

}  // namespace orv::app
